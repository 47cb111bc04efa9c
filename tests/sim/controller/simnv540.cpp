#include "controller/simnv540.h"

#include "core/jsonfile.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint16_t kDiscoveryPort = 4579;
constexpr uint16_t kReplyPort = 4578;

sockaddr_in Addr(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

std::string Dotted(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
         "." + std::to_string(a & 255);
}

// The whole line is the pattern (scanf stops short of a longer or shorter one otherwise).
bool Matches(const std::string& line, const char* pattern, int* a, int* b = nullptr) {
  int used = 0;
  const std::string withEnd = std::string(pattern) + "%n";
  const int got = b ? std::sscanf(line.c_str(), withEnd.c_str(), a, b, &used)
                    : std::sscanf(line.c_str(), withEnd.c_str(), a, &used);
  return got == (b ? 2 : 1) && used == static_cast<int>(line.size());
}

int Little16(const std::array<uint8_t, SimNV540State::kRecordBytes>& r, size_t at) {
  return r[at] | (r[at + 1] << 8);
}

}  // namespace

SimNV540::SimNV540(SimNV540Options options, std::shared_ptr<SimNV540State> state, std::shared_ptr<std::mutex> lock)
    : m_options(std::move(options)),
      m_state(state ? std::move(state) : std::make_shared<SimNV540State>()),
      m_lock(lock ? std::move(lock) : std::make_shared<std::mutex>()) {}

SimNV540State SimNV540::State() const {
  std::lock_guard guard(*m_lock);
  return *m_state;
}

std::string SimNV540::StateJson(const SimNV540State& state) {
  Json::Value v(Json::objectValue);
  v["system_id"] = state.systemId;
  Json::Value routes(Json::objectValue);
  for (const auto& [output, input] : state.routes)
    routes[std::to_string(output)] = input;
  v["routes"] = routes;
  v["wall_on"] = state.wallOn;
  v["wall_records"] = state.wallRecords;
  v["wall_rejected"] = state.wallRejected;
  if (state.wallRecords > 0) {
    const auto& r = state.lastRecord;
    Json::Value w(Json::objectValue);
    w["sysid"] = Little16(r, 3);
    w["number"] = r[5];
    w["columns"] = r[6];
    w["rows"] = r[7];
    w["position"] = r[8];
    w["check"] = Little16(r, 33);
    v["wall"] = w;
  }
  return WriteStyledJson(v);
}

void SimNV540::SaveState() {
  if (m_options.stateFile.empty())
    return;
  // Written whole under a temporary name and renamed, so a reader never sees half a file.
  const std::string temp = m_options.stateFile + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << StateJson(*m_state);
  }
  std::rename(temp.c_str(), m_options.stateFile.c_str());
}

bool SimNV540::TakeSwitcherLine(const std::string& line) {
  int a = 0, b = 0;
  std::lock_guard guard(*m_lock);
  if (Matches(line, "SPCSID%d", &a))
    m_state->systemId = a;
  else if (Matches(line, "SPO%dSI%d", &a, &b))
    m_state->routes[a] = b;
  else if (Matches(line, "SPO%dVWD", &a))
    m_state->wallOn = 0;
  else if (Matches(line, "SPO%dVWE", &a))
    m_state->wallOn = 1;
  else
    return false;
  SaveState();
  return true;
}

void SimNV540::TakeRecord() {
  std::array<uint8_t, SimNV540State::kRecordBytes> r{};
  std::memcpy(r.data(), m_record.data(), r.size());
  m_record.clear();
  unsigned sum = 0;
  for (size_t i = 3; i <= 32; ++i)
    sum += r[i];
  const bool good = ((sum + static_cast<unsigned>(Little16(r, 33))) & 0xFFFF) == 0 && r[35] == 0x0D;
  std::lock_guard guard(*m_lock);
  if (good) {
    ++m_state->wallRecords;
    m_state->lastRecord = r;
    m_state->wallOn = 1;
  } else {
    ++m_state->wallRejected;
  }
  SaveState();
}

std::string SimNV540::StatusReport() const {
  return "\r\nMODEL: " + Model() + "\r\nNAME: " + m_options.name + "\r\nFIRMWARE: 2.10\r\n" +
         "MAC: 00:1A:2B:00:10:" + m_options.id + "\r\nDHCP: 0\r\nSERIAL: 540-000" + m_options.id + "\r\n" + kPrompt;
}

std::string SimNV540::FullStatus() const {
  std::string s = "\r\n";
  for (int port = 1; port <= 4; ++port)
    s += "PORT" + std::to_string(port) + ": IO=3 MODE=2 BAUD=9600 BITS=8 PARITY=0 STOP=1\r\n";
  return s + "OGD: 1\r\nIGD: 1\r\n" + kPrompt;
}

std::string SimNV540::Feed(std::string_view bytes, bool& close) {
  std::string out;
  close = false;
  for (char c : bytes) {
    if (!m_record.empty()) {
      m_record += c;
      if (m_record.size() == SimNV540State::kRecordBytes)
        TakeRecord();
      continue;
    }
    if (c == '(' || !m_frames.empty()) {
      m_frames += c;
      if (m_frames == "(OpenIP)(ReadDN)(ReadUN)") {
        out += "(OpenIP)(WENDALUSK)(ReadDN)(" + m_options.name + ")(ReadUN)(" + Model() + ")";
        m_frames.clear();
      } else if (m_frames.size() > 64) {
        m_frames.clear();
      }
      continue;
    }
    if (c == '\n' && m_line.empty())
      continue;  // the end of a "\r\n"
    if (c != '\r') {
      m_line += c;
      if (m_line == "SVW") {
        m_record = std::move(m_line);
        m_line.clear();
      }
      continue;
    }
    const std::string line = std::move(m_line);
    m_line.clear();
    if (line.empty()) {
      out += std::string("\r\n") + kPrompt;
    } else if (line == "STA") {
      out += m_options.shortStatus ? std::string("\r\n") + kPrompt : StatusReport();
      if (m_options.closeAfterStatus) {
        close = true;
        return out;
      }
    } else if (line == "STAA") {
      if (!m_options.silentCapture)
        out += FullStatus();
    } else if (TakeSwitcherLine(line)) {
      out += std::string("\r\n") + kPrompt;
    }
  }
  return out;
}

std::string SimDiscoveryReply(const std::string& product, const std::string& name, const std::string& id,
                              const std::string& address) {
  return "{\"Product\":\"" + product + "\",\"Name\":\"" + name + "\",\"Id\":\"" + id + "\",\"Ip\":\"" + address +
         "\",\"Port\":\"23\"}";
}

SimNV540State SimNV540Server::State() const {
  std::lock_guard guard(*m_lock);
  return m_state ? *m_state : SimNV540State();
}

bool SimNV540Server::Start(uint32_t address, uint16_t port, SimNV540Options options, const std::string& discovery) {
  m_address = address;
  m_options = std::move(options);
  m_state = std::make_shared<SimNV540State>();
  m_state->systemId = m_options.systemId;
  if (!m_options.stateFile.empty()) {
    std::ofstream f(m_options.stateFile, std::ios::binary | std::ios::trunc);
    f << SimNV540::StateJson(*m_state);
  }
  m_family = discovery;
  if (::pipe(m_wake) != 0)
    return false;
  const int one = 1;
  if (port) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Addr(address, port);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 8) != 0)
      return false;
    socklen_t length = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_tcpThread = std::thread([this] { ServeTcp(); });
  }
  if (!discovery.empty()) {
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_udp, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a = Addr(0x7FFFFFFFu, kDiscoveryPort);  // 127.255.255.255
    if (::bind(m_udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return false;
    m_udpThread = std::thread([this] { ServeDiscovery(); });
  }
  return true;
}

void SimNV540Server::Stop() {
  if (m_wake[1] >= 0)
    (void)!::write(m_wake[1], "x", 1);
  if (m_tcpThread.joinable())
    m_tcpThread.join();
  if (m_udpThread.joinable())
    m_udpThread.join();
  for (int* fd : {&m_listener, &m_udp, &m_wake[0], &m_wake[1]})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

void SimNV540Server::ServeTcp() {
  while (true) {
    pollfd p[2] = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 || p[0].revents)
      return;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    ++m_connections;
    SimNV540 unit(m_options, m_state, m_lock);
    while (true) {
      pollfd q[2] = {{m_wake[0], POLLIN, 0}, {client, POLLIN, 0}};
      if (::poll(q, 2, -1) < 0 || q[0].revents) {
        ::close(client);
        return;
      }
      char buffer[512];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      bool close = false;
      const std::string answer = unit.Feed(std::string_view(buffer, static_cast<size_t>(n)), close);
      if (!answer.empty())
        (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      if (close)
        break;
    }
    ::close(client);
  }
}

void SimNV540Server::ServeDiscovery() {
  const std::string query = "name=QX-" + m_family;
  const std::string product = m_family == "RL300" ? "QX-RL300" : (m_options.decoder ? "QX-NV540DEC" : "QX-NV540ENC");
  while (true) {
    pollfd p[2] = {{m_wake[0], POLLIN, 0}, {m_udp, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 || p[0].revents)
      return;
    char buffer[256];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(m_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n != static_cast<ssize_t>(query.size()) || std::memcmp(buffer, query.data(), query.size()) != 0)
      continue;
    ++m_queries;
    // From the unit's own address, to the sender's reply port.
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self = Addr(m_address, 0);
    sockaddr_in to = from;
    to.sin_port = htons(kReplyPort);
    const std::string reply = SimDiscoveryReply(product, m_options.name, m_options.id, Dotted(m_address));
    if (::bind(out, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0)
      ::sendto(out, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(out);
  }
}
