// sim_controller: a simulated master controller or matrix switcher on the far side of a pty
// (a USB virtual COM port) or of a loopback TCP port.
//
// Usage
//   sim_controller [--profile NAME|FILE] [--link PATH] [--tcp ADDRESS:PORT] [--state FILE]
//                  [--bootloader] [--no-echo] [--slow PREFIX:MS]... [--verbose]
//
//   --profile    a model under tests/sim/controller/profiles ("hc4100", "rl300", "vel8x8r",
//                "tar8x8", "tar4x4", and one per switcher with a panel template: "vel8x8nt",
//                "8x8slim", "vel6x6nt", "vel6x6r", "8x8paq", "lu8x8e", "4x4paq", "lu4x4e",
//                "vel4x1", "vel2x1", "qrn4x2", "zq4x4vel") or a JSON file of the same form;
//                default hc4100
//   --link       also make PATH a symbolic link to the pty (removed again on exit)
//   --tcp        listen on ADDRESS:PORT instead of a pty (one client at a time); port 0 picks one
//   --state      keep FILE holding the device's settings as JSON, rewritten before the answer to
//                every command that changed one (so a test sees what a write left behind)
//   --bootloader start in the bootloader: the open command is answered with TAMBORIX
//   --no-echo    answer frames without echoing them first
//   --slow       answer every command whose text starts with PREFIX (a frame's body such as
//                "ReadBV", or a line such as "SPI02RN") MS milliseconds late; later answers wait
//                behind it, as on a device that works through its commands in order (the first
//                rule whose prefix matches counts)
//   --verbose    write every command received and answer sent to stderr
//   --refuse-output N  output N answers routing lines but keeps its input (a matrix keeps the
//                routes of "SPO%02dSI%02d", "SPOASI%02d" and "SPOAPT" in its outputs' "input")
//   --control-answer refuse|silent  a control output's line ("SPOC03RSS...") is kept out of the
//                unit's values and answered "Failed" without the prompt, or not at all
//   --discovery  answer the discovery query of the unit's family on UDP 4579 (bound to
//                127.255.255.255, shared) from the --tcp address; "rl300" answers "name=QX-RL300"
//   NV540 units: --profile nv540enc or nv540dec on --tcp ADDRESS:23 answer the probe's "\r",
//                "STA\r", identity commands and "STAA\r"; --short-sta, --silent-capture and
//                --close-after-sta change that, --name NAME names the unit; they take an IP
//                switcher's system ids, routes and video-wall records, and a controller session's
//                reads and writes of the unit's settings, which --state FILE shows;
//                --system-id N is the id the unit reports, --mac MAC its MAC address, and an
//                encoder carries a system table of the rows given by
//                --row enc/NAME/IP/MAC/GROUP and --row dec/NAME/IP/MAC/GROUP/INPUT[/WALL/COLS/ROWS/POS]
//   --image FILE write the pages of every firmware transfer to FILE when it ends
//   --write-firmware FILE  only write a firmware file (".qxf", 4096 image bytes) that the
//                profile's unit takes, version --firmware-version V (9.99), and end
//   --fault NAME put a fault in the way (repeatable): bad-handshake, bad-echo, upper-checksum,
//                fail-end, silent-downfw, wrong-checksum
//   Switcher download (profile rl300 and the NV540 units): "SWCR\r", "SWTA...\r", "SWRA...\r" and
//                "SWCU\r" are answered "STATUS[0]\r" or "STATUS[%d,0]\r" and the records kept in the
//                state file; --sw-refuse tx/N/CODE or rx/N/CODE refuses that record with CODE,
//                --sw-silent answers nothing, --sw-prefix TEXT sends TEXT before "STATUS",
//                --sw-reply-length 9 or 17 answers "STATUS[0\r" or "STATUS[1000,240]\r" instead
//   --away MS    after JumpBP or JumpAP the link stays away this long (default 0); -1 for good.
//                SIGUSR1 brings an away link back at once.
//
// JumpBP and JumpAP restart the device: the link drops once the answer is out and comes back as
// a new pty behind the same --link path, or as the TCP listener again. After AppNET the
// listener comes back at the address and TCP port of the settings.
//
// The first line on stdout is the pty path (or the address listened on), so a script can read it.
// To look at the program against a simulated HC4100 over "USB":
//
//   build/tests/sim/sim_controller --profile hc4100 --link /tmp/qxms-hc4100 &
//   QXMS_SERIAL_PORTS=/tmp/qxms-hc4100 unshare -n sh -c 'ip link set lo up && build/qxms'
//
// and connect a USB device: the scan opens the pty, identifies the controller and reads it.
// Several simulators can run side by side; list their links in QXMS_SERIAL_PORTS separated by
// ':'. Over the network, give each simulated unit its own loopback address, inside the same
// namespace as the program:  sim_controller --tcp 127.0.0.2:23
// Stop it with Ctrl-C or SIGTERM.

#include "controller/simcontroller.h"
#include "controller/simnv540.h"
#include "core/jsonfile.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_comeBack = 0;
void OnSignal(int) { g_stop = 1; }
void OnComeBack(int) { g_comeBack = 1; }

struct Options {
  std::string profile = "hc4100";
  std::string link;
  std::string tcp;
  std::string state;
  bool bootloader = false;
  bool noEcho = false;
  std::vector<std::pair<std::string, int>> slow;
  bool verbose = false;
  // NV540 units (profiles "nv540enc", "nv540dec") and discovery.
  bool discovery = false;
  SimNV540Options nv540;
  std::vector<SimTableRow> encoderRows, decoderRows;
  std::string image;
  SimFaults faults;
  int awayMs = 0;
  SimSwitcherLoadOptions switcherLoad;
  int refusedOutput = 0;
  std::string controlAnswer;
  std::string firmwareFile;  // --write-firmware: the file to write, and nothing else is done
  std::string firmwareVersion = "9.99";
};

void Usage() {
  std::fprintf(stderr,
               "usage: sim_controller [--profile NAME|FILE] [--link PATH] [--tcp ADDRESS:PORT] "
               "[--state FILE] [--bootloader] [--no-echo] [--slow PREFIX:MS]... [--verbose]\n"
               "       [--image FILE] [--fault NAME]... [--away MS] [--refuse-output N] [--discovery] [--short-sta]\n"
               "       [--silent-capture] [--close-after-sta] [--name NAME] [--system-id N] [--mac MAC]\n"
               "       [--row enc/NAME/IP/MAC/GROUP | dec/NAME/IP/MAC/GROUP/INPUT[/WALL/COLS/ROWS/POS]]...\n"
               "       [--sw-refuse tx|rx/N/CODE] [--sw-silent] [--sw-prefix TEXT] [--sw-reply-length 9|17]\n"
               "       sim_controller --profile NAME --write-firmware FILE [--firmware-version V]\n");
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string* value = a == "--profile" ? &o.profile
                         : a == "--link"  ? &o.link
                         : a == "--tcp"   ? &o.tcp
                         : a == "--state" ? &o.state
                                          : nullptr;
    if (value) {
      if (i + 1 >= argc)
        return false;
      *value = argv[++i];
    } else if (a == "--image" && i + 1 < argc) {
      o.image = argv[++i];
    } else if (a == "--write-firmware" && i + 1 < argc) {
      o.firmwareFile = argv[++i];
    } else if (a == "--firmware-version" && i + 1 < argc) {
      o.firmwareVersion = argv[++i];
    } else if (a == "--control-answer" && i + 1 < argc) {
      o.controlAnswer = argv[++i];
      if (o.controlAnswer != "refuse" && o.controlAnswer != "silent")
        return false;
    } else if (a == "--refuse-output" && i + 1 < argc) {
      o.refusedOutput = std::atoi(argv[++i]);
    } else if (a == "--away" && i + 1 < argc) {
      o.awayMs = std::atoi(argv[++i]);
    } else if (a == "--fault" && i + 1 < argc) {
      const std::string f = argv[++i];
      bool* flag = f == "bad-handshake"    ? &o.faults.badHandshake
                   : f == "bad-echo"       ? &o.faults.badChunkEcho
                   : f == "upper-checksum" ? &o.faults.upperChecksumOnce
                   : f == "fail-end"       ? &o.faults.failEnd
                   : f == "silent-downfw"  ? &o.faults.silentDownFW
                   : f == "wrong-checksum" ? &o.faults.wrongChecksum
                                           : nullptr;
      if (!flag)
        return false;
      *flag = true;
    } else if (a == "--sw-refuse" && i + 1 < argc) {
      if (!o.switcherLoad.ParseRefusal(argv[++i]))
        return false;
    } else if (a == "--sw-silent") {
      o.switcherLoad.silent = true;
    } else if (a == "--sw-prefix" && i + 1 < argc) {
      o.switcherLoad.prefix = argv[++i];
    } else if (a == "--sw-reply-length" && i + 1 < argc) {
      o.switcherLoad.replyLength = std::atoi(argv[++i]);
      if (o.switcherLoad.replyLength != 9 && o.switcherLoad.replyLength != 17)
        return false;
    } else if (a == "--bootloader") {
      o.bootloader = true;
    } else if (a == "--no-echo") {
      o.noEcho = true;
    } else if (a == "--slow" && i + 1 < argc) {
      const std::string rule = argv[++i];
      const size_t colon = rule.rfind(':');
      char* end = nullptr;
      const long ms = colon == std::string::npos ? -1 : std::strtol(rule.c_str() + colon + 1, &end, 10);
      if (colon == 0 || ms < 0 || ms > 600000 || *end != '\0')
        return false;
      o.slow.emplace_back(rule.substr(0, colon), static_cast<int>(ms));
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--discovery") {
      o.discovery = true;
    } else if (a == "--short-sta") {
      o.nv540.shortStatus = true;
    } else if (a == "--silent-capture") {
      o.nv540.silentCapture = true;
    } else if (a == "--close-after-sta") {
      o.nv540.closeAfterStatus = true;
    } else if (a == "--name" && i + 1 < argc) {
      o.nv540.name = argv[++i];
    } else if (a == "--system-id" && i + 1 < argc) {
      o.nv540.systemId = std::atoi(argv[++i]);
    } else if (a == "--mac" && i + 1 < argc) {
      o.nv540.mac = argv[++i];
    } else if (a == "--row" && i + 1 < argc) {
      std::vector<std::string> f;
      std::string part;
      for (const char* c = argv[++i];; ++c) {
        if (*c == '/' || *c == '\0') {
          f.push_back(part);
          part.clear();
          if (*c == '\0')
            break;
        } else {
          part += *c;
        }
      }
      const bool dec = f[0] == "dec";
      if ((f[0] != "enc" && !dec) || f.size() < (dec ? 6u : 5u))
        return false;
      SimTableRow r{f[1], f[3], f[2], std::atoi(f[4].c_str())};
      if (dec) {
        r.input = std::atoi(f[5].c_str());
        if (f.size() >= 10) {
          r.wall = std::atoi(f[6].c_str());
          r.columns = std::atoi(f[7].c_str());
          r.rows = std::atoi(f[8].c_str());
          r.position = std::atoi(f[9].c_str());
        }
        o.decoderRows.push_back(r);
      } else {
        o.encoderRows.push_back(r);
      }
    } else {
      return false;
    }
  }
  return true;
}

// Control characters shown as \r, \n or \xNN so that a trace stays on one line.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Written whole under a temporary name and renamed, so a reader never sees half a file.
bool WriteState(const std::string& path, const Json::Value& settings) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << WriteStyledJson(settings);
    if (!f.flush())
      return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// The settings file follows the simulator's settings.
struct StateFile {
  std::string path;
  Json::Value last;
  void Update(const Json::Value& settings) {
    if (path.empty() || settings == last)
      return;
    last = settings;
    if (!WriteState(path, settings))
      std::fprintf(stderr, "sim_controller: cannot write %s\n", path.c_str());
  }
};

using SteadyClock = std::chrono::steady_clock;

// One byte stream to the program: what it sent goes to the simulator, each answer waits in
// `pending` until it is due and the stream takes it.
struct Stream {
  int fd = -1;
  std::deque<std::pair<SteadyClock::time_point, std::string>> pending;

  bool HasDue() const { return !pending.empty() && pending.front().first <= SteadyClock::now(); }
  // Milliseconds until the next answer is due; -1 with none waiting.
  int Timeout() const {
    if (pending.empty())
      return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().first - SteadyClock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
  }
};

// false when the peer is gone.
bool Pump(Stream& s, short revents, SimController& sim, StateFile& state, bool verbose) {
  if (revents & POLLIN) {
    char buf[1024];
    const ssize_t n = read(s.fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
      return false;
    if (n > 0) {
      const std::string in(buf, static_cast<size_t>(n));
      if (verbose)
        std::fprintf(stderr, "RX %s\n", Visible(in).c_str());
      for (SimController::Answer& a : sim.FeedTimed(in)) {
        if (verbose)
          std::fprintf(stderr, "TX %s (+%d ms)\n", Visible(a.bytes).c_str(), a.delayMs);
        // The device works through its commands in order: an answer's time starts when the
        // answer before it has gone.
        auto start = SteadyClock::now();
        if (!s.pending.empty())
          start = std::max(start, s.pending.back().first);
        s.pending.emplace_back(start + std::chrono::milliseconds(a.delayMs), std::move(a.bytes));
      }
      state.Update(sim.Settings());
    }
  } else if (revents & (POLLHUP | POLLERR)) {
    return false;
  }
  while (s.HasDue()) {
    std::string& bytes = s.pending.front().second;
    const ssize_t n = write(s.fd, bytes.data(), bytes.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
      break;
    if (n <= 0)
      return false;
    bytes.erase(0, static_cast<size_t>(n));
    if (bytes.empty())
      s.pending.pop_front();
  }
  return true;
}

bool ParseAddress(const std::string& text, sockaddr_in& addr) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  char* end = nullptr;
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535 || colon + 1 == text.size())
    return false;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return inet_pton(AF_INET, text.substr(0, colon).c_str(), &addr.sin_addr) == 1;
}

// Writes the pages of a transfer that ended.
void KeepImage(SimController& sim, const Options& o) {
  if (!sim.Loader().TakeFinished() || o.image.empty())
    return;
  const std::string temp = o.image + ".tmp";
  std::ofstream f(temp, std::ios::binary | std::ios::trunc);
  const std::vector<uint8_t>& image = sim.Loader().Image();
  f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!f.flush() || std::rename(temp.c_str(), o.image.c_str()) != 0)
    std::fprintf(stderr, "sim_controller: cannot write %s\n", o.image.c_str());
}

// What is still to be sent goes out before the link drops.
void Flush(Stream& s) {
  while (!s.pending.empty()) {
    pollfd p{s.fd, POLLOUT, 0};
    if (poll(&p, 1, 1000) <= 0)
      return;
    std::string& bytes = s.pending.front().second;
    const ssize_t n = write(s.fd, bytes.data(), bytes.size());
    if (n <= 0 && errno != EAGAIN && errno != EINTR)
      return;
    if (n > 0)
      bytes.erase(0, static_cast<size_t>(n));
    if (bytes.empty())
      s.pending.pop_front();
  }
}

void SleepMs(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR && !g_stop) {
  }
}

// The device restarts: the link stays away as long as asked (SIGUSR1 ends the wait). false when
// the simulator is to stop.
bool RestartWait(const Options& o) {
  for (int waited = 0; !g_stop && !g_comeBack && (o.awayMs < 0 || waited < o.awayMs); waited += 5)
    SleepMs(5);
  return !g_stop;
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
};

bool OpenPty(Pty& p, const Options& o) {
  char path[256] = {};
  if (openpty(&p.master, &p.slave, path, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return false;
  }
  p.path = path;
  // Raw, so that the line discipline neither echoes nor turns "\r" into "\n". Our own slave
  // descriptor stays open: the master then never sees a hang-up between two openings of the
  // port by the program.
  termios tio{};
  tcgetattr(p.slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(p.slave, TCSANOW, &tio);
  SetNonBlocking(p.master);
  if (!o.link.empty()) {
    // Made beside and renamed, so the path never points nowhere while it is being replaced.
    const std::string temp = o.link + ".new";
    unlink(temp.c_str());
    if (symlink(path, temp.c_str()) != 0 || std::rename(temp.c_str(), o.link.c_str()) != 0) {
      std::perror("symlink");
      return false;
    }
  }
  return true;
}

void ClosePty(Pty& p, const Options& o) {
  if (!o.link.empty())
    unlink(o.link.c_str());
  close(p.slave);
  close(p.master);
  p = Pty{};
}

int RunPty(SimController& sim, StateFile& state, const Options& o) {
  Pty pty;
  if (!OpenPty(pty, o))
    return 1;
  std::printf("%s\n", pty.path.c_str());
  std::fflush(stdout);

  Stream s{pty.master, {}};
  while (!g_stop) {
    pollfd p{s.fd, static_cast<short>(POLLIN | (s.HasDue() ? POLLOUT : 0)), 0};
    const int r = poll(&p, 1, s.Timeout());
    if (r < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    // Our own slave descriptor keeps the pty up, so a failure here is not a closed port.
    if (!Pump(s, p.revents, sim, state, o.verbose)) {
      std::fprintf(stderr, "sim_controller: the pty failed\n");
      break;
    }
    KeepImage(sim, o);
    if (sim.TakeLinkRestart()) {
      g_comeBack = 0;  // a SIGUSR1 from here on lets the link back
      Flush(s);
      SleepMs(100);  // closing the pty would discard what the program has not read yet
      ClosePty(pty, o);
      sim.ResetLink();
      if (!RestartWait(o) || !OpenPty(pty, o))
        break;
      s = Stream{pty.master, {}};
    }
  }
  if (pty.master >= 0)
    ClosePty(pty, o);
  return 0;
}

int Listen(const sockaddr_in& want, sockaddr_in& got) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  got = want;
  if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&want), sizeof want) != 0 ||
      listen(listener, 4) != 0) {
    std::perror("sim_controller: listen");
    if (listener >= 0)
      close(listener);
    return -1;
  }
  socklen_t len = sizeof got;
  getsockname(listener, reinterpret_cast<sockaddr*>(&got), &len);
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &got.sin_addr, host, sizeof host);
  std::printf("%s:%u\n", host, ntohs(got.sin_port));
  std::fflush(stdout);
  return listener;
}

// The address of the settings after AppNET; the old one when they hold none.
sockaddr_in SettingsAddress(const SimController& sim, const sockaddr_in& old) {
  const Json::Value& v = sim.Settings();
  sockaddr_in addr = old;
  if (v["ip"].isString())
    inet_pton(AF_INET, v["ip"].asCString(), &addr.sin_addr);
  if (v["tcp_port"].isIntegral())
    addr.sin_port = htons(static_cast<uint16_t>(v["tcp_port"].asInt()));
  return addr;
}

int RunTcp(SimController& sim, StateFile& state, const Options& o) {
  sockaddr_in addr{};
  if (!ParseAddress(o.tcp, addr)) {
    std::fprintf(stderr, "sim_controller: --tcp wants ADDRESS:PORT with a numeric IPv4 address\n");
    return 2;
  }
  int listener = Listen(addr, addr);
  if (listener < 0)
    return 1;

  Stream client;
  while (!g_stop) {
    pollfd p[2] = {{listener, POLLIN, 0},
                   {client.fd, static_cast<short>(POLLIN | (client.HasDue() ? POLLOUT : 0)), 0}};
    const int r = poll(p, client.fd >= 0 ? 2 : 1, client.Timeout());
    if (r < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (client.fd >= 0 && p[1].revents && !Pump(client, p[1].revents, sim, state, o.verbose)) {
      close(client.fd);
      client = Stream{};
      sim.ResetLink();
    }
    KeepImage(sim, o);
    const bool linkRestart = sim.TakeLinkRestart();
    const bool netRestart = sim.TakeNetworkRestart();
    if (linkRestart || netRestart) {
      g_comeBack = 0;
      if (client.fd >= 0) {
        Flush(client);
        SleepMs(100);
        close(client.fd);
      }
      client = Stream{};
      close(listener);
      sim.ResetLink();
      if (!RestartWait(o))
        return 0;
      listener = Listen(netRestart ? SettingsAddress(sim, addr) : addr, addr);
      if (listener < 0)
        return 1;
      continue;
    }
    if (p[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        // The program keeps one link to a unit; a new connection replaces the old one.
        if (client.fd >= 0)
          close(client.fd);
        SetNonBlocking(fd);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a chunk's echo goes out at once
        client = Stream{fd, {}};
        sim.ResetLink();
      }
    }
  }
  if (client.fd >= 0)
    close(client.fd);
  close(listener);
  return 0;
}


// "a.b.c.d:port" (port default 23) into host byte order.
bool ParseTcpOption(const std::string& text, uint32_t& address, uint16_t& port) {
  const size_t colon = text.find(':');
  in_addr a{};
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &a) != 1)
    return false;
  address = ntohl(a.s_addr);
  port = colon == std::string::npos ? 23 : static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1));
  return true;
}

// An NV540 unit: the probe's commands on TCP and, with --discovery, its family's query.
int RunNV540(const Options& o) {
  uint32_t address = 0;
  uint16_t port = 23;
  if (!ParseTcpOption(o.tcp.empty() ? "127.0.0.2:23" : o.tcp, address, port))
    return 2;
  SimNV540Options unit = o.nv540;
  unit.decoder = o.profile == "nv540dec";
  if (!unit.decoder && (!o.encoderRows.empty() || !o.decoderRows.empty()))
    unit.table = SimNV540Table(o.encoderRows, o.decoderRows);
  unit.stateFile = o.state;
  unit.switcherLoad = o.switcherLoad;
  SimNV540Server server;
  if (!server.Start(address, port, unit, o.discovery ? "NV540" : "")) {
    std::fprintf(stderr, "sim_controller: cannot listen on %s\n", o.tcp.c_str());
    return 1;
  }
  std::printf("%s\n", o.tcp.c_str());
  std::fflush(stdout);
  while (!g_stop)
    pause();
  return 0;
}

// A firmware file the profile's unit takes, for a person trying Update Firmware on a simulated
// site; the file is written whole under a temporary name and renamed.
int WriteFirmware(const Options& o, const std::string& model) {
  constexpr int kImageBytes = 4096;
  const std::vector<uint8_t> file = SimFirmwareFile(model, o.firmwareVersion, "2026-12-01", kImageBytes);
  const std::string temp = o.firmwareFile + ".tmp";
  std::ofstream f(temp, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!f.flush() || (f.close(), !f) || std::rename(temp.c_str(), o.firmwareFile.c_str()) != 0) {
    std::fprintf(stderr, "sim_controller: cannot write %s\n", o.firmwareFile.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    Usage();
    return 2;
  }
  if (o.profile == "nv540enc" || o.profile == "nv540dec") {
    struct sigaction stop {};
    stop.sa_handler = OnSignal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    return RunNV540(o);
  }
  SimProfile profile;
  std::string error;
  if (!LoadSimProfile(ProfilePath(o.profile, DefaultProfileFolder()), profile, &error)) {
    std::fprintf(stderr, "sim_controller: %s\n", error.c_str());
    return 2;
  }
  if (!o.firmwareFile.empty())
    return WriteFirmware(o, profile.model);
  if (o.bootloader)
    profile.bootloader = true;
  if (o.noEcho)
    profile.echo = false;
  SimController sim(std::move(profile));
  for (const auto& [prefix, ms] : o.slow)
    sim.AddReplyDelay(prefix, ms);
  sim.SetFaults(o.faults);
  sim.SetSwitcherLoad(o.switcherLoad);
  sim.SetRefusedOutput(o.refusedOutput);
  sim.SetControlAnswer(o.controlAnswer);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: poll returns and the loop ends
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction back {};
  back.sa_handler = OnComeBack;
  sigaction(SIGUSR1, &back, nullptr);

  StateFile state{o.state, {}};
  state.Update(sim.Settings());
  // The relay interface answers "name=QX-RL300" from its own address.
  SimNV540Server relayDiscovery;
  uint32_t ownAddress = 0;
  uint16_t ownPort = 0;
  if (o.discovery && ParseTcpOption(o.tcp, ownAddress, ownPort)) {
    SimNV540Options relay;
    relay.name = sim.Settings().get("name", "RL300").asString();
    relayDiscovery.Start(ownAddress, 0, relay, "RL300");
  }
  return o.tcp.empty() ? RunPty(sim, state, o) : RunTcp(sim, state, o);
}
