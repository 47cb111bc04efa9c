/*
 * Plays the unit's end of its TCP and UDP protocols. One thread accepts a client at a time and
 * passes the received bytes to a parser built for that connection, which sorts them into wall
 * records, bracketed frames and lines and returns the text to send. Another thread answers
 * discovery queries. State and mutex are held by shared pointer, so later connections see what
 * earlier ones set, while half-received input ends with its connection. The mutex is not
 * recursive: helpers that expect it held must not lock it, and the status report, which locks it,
 * must be called without it.
 */
#include "controller/simnv540.h"

#include "core/jsonfile.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Queries arrive on the first port; replies go to the second at the sender's address, whatever
// port the sender used.
constexpr uint16_t kDiscoveryPort = 4579;
constexpr uint16_t kReplyPort = 4578;

// Takes address and port in host byte order and swaps both here, so callers must not swap them
// first.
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
  // The appended %n stores how many characters were read, but only once scanf is past the last
  // literal. For "SPO12VMD" against "SPO%dVME" the call still returns 1 for the number, yet used
  // stays 0 and the line is refused.
  int used = 0;
  const std::string withEnd = std::string(pattern) + "%n";
  const int got = b ? std::sscanf(line.c_str(), withEnd.c_str(), a, b, &used)
                    : std::sscanf(line.c_str(), withEnd.c_str(), a, &used);
  return got == (b ? 2 : 1) && used == static_cast<int>(line.size());
}

// Low byte first: the bytes 05 01 give 5 + 256 = 261.
int Little16(const std::array<uint8_t, SimNV540State::kRecordBytes>& r, size_t at) {
  return r[at] | (r[at + 1] << 8);
}

}  // namespace

SimNV540::SimNV540(SimNV540Options options, std::shared_ptr<SimNV540State> state, std::shared_ptr<std::mutex> lock)
    : m_options(std::move(options)),
      m_state(state ? std::move(state) : std::make_shared<SimNV540State>()),
      m_lock(lock ? std::move(lock) : std::make_shared<std::mutex>()) {
  // Only null settings are filled, so a connection that joins an existing state does not reset
  // what an earlier one saved.
  std::lock_guard guard(*m_lock);
  if (m_state->settings.isNull())
    m_state->settings = InitialSettings(m_options);
}

SimNV540State SimNV540::State() const {
  std::lock_guard guard(*m_lock);
  return *m_state;
}

// Takes no lock itself: SaveState calls it with the mutex held, and Start before its threads run.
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
  Json::Value off(Json::arrayValue), sysids(Json::arrayValue);
  for (int o : state.wallOff)
    off.append(o);
  for (int o : state.wallSysids)
    sysids.append(o);
  v["wall_off"] = off;
  v["wall_sysids"] = sysids;
  v["switcher"] = state.switcher.ToJson();
  v["units"] = state.units;
  v["input_units"] = state.inputUnits;
  Json::Value log(Json::arrayValue);
  for (const std::string& l : state.lineLog)
    log.append(l);
  v["lines"] = log;
  v["settings"] = state.settings;
  // Before the first accepted record lastRecord is all zeros, so "wall" is left out.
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

// The caller holds the mutex, since the whole state is read here.
void SimNV540::SaveState() {
  if (m_options.stateFile.empty())
    return;
  // Written whole under a temporary name and renamed, so a reader never sees half a file.
  const std::string temp = m_options.stateFile + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << StateJson(*m_state);
  }
  // The inner block has closed and flushed the stream by now; renaming earlier could publish a
  // partial file.
  std::rename(temp.c_str(), m_options.stateFile.c_str());
}

void SimNV540::LogLine(const std::string& line) {
  auto& log = m_state->lineLog;
  log.push_back(line);
  // Each call adds one line and drops at most one, so the log stays at 256 entries with the oldest
  // going first.
  if (log.size() > SimNV540State::kLogLines)
    log.erase(log.begin());
}

bool SimNV540::NoteUnitLine(const std::string& line) {
  int a = 0, b = 0;
  // The key is the number without leading zeros, so "SPO0012SRR1" and "SPO12SRR1" both write under
  // "12".
  auto unit = [&](int n) -> Json::Value& { return m_state->units[std::to_string(n)]; };
  bool taken = true;
  if (Matches(line, "SPO%dVME", &a))
    unit(a)["vm"] = 1;
  else if (Matches(line, "SPO%dVMD", &a))
    unit(a)["vm"] = 0;
  else if (Matches(line, "SPO%dSRR%d", &a, &b))
    unit(a)["srr"] = b;
  else if (Matches(line, "SPO%dSI%d", &a, &b))
    unit(a)["input"] = b;
  else if (line == "SPOAON" || line == "SPOAOFF")
    m_state->units["all"]["power"] = line == "SPOAON" ? 1 : 0;
  else if (Matches(line, "SPO%dON", &a))
    unit(a)["power"] = 1;
  else if (Matches(line, "SPO%dOFF", &a))
    unit(a)["power"] = 0;
  else
    taken = false;
  if (!taken && line.size() > 5 && (line.rfind("SPE", 0) == 0 || line.rfind("SPD", 0) == 0)) {
    // "SPE" + ("A" for all outputs, or the number) + "A" + letter + value; without a value "E"
    // and "D" set the mute.
    const bool input = line[2] == 'D';
    // Traced for "SPE0012AV40": the digits give key "12", the next "A" is the separator, "V" the
    // letter and "40" the value, so units["12"]["av"] becomes 40. "SPEAAV40" does the same under
    // "all".
    size_t at = 3;
    std::string key;
    if (!input && line[at] == 'A') {
      key = "all";
      ++at;
    } else {
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        key += line[at++];
      if (!key.empty())
        key = std::to_string(std::atoi(key.c_str()));
    }
    static const char kLetters[] = "VBLMHD";
    static const char* const kKeys[] = {"av", "ab", "al", "am", "ah", "ad"};
    // The length test makes sure that the letter after the "A" exists; the value behind it may be
    // empty.
    if (!key.empty() && at + 2 <= line.size() && line[at] == 'A') {
      const char letter = line[at + 1];
      const std::string value = line.substr(at + 2);
      Json::Value& values = (input ? m_state->inputUnits : m_state->units)[key];
      int v = 0, used = -1;
      // "D" has two meanings: "SPE12AD" turns the mute off, while "SPE12AD5" sets "ad" to 5.
      if (value.empty() && (letter == 'E' || letter == 'D')) {
        values["mute"] = letter == 'E' ? 1 : 0;
        taken = true;
      } else if (const char* p = std::strchr(kLetters, letter); p && *p &&
                 std::sscanf(value.c_str(), "%d%n", &v, &used) == 1 && used == static_cast<int>(value.size())) {
        // The letter's place in kLetters picks the key: "M" is at index 3, so "am". The *p test
        // above keeps out a NUL letter, for which strchr would return the terminator and index 6,
        // past the end of kKeys.
        values[kKeys[p - kLetters]] = v;
        taken = true;
      }
    }
  }
  if (taken)
    LogLine(line);
  return taken;
}

bool SimNV540::TakeSwitcherLine(const std::string& line) {
  int a = 0, b = 0;
  std::lock_guard guard(*m_lock);
  // Noted before the matches below because one line can count twice: "SPO12SI3" sets the unit's
  // "input" and also routes[12]. Lines that are only noted still return true and get the prompt.
  const bool unitLine = NoteUnitLine(line);
  if (Matches(line, "SPO%dSI%d", &a, &b))
    m_state->routes[a] = b;
  else if (Matches(line, "SPO%dVWD", &a)) {
    m_state->wallOn = 0;
    m_state->wallOff.push_back(a);
  }
  else if (Matches(line, "SPO%dVWE", &a))
    m_state->wallOn = 1;
  else if (!unitLine)
    return false;
  SaveState();
  return true;
}

bool SimNV540::TakeLockedSettingsLine(const std::string& line, std::string& answer) {
  std::lock_guard guard(*m_lock);
  // A line refused here goes on to TakeSwitcherLine, which notes it itself. Noting it here as well
  // would log it twice.
  const bool taken = TakeSettingsLine(line, answer);
  if (taken)
    NoteUnitLine(line);  // a line to the unit's own id is kept under its number too
  SaveState();  // the own status may have changed though the line is the switcher's
  return taken;
}

bool SimNV540::TakeRecord() {
  std::array<uint8_t, SimNV540State::kRecordBytes> r{};
  std::memcpy(r.data(), m_record.data(), r.size());
  // Cleared whether the record is good or not: while m_record holds anything, Feed takes every
  // byte as record data.
  m_record.clear();
  // Bytes 3 to 32 plus the 16-bit check value must come to 0 modulo 65536. A sum of 0x0123 needs
  // the check 0xFEDD, stored as DD FE at offsets 33 and 34; a carriage return closes the record.
  unsigned sum = 0;
  for (size_t i = 3; i <= 32; ++i)
    sum += r[i];
  const bool good = ((sum + static_cast<unsigned>(Little16(r, 33))) & 0xFFFF) == 0 && r[35] == 0x0D;
  std::lock_guard guard(*m_lock);
  LogLine("record " + std::to_string(Little16(r, 3)) + (good ? "" : " rejected"));
  if (good) {
    ++m_state->wallRecords;
    m_state->lastRecord = r;
    m_state->wallSysids.push_back(Little16(r, 3));
    m_state->wallOn = 1;
    TakeRecordValues(r);
  } else {
    ++m_state->wallRejected;
  }
  SaveState();
  return good;
}

std::string SimNV540::Mac() const {
  if (!m_options.mac.empty())
    return m_options.mac;
  // Pads on the left and keeps the last two characters: id "7" ends the MAC in 07, "123" in 23.
  // Ids that agree in those two characters share a MAC.
  std::string id = m_options.id;
  while (id.size() < 2)
    id = "0" + id;
  return "00:1A:2B:00:10:" + id.substr(id.size() - 2);
}

namespace {

// "%03d.%03d.%03d.%03d", as the units report addresses.
std::string Padded(const std::string& address) {
  // Parts that cannot be read stay 0. The mask keeps each part to three digits, so the text is 15
  // characters and fits the buffer.
  int a = 0, b = 0, c = 0, d = 0;
  std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d);
  char out[20];
  std::snprintf(out, sizeof out, "%03d.%03d.%03d.%03d", a & 255, b & 255, c & 255, d & 255);
  return out;
}

// Cuts or fills to exactly 16 characters, which keeps the report's columns in place.
std::string Name16(const std::string& name) {
  std::string n = name.substr(0, 16);
  return n + std::string(16 - n.size(), ' ');
}

}  // namespace

std::string SimNV540EncoderRow(int row, const SimTableRow& r) {
  char head[16];
  std::snprintf(head, sizeof head, "%04d", row);
  char gid[8];
  std::snprintf(gid, sizeof gid, "%04d", r.group);
  return std::string(head) + ": DN=" + Name16(r.name) + ", MAC=" + r.mac + ", GID=" + gid + ", LINK=ON\r" +
         "--       IP=" + Padded(r.address) + " , VA=HDMI, HPD=ON, HCP=OF, AUD=2CH PCM\r" +
         "--       AS=HDMI, AV=50, AB=20, AL=12, AM=12, AH=12, AD=00, MUTE=OF\r";
}

std::string SimNV540DecoderRow(int row, const SimTableRow& r) {
  char buf[400];
  // With a 17-character MAC and every number within its width the six lines take 388 characters,
  // so widening a field means enlarging the buffer; snprintf cuts off the rest. A decoder outside
  // a wall prints "OFF" but still shows its columns, rows and position.
  std::snprintf(buf, sizeof buf,
                "%04d: DN=%s, MAC=%s, GID=%04d, LINK=ON\r"
                "--       IP=%s, IN=%04d, OUT=ON, HPD=ON, HCP=ON, DG=OF\r"
                "--       AV=40, AB=20, AL=12, AM=12, AH=12, AD=00, MUTE=OF\r"
                "--       VW=%s, VID=%02d, MWH=%02d, MWV=%02d, MWP=%03d, SWH=%02d, SWV=%02d\r"
                "--       SWP=%03d, BWL=0010, BHL=0012, SWL=1920, SHL=1080, MSL=000\r"
                "--       MSR=000, MSU=000, MSD=000, SUH=0001, SUV=0001, SRR=0\r",
                row, Name16(r.name).c_str(), r.mac.c_str(), r.group, Padded(r.address).c_str(), r.input,
                r.wall > 0 ? "ON " : "OFF", r.wall, r.columns, r.rows, r.position, r.columns, r.rows, r.position);
  return buf;
}

std::string SimNV540Table(const std::vector<SimTableRow>& encoders, const std::vector<SimTableRow>& decoders) {
  // Each table counts its rows from 1, and both titles appear even when a list is empty.
  std::string t = "NV540ENC Video Input Status\r";
  for (size_t i = 0; i < encoders.size(); ++i)
    t += SimNV540EncoderRow(static_cast<int>(i) + 1, encoders[i]);
  t += "NV540DEC Video Output Status\r";
  for (size_t i = 0; i < decoders.size(); ++i)
    t += SimNV540DecoderRow(static_cast<int>(i) + 1, decoders[i]);
  return t;
}

// The unit's status in the maker's dump layout: banner, model header, identity and network
// block, then (NV540) its own status and the system table.
std::string SimNV540::StatusReport(bool ports) const {
  const std::string ip = Padded(m_options.address.empty() ? "127.0.0.1" : m_options.address);
  std::string s = "\rTessaly Electronics\r" + Model() + " F/W Version : " +
                  (m_options.relay ? "3.12" : "BV1.0,MV2.1,AV3.2") + "--\r------\r";
  // A relay's report is built from the options alone, so it returns before the lock, with no
  // prompt at its end.
  if (m_options.relay)
    return s + "MAC Address = " + Mac() + "--\rHost IP Address = " + ip + "--\rNet Mask = 255.000.000.000--\r" +
           "Router IP Address = 127.000.000.001--\rTCP Port = 23\rDHCP = Disable\r";
  // Locked here for the three block helpers, which read the shared settings without locking.
  std::lock_guard guard(*m_lock);
  s += NetworkBlock(ip);
  if (ports)
    s += PortsBlock();
  return s + OwnStatus() + m_options.table + kPrompt;
}

std::string SimNV540::FullStatus() const { return StatusReport(true); }

std::string SimNV540::Feed(std::string_view bytes, bool& close) {
  std::string out;
  close = false;
  // Progress is kept in m_record, m_frames and m_line between calls, so input may be split at any
  // byte. The record test comes first because a record may hold brackets and carriage returns as
  // plain data.
  for (char c : bytes) {
    if (!m_record.empty()) {
      m_record += c;
      // A record taken is answered with the prompt, as a line is; a wrong one gets nothing.
      if (m_record.size() == SimNV540State::kRecordBytes && TakeRecord())
        out += std::string("\r\n") + kPrompt;
      continue;
    }
    if (c == '(' || !m_frames.empty()) {
      m_frames += c;
      // A ")" inside "<...>" belongs to the argument (a name may hold one).
      const bool inArgs = m_frames.find('<') != std::string::npos && m_frames.find('>') == std::string::npos;
      if (c == ')' && !inArgs) {
        // Strips the outer brackets: "(ReadIP)" becomes "ReadIP".
        const std::string body = m_frames.substr(1, m_frames.size() - 2);
        m_frames.clear();
        // Neither AnswerFrame nor SaveState locks, so one lock covers the change and its saving.
        std::lock_guard guard(*m_lock);
        out += AnswerFrame(body);
        SaveState();
      } else if (m_frames.size() > 256) {
        // A frame that never closes is dropped without an answer; otherwise it would swallow all
        // later input.
        m_frames.clear();
      }
      continue;
    }
    if (c == '\n' && m_line.empty())
      continue;  // the end of a "\r\n"
    if (c != '\r') {
      m_line += c;
      // Checked as each character arrives, because the 33 bytes that follow need not contain a
      // line end. From here on they go to m_record.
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
      out += m_options.shortStatus ? std::string("\r\n") + kPrompt : StatusReport(true);
      // Returning here also discards whatever followed "STA" in the same chunk.
      if (m_options.closeAfterStatus) {
        close = true;
        return out;
      }
    } else if (line == "STAA") {
      if (!m_options.silentCapture)
        out += FullStatus();
    } else if (std::string answer; TakeLockedSettingsLine(line, answer)) {
      out += answer;
    } else if (TakeSwitcherLine(line)) {
      out += std::string("\r\n") + kPrompt;
    } else {
      // The last candidate. A new loader is made for each line, so progress between lines has to
      // live in m_state->switcher. A line refused here as well gets no answer.
      std::string answer;
      std::lock_guard guard(*m_lock);
      if (SimSwitcherLoad(m_options.switcherLoad).TakeLine(line, m_state->switcher, answer)) {
        out += answer;
        SaveState();
      }
    }
  }
  return out;
}

std::string SimDiscoveryReply(const std::string& product, const std::string& name, const std::string& id,
                              const std::string& address) {
  // The values are pasted in without JSON escaping, so they must not contain quotes or
  // backslashes.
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
  if (m_options.address.empty())
    m_options.address = Dotted(address);
  // No thread runs yet, so the state is filled without the lock.
  m_state = std::make_shared<SimNV540State>();
  m_state->systemId = m_options.systemId;
  m_state->settings = SimNV540::InitialSettings(m_options);
  m_state->listenAddress = m_options.address;
  m_state->settings["ip"] = m_options.address;
  if (!m_options.stateFile.empty()) {
    std::ofstream f(m_options.stateFile, std::ios::binary | std::ios::trunc);
    f << SimNV540::StateJson(*m_state);
  }
  m_family = discovery;
  if (::pipe(m_wake) != 0)
    return false;
  const int one = 1;
  // Port 0 starts no TCP side at all; the discovery responder can still run alone.
  if (port) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Addr(address, port);
    // On failure the open descriptors stay in the members for Stop, which the destructor calls
    // too.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 8) != 0)
      return false;
    socklen_t length = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_state->listenPort = m_port;
    m_state->settings["tcp_port"] = m_port;
    m_tcpThread = std::thread([this] { ServeTcp(); });
  }
  if (!discovery.empty()) {
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_udp, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Bound to the loopback broadcast address to receive queries sent there; replies leave through
    // a socket of their own.
    sockaddr_in a = Addr(0x7FFFFFFFu, kDiscoveryPort);  // 127.255.255.255
    if (::bind(m_udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return false;
    m_udpThread = std::thread([this] { ServeDiscovery(); });
  }
  return true;
}

void SimNV540Server::Stop() {
  // One byte wakes both threads: neither reads it, so the pipe stays readable for each poll.
  if (m_wake[1] >= 0)
    (void)!::write(m_wake[1], "x", 1);
  // The threads are joined before the descriptors they poll are closed. A second Stop finds
  // nothing to join and every descriptor at -1.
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
    // Built from the current m_options, so a session after a move reports the new address.
    SimNV540 unit(m_options, m_state, m_lock);
    while (true) {
      pollfd q[2] = {{m_wake[0], POLLIN, 0}, {client, POLLIN, 0}};
      // The pipe is watched here too, or an idle client would keep Stop waiting in join.
      if (::poll(q, 2, -1) < 0 || q[0].revents) {
        ::close(client);
        return;
      }
      char buffer[512];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      if (m_silent)
        continue;
      bool close = false;
      const std::string answer = unit.Feed(std::string_view(buffer, static_cast<size_t>(n)), close);
      // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and by default
      // end the process.
      if (!answer.empty())
        (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      if (close)
        break;
    }
    ::close(client);
    MoveAfterRestart();
  }
}

void SimNV540Server::MoveAfterRestart() {
  std::string address;
  int port = 0;
  {
    std::lock_guard guard(*m_lock);
    if (!m_state->netRestart)
      return;
    // Cleared before the move is tried, so a failed move is not repeated until a network is
    // applied again.
    m_state->netRestart = false;
    // A part that was not told keeps its present value, so a new port alone moves only the port.
    address = m_state->toldAddress.empty() ? m_state->listenAddress : m_state->toldAddress;
    port = m_state->toldPort ? m_state->toldPort : m_state->listenPort;
  }
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    return;
  const uint32_t to = ntohl(parsed.s_addr);
  if ((to >> 24) != 127 || port <= 0 || port > 65535 || (to == m_address && port == m_port))
    return;  // a simulated unit stays on loopback
  const int one = 1;
  // The new listener is opened before the old one is closed, so a failed bind leaves the unit
  // reachable where it was.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Addr(to, static_cast<uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 8) != 0) {
    ::close(listener);
    return;
  }
  ::close(m_listener);
  m_listener = listener;
  m_address = to;
  m_port = static_cast<uint16_t>(port);
  m_options.address = Dotted(to);
  std::lock_guard guard(*m_lock);
  m_state->listenAddress = m_options.address;
  m_state->listenPort = port;
}

void SimNV540Server::ServeDiscovery() {
  const std::string query = "name=QX-" + m_family;
  // The temporary unit gets its own state and only supplies the model name for the options.
  const std::string product = m_family == "RL300" ? "QX-RL300" : SimNV540(m_options).Model();
  while (true) {
    pollfd p[2] = {{m_wake[0], POLLIN, 0}, {m_udp, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 || p[0].revents)
      return;
    char buffer[256];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(m_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // The query must match in length and bytes; a failed receive returns -1 and is skipped by the
    // same test.
    if (n != static_cast<ssize_t>(query.size()) || std::memcmp(buffer, query.data(), query.size()) != 0)
      continue;
    ++m_queries;
    // From the unit's own address, to the sender's reply port.
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick the source port. m_address is read for every query, so replies
    // follow a move.
    sockaddr_in self = Addr(m_address, 0);
    sockaddr_in to = from;
    to.sin_port = htons(kReplyPort);
    const std::string reply = SimDiscoveryReply(product, m_options.name, m_options.id, Dotted(m_address));
    if (::bind(out, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0)
      ::sendto(out, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(out);
  }
}
