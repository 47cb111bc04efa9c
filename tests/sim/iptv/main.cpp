// sim_iptv: plays one or more NV6200/NV070 transmitters or receivers on loopback.
//
// Each unit binds its own address: it answers the scan request (UDP, received on the
// loopback broadcast) with a scan reply from its own address, and every IPTV_CMD request on
// its TCP command port with the reply layout of that request, sent on a new TCP connection
// from its own address to the sender's address and reply port. Values that a request sets
// are kept and read back by the matching get request.
//
//   sim_iptv --unit rx:127.0.0.2:Lobby[:silent|:late=MS|:badsum|:mac=HEX|:group=N|:ignore=CODE|:fail=CODE] [--unit tx:127.0.0.3:Cam]
//            [--scan-bind 127.255.255.255] [--scan-port 9002] [--command-port 9001] [--state PATH]
//
// --state PATH: what each unit holds, rewritten whole (then renamed) at the start and after
// every request it takes: a JSON object whose "units" list follows the --unit options, each
// with "address" (where it answers now), "ip" (the address it keeps: the one request 3 gave,
// pending the reboot), "mask", "gateway", "mac", "name", "group", "dhcp", "baud", and "scans"
// (the scan requests it answered).
//
// :ignore=CODE leaves every request with that code unanswered and unapplied (a unit that
// lost it).
// :fail=CODE answers every request with that code "Failed" (status 1) and keeps its value.
// :mac= takes twelve hex digits, dashes allowed (00-1C-91-00-00-05); two units may share one.
// Firmware upgrade: :image=PATH assembles the upgrade records (request 37; kind, size,
// position and length checked, answered 240-243 when wrong) into PATH and prints
// "IMAGE <kind> <size>" when the file is whole; :state=1,1,2 are the answers to request 39
// (the last one repeats; 2 by default); :drop37=N leaves the first N records unanswered;
// :late37=MS delays the answers to records; :refuse=K/CODE answers the K-th record with CODE.
// Request 3 with another address makes the unit answer there too; request 240 (to either
// address) then moves it there.
// Prints "READY" when every socket is bound; ends when stdin closes or on SIGTERM.
#include "platform/socket.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

using qxms::net::Endpoint;
using qxms::net::Socket;

namespace {

constexpr uint8_t kType = 0x74;
constexpr int kScanRequest = 0xFE;
constexpr int kScanReply = 0xFF;
constexpr int kUnsupported = 0xFFFE;
constexpr size_t kMaxRequest = 9100;

volatile std::sig_atomic_t g_stop = 0;

struct Unit {
  bool receiver = true;
  uint32_t address = 0;
  std::string name;
  bool silent = false;
  int lateMs = 0;
  bool badChecksum = false;
  // Values the unit reports and keeps.
  int dhcp = 0, group = 1, baud = 115200, lan = 1, hdcp = 0, lock = 1;
  uint8_t mac[6] = {0x00, 0x1C, 0x91, 0x00, 0x00, 0x00};
  uint32_t mask = 0xFFFFFF00u, gateway = 0;
  int screen = 1, osd = 0, outputMode = 0, fhd = 0, hd = 1;
  int bitrate[3] = {15000, 12000, 4000};
  uint32_t shownTx = 0;
  std::string firmware = "2.1.7", encoder = "E1.04";
  Socket listener;
  // The firmware upgrade.
  std::string image;
  std::vector<uint8_t> imageBytes;
  uint32_t imageGot = 0;
  int imageKind = -1;
  std::vector<int> states{2};
  size_t stateAt = 0;
  int drop37 = 0, late37 = 0, records37 = 0, refuseRecord = 0, refuseCode = 0;
  int ignored = -1;  // a request code the unit never answers
  int failed = -1;   // a request code the unit answers Failed
  uint32_t askedAddress = 0;
  int scans = 0;  // scan requests answered
  Socket moving;  // listens at the asked address from request 3 until the reboot
};

struct Pending {
  std::chrono::steady_clock::time_point due;
  uint32_t from;
  bool udp;
  Endpoint to;
  std::vector<uint8_t> packet;
};

uint32_t Get32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void Put16(std::vector<uint8_t>& v, int x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8)
    v.push_back(static_cast<uint8_t>(x >> s));
}

std::vector<uint8_t> Packet(const Unit& u, uint16_t port, int command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D'};
  Put32(p, u.address);
  Put16(p, port);
  p.push_back(kType);
  Put16(p, command);
  Put16(p, static_cast<int>(payload.size()) + 1);
  p.push_back(static_cast<uint8_t>(p[15] + p[16] + p[17] + p[18]));
  uint8_t sum = 0;
  for (uint8_t b : payload) {
    p.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  p.push_back(u.badChecksum ? static_cast<uint8_t>(sum + 1) : sum);
  return p;
}

// A received request that passed its checks: command and payload.
bool ParseRequest(const uint8_t* d, size_t n, int& command, std::vector<uint8_t>& payload, Endpoint& replyTo) {
  if (n < 21 || std::memcmp(d, "IPTV_CMD", 8) != 0 || d[14] != kType)
    return false;
  const size_t L = (size_t{d[17]} << 8) | d[18];
  if (L < 1 || 20 + L > n || static_cast<uint8_t>(d[15] + d[16] + d[17] + d[18]) != d[19])
    return false;
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < L; ++i)
    sum = static_cast<uint8_t>(sum + d[20 + i]);
  if (sum != d[19 + L])
    return false;
  command = (d[15] << 8) | d[16];
  payload.assign(d + 20, d + 19 + L);
  replyTo = {Get32(d + 8), static_cast<uint16_t>((d[12] << 8) | d[13])};
  return true;
}

void Text(std::vector<uint8_t>& v, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i)
    v.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// The status of one upgrade record: 0 taken, else the unit's failure code.
uint8_t TakeRecord(Unit& u, const std::vector<uint8_t>& P) {
  ++u.records37;
  if (P.size() < 13)
    return 243;
  const int kind = P[0];
  const uint32_t size = Get32(P.data() + 1), position = Get32(P.data() + 5), length = Get32(P.data() + 9);
  if (length < 1 || length > 8192 || P.size() != 13 + length)
    return 243;
  if (u.receiver ? kind != 0 : (kind != 1 && kind != 2))
    return 240;
  if (position == 0 && u.imageGot != 0 && u.imageGot != length) {
    u.imageBytes.clear();  // a new upload
    u.imageGot = 0;
  }
  if (position == 0 && u.imageBytes.empty()) {
    if (size == 0 || size > (64u << 20))
      return 241;
    u.imageBytes.assign(size, 0);
    u.imageKind = kind;
  }
  if (size != u.imageBytes.size() || kind != u.imageKind || position + length > size)
    return 241;
  // The next chunk, or the last one again after a lost answer.
  if (position != u.imageGot && position + length != u.imageGot)
    return 242;
  if (u.records37 == u.refuseRecord)
    return static_cast<uint8_t>(u.refuseCode);
  std::copy(P.begin() + 13, P.end(), u.imageBytes.begin() + position);
  const bool whole = u.imageGot != size && position + length == size;
  u.imageGot = position + length;
  if (whole && !u.image.empty()) {
    if (FILE* f = std::fopen(u.image.c_str(), "wb")) {
      std::fwrite(u.imageBytes.data(), 1, u.imageBytes.size(), f);
      std::fclose(f);
    }
    std::printf("IMAGE %d %u\n", u.imageKind, size);
    std::fflush(stdout);
  }
  return 0;
}

// The reply to one request; false for a request the unit does not know (UNSUPPORT).
std::vector<uint8_t> Answer(Unit& u, int command, const std::vector<uint8_t>& P, int& replyCode) {
  auto at = [&](size_t i) -> int { return i < P.size() ? P[i] : 0; };
  std::vector<uint8_t> r;
  replyCode = command + 1;
  if (command == u.failed)
    return {1};
  switch (command) {
  case 1: u.dhcp = at(0); r = {0}; break;
  case 3: u.askedAddress = P.size() >= 4 ? Get32(P.data()) : 0; u.mask = P.size() >= 12 ? Get32(P.data() + 4) : u.mask; u.gateway = P.size() >= 12 ? Get32(P.data() + 8) : u.gateway; r = {0}; break;
  case 5: u.group = (at(0) << 8) | at(1); r = {0}; break;
  case 7: u.baud = static_cast<int>(P.size() >= 4 ? Get32(P.data()) : 0); r = {0}; break;
  case 9: for (int i = 0; i < 6; ++i) u.mac[i] = static_cast<uint8_t>(at(static_cast<size_t>(i))); r = {0}; break;
  case 11: r = {0}; break;
  case 13: r = {0, static_cast<uint8_t>(u.lan)}; break;
  case 15: r = {0, static_cast<uint8_t>(u.hdcp)}; break;
  case 17: r = {0, static_cast<uint8_t>(u.lock)}; break;
  case 19: r = {0}; Put16(r, u.group); break;
  case 21: r = {0, static_cast<uint8_t>(u.dhcp)}; break;
  case 23: r = {0}; Put32(r, static_cast<uint32_t>(u.baud)); break;
  case 25: r = {0}; Put32(r, u.address); Put32(r, u.mask); Put32(r, u.gateway); break;
  case 27: r = {0}; r.insert(r.end(), u.mac, u.mac + 6); break;
  case 29: {
    std::string name;
    for (size_t i = 0; i < P.size() && i < 16 && P[i] != 0; ++i)
      name += static_cast<char>(P[i]);
    while (!name.empty() && name.back() == ' ')
      name.pop_back();
    u.name = name;
    r = {0};
    break;
  }
  case 31: Text(r, u.name, u.name.size() + 1); break;
  case 37:
    if (u.drop37 > 0) {
      --u.drop37;
      ++u.records37;
      replyCode = 0;  // no answer
      break;
    }
    r = {TakeRecord(u, P)};
    break;
  case 39: r = {static_cast<uint8_t>(u.states[std::min(u.stateAt++, u.states.size() - 1)])}; break;
  case 240: r = {0}; break;
  case 257:
    if (u.receiver) u.screen = at(0);
    else if (at(0) < 3) u.bitrate[at(0)] = (at(1) << 8) | at(2);
    r = {0};
    break;
  case 261:
    if (u.receiver) r = {0, static_cast<uint8_t>(u.screen)};
    else { u.outputMode = at(0); r = {0}; }
    break;
  case 263:
    if (u.receiver) Put32(r, u.shownTx);
    else { u.fhd = at(0); u.hd = at(1); r = {0}; }
    break;
  case 265:
    if (u.receiver) { u.osd = at(0); r = {0}; }
    else { const int g = std::min(at(0), 2); r = {0, static_cast<uint8_t>(at(0))}; Put16(r, u.bitrate[g]); }
    break;
  case 267: r = {0, static_cast<uint8_t>(u.receiver ? u.osd : u.outputMode)}; break;
  case 269:
    if (u.receiver) Text(r, u.firmware, u.firmware.size() + 1);
    else r = {0, static_cast<uint8_t>(u.fhd), static_cast<uint8_t>(u.hd)};
    break;
  case 271:
    if (u.receiver) { replyCode = kUnsupported; break; }
    Text(r, u.firmware, 32);
    Text(r, u.encoder, u.encoder.size() + 1);
    break;
  default: replyCode = kUnsupported; break;
  }
  return r;
}

std::string Dotted(uint32_t a) {
  char b[20];
  std::snprintf(b, sizeof b, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return b;
}

// A text as a JSON string: the names hold what a request carried, any byte.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void SaveState(const std::string& path, const std::vector<Unit>& units) {
  if (path.empty())
    return;
  std::string text = "{\"units\": [";
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    char mac[20];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", u.mac[0], u.mac[1], u.mac[2], u.mac[3], u.mac[4],
                  u.mac[5]);
    text += std::string(i ? ", " : "") + "{\"role\": " + Quoted(u.receiver ? "rx" : "tx") +
            ", \"address\": " + Quoted(Dotted(u.address)) +
            ", \"ip\": " + Quoted(Dotted(u.askedAddress ? u.askedAddress : u.address)) +
            ", \"mask\": " + Quoted(Dotted(u.mask)) + ", \"gateway\": " + Quoted(Dotted(u.gateway)) +
            ", \"mac\": " + Quoted(mac) + ", \"name\": " + Quoted(u.name) +
            ", \"group\": " + std::to_string(u.group) + ", \"dhcp\": " + std::to_string(u.dhcp) +
            ", \"baud\": " + std::to_string(u.baud) + ", \"scans\": " + std::to_string(u.scans) + "}";
  }
  text += "]}\n";
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f)
    return;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) == 0 && written)
    std::rename(temporary.c_str(), path.c_str());
}

void Deliver(const Pending& p) {
  if ((p.to.address >> 24) != 127)
    return;  // a simulated unit never talks beyond loopback
  if (p.udp) {
    Socket s = qxms::net::OpenUdp({p.from, 0}, false, false);
    qxms::net::SendDatagram(s, p.to, p.packet.data(), p.packet.size());
  } else {
    Socket s = qxms::net::TcpConnect(p.to, 1000, nullptr, {p.from, 0});
    if (s.IsValid())
      qxms::net::SendAll(s, p.packet.data(), p.packet.size());
  }
}

bool ParseUnit(const std::string& option, Unit& u) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= option.size(); ++i)
    if (i == option.size() || option[i] == ':') {
      parts.push_back(option.substr(start, i - start));
      start = i + 1;
    }
  if (parts.size() < 3 || (parts[0] != "rx" && parts[0] != "tx") || !qxms::net::ParseIPv4(parts[1], u.address) ||
      (u.address >> 24) != 127)
    return false;
  u.receiver = parts[0] == "rx";
  u.name = parts[2];
  u.mac[5] = static_cast<uint8_t>(u.address);
  for (size_t i = 3; i < parts.size(); ++i) {
    if (parts[i] == "silent") u.silent = true;
    else if (parts[i] == "badsum") u.badChecksum = true;
    else if (parts[i].rfind("late=", 0) == 0) u.lateMs = std::atoi(parts[i].c_str() + 5);
    else if (parts[i].rfind("group=", 0) == 0) u.group = std::atoi(parts[i].c_str() + 6);
    else if (parts[i].rfind("image=", 0) == 0) u.image = parts[i].substr(6);
    else if (parts[i].rfind("drop37=", 0) == 0) u.drop37 = std::atoi(parts[i].c_str() + 7);
    else if (parts[i].rfind("late37=", 0) == 0) u.late37 = std::atoi(parts[i].c_str() + 7);
    else if (parts[i].rfind("ignore=", 0) == 0) u.ignored = std::atoi(parts[i].c_str() + 7);
    else if (parts[i].rfind("fail=", 0) == 0) u.failed = std::atoi(parts[i].c_str() + 5);
    else if (parts[i].rfind("refuse=", 0) == 0) {
      if (std::sscanf(parts[i].c_str() + 7, "%d/%d", &u.refuseRecord, &u.refuseCode) != 2)
        return false;
    } else if (parts[i].rfind("state=", 0) == 0) {
      u.states.clear();
      const std::string list = parts[i].substr(6);
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        u.states.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    }
    else if (parts[i].rfind("mac=", 0) == 0) {
      std::string hex;
      for (char c : parts[i].substr(4))
        if (c != '-')
          hex += c;
      if (hex.size() != 12 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
      for (int k = 0; k < 6; ++k)
        u.mac[k] = static_cast<uint8_t>(std::stoi(hex.substr(static_cast<size_t>(k) * 2, 2), nullptr, 16));
    }
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Unit> units;
  uint32_t scanBind = 0x7FFFFFFFu;
  uint16_t scanPort = 9002, commandPort = 9001;
  std::string statePath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--unit") {
      units.emplace_back();
      if (!ParseUnit(value, units.back())) {
        std::fprintf(stderr, "bad unit: %s\n", value.c_str());
        return 2;
      }
    } else if (key == "--scan-bind") {
      qxms::net::ParseIPv4(value, scanBind);
    } else if (key == "--scan-port") {
      scanPort = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (key == "--state") {
      statePath = value;
    } else if (key == "--command-port") {
      commandPort = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (units.empty()) {
    std::fprintf(stderr, "usage: sim_iptv --unit rx|tx:127.0.0.N:NAME[:silent|:late=MS|:badsum] ...\n");
    return 2;
  }
  // A site of thousands of units holds a listener each.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGPIPE, SIG_IGN);

  Socket scan = qxms::net::OpenUdp({scanBind, scanPort}, true, true);
  if (!scan.IsValid()) {
    std::perror("scan socket");
    return 1;
  }
  for (Unit& u : units) {
    u.listener = qxms::net::TcpListen({u.address, commandPort}, 8);
    if (!u.listener.IsValid()) {
      std::perror("command listener");
      return 1;
    }
  }
  SaveState(statePath, units);
  std::printf("READY\n");
  std::fflush(stdout);

  std::vector<Pending> pending;
  uint8_t buffer[kMaxRequest];
  while (!g_stop) {
    std::vector<pollfd> fds = {{0, POLLIN, 0}, {scan.Fd(), POLLIN, 0}};
    std::vector<std::pair<Unit*, Socket*>> listeners;
    for (Unit& u : units) {
      listeners.push_back({&u, &u.listener});
      if (u.moving.IsValid())
        listeners.push_back({&u, &u.moving});
    }
    for (const auto& l : listeners)
      fds.push_back({l.second->Fd(), POLLIN, 0});
    int timeout = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const Pending& p : pending) {
      const int ms = std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count()) + 1);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0)
      continue;
    if (fds[0].revents) {
      if (::read(0, buffer, sizeof buffer) <= 0)
        break;
    }
    auto queue = [&](const Unit& u, bool udp, Endpoint to, std::vector<uint8_t> packet, int extraMs = 0) {
      pending.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(u.lateMs + extraMs), u.address,
                         udp, to, std::move(packet)});
    };
    if (fds[1].revents) {
      const ssize_t n = qxms::net::ReceiveFrom(scan, buffer, sizeof buffer, nullptr);
      int command = 0;
      std::vector<uint8_t> payload;
      Endpoint replyTo;
      if (n > 0 && ParseRequest(buffer, static_cast<size_t>(n), command, payload, replyTo) && command == kScanRequest) {
        for (Unit& u : units) {
          if (u.silent)
            continue;
          ++u.scans;
          std::vector<uint8_t> r;
          Text(r, u.name, 32);
          Put32(r, u.address);
          Put16(r, commandPort);
          Put16(r, u.group);
          r.push_back(u.receiver ? 0 : 1);
          queue(u, true, replyTo, Packet(u, commandPort, kScanReply, r));
        }
        SaveState(statePath, units);
      }
    }
    for (size_t k = 0; k < listeners.size(); ++k) {
      if (!fds[k + 2].revents)
        continue;
      Unit& u = *listeners[k].first;
      Socket c = qxms::net::Accept(*listeners[k].second);
      if (!c.IsValid())
        continue;
      // One request per connection: read until the packet is whole or the sender closes.
      size_t got = 0;
      qxms::net::Waker never;
      while (got < sizeof buffer) {
        if (qxms::net::WaitReadable(c, never, 2000) != qxms::net::WaitResult::Readable)
          break;
        const ssize_t n = qxms::net::Receive(c, buffer + got, sizeof buffer - got);
        if (n <= 0)
          break;
        got += static_cast<size_t>(n);
        if (got >= 19 && got >= 20 + ((size_t{buffer[17]} << 8) | buffer[18]))
          break;
      }
      int command = 0;
      std::vector<uint8_t> payload;
      Endpoint replyTo;
      if (u.silent || !ParseRequest(buffer, got, command, payload, replyTo) || command == u.ignored)
        continue;
      int replyCode = 0;
      const std::vector<uint8_t> r = Answer(u, command, payload, replyCode);
      if (replyCode != 0)
        queue(u, false, replyTo, Packet(u, commandPort, replyCode, r), command == 37 ? u.late37 : 0);
      if (command == 3 && u.askedAddress != 0 && u.askedAddress != u.address && (u.askedAddress >> 24) == 127)
        u.moving = qxms::net::TcpListen({u.askedAddress, commandPort}, 8);
      if (command == 240 && u.moving.IsValid()) {
        // The reboot takes the address request 3 gave.
        u.listener = std::move(u.moving);
        u.moving = Socket();
        u.address = u.askedAddress;
        SaveState(statePath, units);
        break;  // the listeners changed
      }
      SaveState(statePath, units);
    }
    const auto later = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pending.size();) {
      if (pending[i].due <= later) {
        Deliver(pending[i]);
        pending.erase(pending.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
  }
  return 0;
}
