#include "controller/simnv540.h"

#include <arpa/inet.h>
#include <cstring>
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

}  // namespace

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
    if (c != '\r') {
      m_line += c;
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
    }
  }
  return out;
}

std::string SimDiscoveryReply(const std::string& product, const std::string& name, const std::string& id,
                              const std::string& address) {
  return "{\"Product\":\"" + product + "\",\"Name\":\"" + name + "\",\"Id\":\"" + id + "\",\"Ip\":\"" + address +
         "\",\"Port\":\"23\"}";
}

bool SimNV540Server::Start(uint32_t address, uint16_t port, SimNV540Options options, const std::string& discovery) {
  m_address = address;
  m_options = std::move(options);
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
    SimNV540 unit(m_options);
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
