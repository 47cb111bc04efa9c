// The NV540 unit's settings as its controller session and its property panel reach them: the
// frames of the session, the "SPB", "SPAET" and "SPCSID" lines, the lines to its own system id,
// and the status report rendered from the values kept.
#include "controller/simnv540.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The index is the number the "RSB" command carries: "SPB1RSB3" sets 19200.
constexpr int kBauds[] = {115200, 57600, 38400, 19200, 9600, 4800};
// Indexed by a port's "cm", and the words below by its "cfg"; modes 0 and 1 print the same word.
const char* const kModeWords[] = {"NV540", "NV540", "Varnak", "Open API", "Extension"};
const char* const kConfigWords[] = {"NONE", "IR IN", "IR OUT", "RS232", "TRG. IN", "TRG. OUT"};
// The own status's audio formats; the report drops 7 characters after the word.
const char* const kAudioWords[] = {"NONE   ", "2CH PCM", "DOLBY  ", "DTS    ", "HD AUDIO"};
constexpr const char* kDone = "DONE";

// The whole line is the pattern, with `count` numbers read.
bool Whole(const std::string& line, const char* pattern, int count, int* a, int* b = nullptr) {
  // The -1 stays if scanf never reaches %n, so a wrong ending is refused even when all numbers
  // were read. `count` must equal the conversions that store a number; a skipped one such as %*c
  // is not counted.
  int used = -1;
  const std::string withEnd = std::string(pattern) + "%n";
  const int got = b ? std::sscanf(line.c_str(), withEnd.c_str(), a, b, &used)
                    : std::sscanf(line.c_str(), withEnd.c_str(), a, &used);
  return got == count && used == static_cast<int>(line.size());
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An absent key or a value of another type reads as 0, and the const access adds no member to the
// settings.
int Int(const Json::Value& v, const char* key) {
  const Json::Value& x = v[key];
  return x.isNumeric() ? x.asInt() : 0;
}

std::string Text(const Json::Value& v, const char* key) {
  const Json::Value& x = v[key];
  return x.isString() ? x.asString() : std::string();
}

std::string Padded(const std::string& address) {
  int a = 0, b = 0, c = 0, d = 0;
  std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d);
  char out[20];
  std::snprintf(out, sizeof out, "%03d.%03d.%03d.%03d", a & 255, b & 255, c & 255, d & 255);
  return out;
}

std::string Hex(const std::string& text, char separator, int base) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char b[4];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(std::strtol(part.c_str(), nullptr, base)) & 255);
    out += b;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out;
}

// Hex bytes to "a.b.c.d" or "AA:BB:...".
std::string FromHex(const std::string& hex, bool mac) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int byte = static_cast<int>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    char b[8];
    std::snprintf(b, sizeof b, mac ? "%02X" : "%d", byte);
    if (!out.empty())
      out += mac ? ":" : ".";
    out += b;
  }
  return out;
}

std::string Port4(int port) {
  char b[12];
  // Four digits at least: 23 prints as "0023", while 50000 keeps its five.
  std::snprintf(b, sizeof b, "%04d", port);
  return b;
}

// Two characters either way, so the columns do not shift.
std::string Flag(int value) { return value ? "ON" : "OF"; }

std::string Name16(const std::string& name) {
  std::string n = name.substr(0, 16);
  return n + std::string(16 - n.size(), ' ');
}

// The serial values and "irs" start out the same on every port; only what is passed in differs.
Json::Value Port(int cm, int cfg, int osl, int tcp, int igd, int ogd) {
  Json::Value p(Json::objectValue);
  p["cm"] = cm;
  p["cfg"] = cfg;
  p["osl"] = osl;
  p["baud"] = 115200;
  p["bits"] = 8;
  p["parity"] = 0;
  p["stop"] = 0;
  p["irs"] = 1;
  p["tcp"] = tcp;
  p["igd"] = igd;
  p["ogd"] = ogd;
  return p;
}

// The own status keys of the audio lines by their command code.
const struct {
  const char* code;
  const char* key;
} kAudioCodes[] = {{"AV", "av"}, {"AB", "ab"}, {"AL", "al"}, {"AM", "am"}, {"AH", "ah"}, {"AD", "ad"}};

// The wall record's fields from offset 5 on: key and size.
const struct {
  // Order and sizes must follow the record, since TakeRecordValues finds each offset by adding
  // them up. Seven single bytes fill 5 to 11, ten pairs 12 to 31 and "srr" 32, which is the last
  // byte TakeRecord sums before the check value.
  const char* key;
  int bytes;
} kRecordKeys[] = {{"vid", 1}, {"mwh", 1}, {"mwv", 1}, {"mwp", 1}, {"swh", 1}, {"swv", 1}, {"swp", 1},
                   {"bwl", 2}, {"bhl", 2}, {"swl", 2}, {"shl", 2}, {"msl", 2}, {"msr", 2}, {"msu", 2},
                   {"msd", 2}, {"suh", 2}, {"suv", 2}, {"srr", 1}};

}  // namespace

Json::Value SimNV540::InitialSettings(const SimNV540Options& options) {
  // "mac" is not set here: while it is absent the reports use Mac(), and "SaveMC" adds it.
  Json::Value s(Json::objectValue);
  s["name"] = options.name;
  s["boot_version"] = "1.0";
  s["firmware"] = "1.0.0";
  s["mv_version"] = "2.1";
  s["release_date"] = "2026-05-01";
  s["mask"] = "255.0.0.0";
  s["gateway"] = "127.0.0.1";
  s["dhcp"] = 0;
  s["main_tcp"] = 5000;
  // Array index 0 is port 1, so commands that name a port subtract one.
  Json::Value ports(Json::arrayValue);
  ports.append(Port(1, 1, 7, 5001, 11, 12));
  ports.append(Port(4, 0, 7, 5002, 21, 22));
  ports.append(Port(3, 2, 6, 5003, 31, 32));
  s["ports"] = ports;
  Json::Value aux(Json::objectValue);
  aux["mode"] = 1;
  aux["ip"] = "10.0.0.5";
  aux["mask"] = "255.255.0.0";
  aux["gateway"] = "10.0.0.1";
  s["aux"] = aux;
  Json::Value own(Json::objectValue);
  // These are the keys that OwnStatus prints and that the panel lines and wall records overwrite.
  // A key left out would print as 0.
  const struct {
    const char* key;
    int value;
  } kOwn[] = {{"input", 1}, {"out", 1},   {"hpd", 1},   {"hcp", 1},   {"dg", 0},    {"av", 40},  {"ab", 20},
              {"al", 12},   {"am", 12},   {"ah", 12},   {"ad", 0},    {"mute", 0},  {"as", 1},   {"aud", 1},
              {"vw", 0},    {"vid", 0},   {"mwh", 1},   {"mwv", 1},   {"mwp", 1},   {"swh", 1},  {"swv", 1},
              {"swp", 1},   {"bwl", 10},  {"bhl", 12},  {"swl", 1920}, {"shl", 1080}, {"msl", 0}, {"msr", 0},
              {"msu", 0},   {"msd", 0},   {"suh", 1},   {"suv", 1},   {"srr", 0}};
  for (const auto& o : kOwn)
    own[o.key] = o.value;
  s["own"] = own;
  return s;
}

std::string SimNV540::NetworkBlock(const std::string& ip) const {
  // StatusReport holds the mutex for this and the two blocks below; none of them locks.
  const Json::Value& s = m_state->settings;
  char id[40];
  std::snprintf(id, sizeof id, "System ID = %04d\r", m_state->systemId);
  // No separator stands between the name and "System ID": the 16-character padding keeps them
  // apart.
  std::string b = "Device Name = " + Name16(Text(s, "name")) + id;
  const std::string mac = s.isMember("mac") ? Text(s, "mac") : Mac();
  // The address is the one passed in from the options, not settings["ip"], so a newly told address
  // shows only after the server has moved.
  b += "MAC Address = " + mac + "--\rHost IP Address = " + ip + "--\rNet Mask = " + Padded(Text(s, "mask")) +
       "--\rRouter IP Address = " + Padded(Text(s, "gateway")) + "--\rTCP Port = " + Port4(m_state->listenPort) +
       "\rDHCP = " +
       (Int(s, "dhcp") ? "Enable " : "Disable") + "\r";
  // Spaces after the shorter words ("Enable ", "DHCP  ") keep each field at one width.
  const Json::Value& aux = s["aux"];
  b += std::string("Video over IP Network Setting Status\rIP Mode = ") + (Int(aux, "mode") ? "Static" : "DHCP  ") +
       "--\rHost IP Address = " + Padded(Text(aux, "ip")) + "--\rNet Mask = " + Padded(Text(aux, "mask")) +
       "--\rRouter IP Address = " + Padded(Text(aux, "gateway")) + "--\r";
  return b;
}

std::string SimNV540::PortsBlock() const {
  const Json::Value& s = m_state->settings;
  char line[200];
  std::snprintf(line, sizeof line, "Control I/O Ports Status\r-- Main : TCP = %04d\r", Int(s, "main_tcp"));
  std::string b = line;
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    const Json::Value& p = s["ports"][i];
    // A command can store any number here, so values outside the word lists print the first word:
    // after "SPB1CM9" the setting is 9 and the report shows "NV540".
    const int cm = Int(p, "cm"), cfg = Int(p, "cfg");
    std::snprintf(line, sizeof line,
                  "-- I/O%u: CM=%s, CFG=%s,OSL=%d, RS=%06d-%d-%d-%d, IRS=%d\r--       TCP=%04d, IGD=%04d, OGD=%04d\r",
                  i + 1, kModeWords[cm >= 0 && cm <= 4 ? cm : 0], kConfigWords[cfg >= 0 && cfg <= 5 ? cfg : 0],
                  Int(p, "osl"), Int(p, "baud"), Int(p, "bits"), Int(p, "parity"), Int(p, "stop"), Int(p, "irs"),
                  Int(p, "tcp"), Int(p, "igd"), Int(p, "ogd"));
    b += line;
  }
  return b;
}

std::string SimNV540::OwnStatus() const {
  const Json::Value& s = m_state->settings;
  const Json::Value& o = s["own"];
  // Same source as the network block's address, so both parts of a report agree.
  const std::string ip = Padded(m_options.address.empty() ? "127.0.0.1" : m_options.address);
  const std::string mac = s.isMember("mac") ? Text(s, "mac") : Mac();
  char buf[800];
  // The line begins with ": DN=" and no row number, unlike a table row, and GID carries the system
  // id.
  if (m_options.decoder) {
    std::snprintf(buf, sizeof buf,
                  "--          Video Output Status\r"
                  ": DN=%s, MAC=%s, GID=%04d, LINK=ON\r"
                  "--       IP=%s, IN=%04d, OUT=%s, HPD=%s, HCP=%s, DG=%s\r"
                  "--       AV=%02d, AB=%02d, AL=%02d, AM=%02d, AH=%02d, AD=%02d, MUTE=%s\r"
                  "--       VW=%s, VID=%02d, MWH=%02d, MWV=%02d, MWP=%03d, SWH=%02d, SWV=%02d\r"
                  "--       SWP=%03d, BWL=%04d, BHL=%04d, SWL=%04d, SHL=%04d, MSL=%03d\r"
                  "--       MSR=%03d, MSU=%03d, MSD=%03d, SUH=%04d, SUV=%04d, SRR=%d\r",
                  Name16(Text(s, "name")).c_str(), mac.c_str(), m_state->systemId, ip.c_str(), Int(o, "input"),
                  Flag(Int(o, "out")).c_str(), Flag(Int(o, "hpd")).c_str(), Flag(Int(o, "hcp")).c_str(),
                  Flag(Int(o, "dg")).c_str(), Int(o, "av"), Int(o, "ab"), Int(o, "al"), Int(o, "am"), Int(o, "ah"),
                  Int(o, "ad"), Flag(Int(o, "mute")).c_str(), Int(o, "vw") ? "ON " : "OFF", Int(o, "vid"),
                  Int(o, "mwh"), Int(o, "mwv"), Int(o, "mwp"), Int(o, "swh"), Int(o, "swv"), Int(o, "swp"),
                  Int(o, "bwl"), Int(o, "bhl"), Int(o, "swl"), Int(o, "shl"), Int(o, "msl"), Int(o, "msr"),
                  Int(o, "msu"), Int(o, "msd"), Int(o, "suh"), Int(o, "suv"), Int(o, "srr"));
  } else {
    // An index outside the five audio words falls back to "NONE". For the source, only 2 prints
    // "EXTERNAL".
    const int aud = Int(o, "aud");
    std::snprintf(buf, sizeof buf,
                  "--          Video Input Status\r"
                  ": DN=%s, MAC=%s, GID=%04d, LINK=ON\r"
                  "--       IP=%s , VA=HDMI, HPD=%s, HCP=%s, AUD=%s\r"
                  "--       AS=%s, AV=%02d, AB=%02d, AL=%02d, AM=%02d, AH=%02d, AD=%02d, MUTE=%s\r",
                  Name16(Text(s, "name")).c_str(), mac.c_str(), m_state->systemId, ip.c_str(),
                  Flag(Int(o, "hpd")).c_str(), Flag(Int(o, "hcp")).c_str(), kAudioWords[aud >= 0 && aud <= 4 ? aud : 0],
                  Int(o, "as") == 2 ? "EXTERNAL" : "HDMI", Int(o, "av"), Int(o, "ab"), Int(o, "al"), Int(o, "am"),
                  Int(o, "ah"), Int(o, "ad"), Flag(Int(o, "mute")).c_str());
  }
  return buf;
}

std::string SimNV540::AnswerFrame(const std::string& body) {
  Json::Value& s = m_state->settings;
  // The answer follows the echo in brackets of its own: on a decoder "(ReadUN)" returns
  // "(ReadUN)(QX-NV540DEC)". An unknown name gets the echo alone.
  std::string out = "(" + body + ")";  // the unit echoes every frame
  const size_t open = body.find('<');
  // Without a "<" the position is npos and substr returns the whole body. The arguments count only
  // if ">" is the last character; back() is reached only when "<" was found, so never on an empty
  // body.
  const std::string name = body.substr(0, open);
  const std::string args =
      open == std::string::npos || body.back() != '>' ? std::string() : body.substr(open + 1, body.size() - open - 2);
  auto answer = [&out](const std::string& text) { out += "(" + text + ")"; };
  if (name == "OpenIP" || name == "OpenUB" || name == "OpenRS") {
    answer("WENDALUSK");
  } else if (name == "ReadDN") {
    answer(Text(s, "name"));
  } else if (name == "ReadUN") {
    answer(Model());
  } else if (name == "ReadBV" || name == "ReadAV" || name == "ReadMV" || name == "ReadRD") {
    answer(Text(s, name == "ReadBV"   ? "boot_version"
                   : name == "ReadAV" ? "firmware"
                   : name == "ReadMV" ? "mv_version"
                                      : "release_date"));
  } else if (name == "ReadMC") {
    // A MAC saved earlier wins over the one from the options.
    answer(Hex(s.isMember("mac") ? Text(s, "mac") : Mac(), ':', 16));
  } else if (name == "ReadIP") {
    answer(Hex(m_options.address.empty() ? "127.0.0.1" : m_options.address, '.', 10));
  } else if (name == "ReadSM" || name == "ReadDG") {
    answer(Hex(Text(s, name == "ReadSM" ? "mask" : "gateway"), '.', 10));
  } else if (name == "SaveUN") {
    std::string n = args;
    // Trailing blanks are not stored; the reports pad the name to 16 again.
    while (!n.empty() && n.back() == ' ')
      n.pop_back();
    s["name"] = n;
    answer(kDone);
  } else if (name == "SaveAP") {
    int port = 0, value = 0;
    // Both numbers are needed and the port must be 0 to 3, otherwise nothing changes and only the
    // echo goes back. "SaveAP<2,5010>" sets the port at index 1.
    if (std::sscanf(args.c_str(), "%d,%d", &port, &value) == 2 && port >= 0 && port <= 3) {
      if (port == 0)
        s["main_tcp"] = value;
      else
        s["ports"][static_cast<Json::ArrayIndex>(port - 1)]["tcp"] = value;
      answer(kDone);
    }
  } else if (name == "SaveMC" || name == "SaveSM" || name == "SaveDG") {
    s[name == "SaveMC" ? "mac" : name == "SaveSM" ? "mask" : "gateway"] = FromHex(args, name == "SaveMC");
    answer(kDone);
  } else if (name == "SaveND") {
    s["dhcp"] = std::atoi(args.c_str()) != 0 ? 1 : 0;
    answer(kDone);
  } else if (name == "SaveIP") {
    answer(kDone);  // its address comes in "SPCETIPA"
  } else if (name == "SavePT") {
    // Two bytes, low first.
    const long low = std::strtol(args.substr(0, 2).c_str(), nullptr, 16);
    const long high = args.size() >= 4 ? std::strtol(args.substr(2, 2).c_str(), nullptr, 16) : 0;
    // "8813" gives 0x88 + (0x13 << 8) = 136 + 4864 = 5000. The port is only remembered; listening
    // changes after a network is applied and the link closes.
    m_state->toldPort = static_cast<int>(low | (high << 8));
    s["tcp_port"] = m_state->toldPort;
    answer(kDone);
  }
  return out;
}

bool SimNV540::TakeSettingsLine(const std::string& line, std::string& answer) {
  Json::Value& s = m_state->settings;
  Json::Value& own = s["own"];
  // There are two kinds of answer: session lines come back wrapped in this tag, lines to the
  // unit's own id get the prompt.
  const std::string tagged = "<user>" + line + "</user>";
  const std::string prompt = std::string("\r\n") + kPrompt;
  int a = 0, b = 0;
  char key[16] = {};

  // --- the session's tagged lines
  if (Whole(line, "SPCSID%d", 1, &a)) {
    // Takes effect at once: later lines and records are compared with the new id.
    m_state->systemId = a;
    answer = tagged;
    return true;
  }
  int used = -1;
  // %1d takes a single digit as the port, and %15[A-Z] leaves room for the terminator in key[16].
  // "SPB2TCP5010" reads as 2, "TCP" and 5010, and sets "tcp" of the port at index 1.
  if (std::sscanf(line.c_str(), "SPB%1d%15[A-Z]%d%n", &a, key, &b, &used) == 3 &&
      used == static_cast<int>(line.size()) && a >= 1 && a <= 3) {
    static const struct {
      const char* code;
      const char* key;
    } kForms[] = {{"CM", "cm"},   {"PC", "cfg"},  {"OSL", "osl"}, {"TCP", "tcp"},   {"OGD", "ogd"}, {"IGD", "igd"},
                  {"RSB", "baud"}, {"RSL", "bits"}, {"RSP", "parity"}, {"RSS", "stop"}, {"IRS", "irs"}};
    for (const auto& f : kForms) {
      if (std::strcmp(key, f.code) != 0)
        continue;
      // Only this code carries a table index; the others store their number as it came.
      if (std::strcmp(f.code, "RSB") == 0) {
        if (b < 0 || b >= 6)
          return false;
        b = kBauds[b];
      }
      s["ports"][static_cast<Json::ArrayIndex>(a - 1)][f.key] = b;
      answer = tagged;
      return true;
    }
    // The shape fits but the code is unknown, so the caller offers the line to the other parsers.
    return false;
  }
  if (Whole(line, "SPAETMOD%d", 1, &a)) {
    s["aux"]["mode"] = a == 2 ? 1 : 0;  // "2" static
    answer = tagged;
    return true;
  }
  for (const auto& [prefix, field] : {std::pair{"SPAETIPA", "ip"}, std::pair{"SPAETIPM", "mask"},
                                      std::pair{"SPAETIPR", "gateway"}}) {
    if (StartsWith(line, prefix) && line.size() > std::strlen(prefix)) {
      // Kept as text without a check; Padded puts it in shape when the report is built.
      s["aux"][field] = line.substr(std::strlen(prefix));
      answer = tagged;
      return true;
    }
  }
  if (StartsWith(line, "SPCETIPA") && line.size() > 8) {
    int a4[4] = {};
    if (std::sscanf(line.c_str() + 8, "%d.%d.%d.%d", &a4[0], &a4[1], &a4[2], &a4[3]) != 4)
      return false;
    char plain[20];
    // Rewritten without leading zeros, because MoveAfterRestart gives this text to inet_pton,
    // which can refuse "005" as a part.
    std::snprintf(plain, sizeof plain, "%d.%d.%d.%d", a4[0] & 255, a4[1] & 255, a4[2] & 255, a4[3] & 255);
    m_state->toldAddress = plain;
    s["ip"] = plain;
    answer = tagged;
    return true;
  }
  // All three are answered alike, but "SPCRST" does not ask for a move; it leaves a request made
  // earlier standing.
  for (const char* bare : {"SPAETIPB", "SPCETIPB", "SPCRST"}) {
    if (line == bare) {
      // Either network applied: the unit restarts it, where it was told to listen.
      m_state->netRestart = m_state->netRestart || line != "SPCRST";
      answer = tagged;
      return true;
    }
  }

  // --- lines to the unit's own system id: its own status
  const int self = m_state->systemId;
  // True only if the whole line fits and its number is this unit's id. Lines for other ids fall
  // through to TakeSwitcherLine, which files them under their own number.
  auto mine = [&](const char* pattern, int count) {
    return Whole(line, pattern, count, &a, count == 2 ? &b : nullptr) && a == self;
  };
  const bool unitPrefix = StartsWith(line, "SPD") || StartsWith(line, "SPE");
  if (unitPrefix && line.size() == 11) {
    const std::string code = line.substr(7, 2);
    for (const auto& c : kAudioCodes) {
      // The letters are cut out so that two numbers remain: "SPE0012AV40" becomes "SPE001240",
      // from which %4d takes 12 and %2d takes 40. %*c skips the "E" or "D".
      if (code == c.code && Whole(line.substr(0, 7) + line.substr(9), "SP%*c%4d%2d", 2, &a, &b) && a == self) {
        own[c.key] = b;
        answer = prompt;
        return true;
      }
    }
  }
  // The two-digit mute lines: the length tells "AD" off from the delay.
  if (unitPrefix && line.size() == 7 && (mine("SPD%2dAE", 1) || mine("SPE%2dAE", 1))) {
    own["mute"] = 1;
    answer = prompt;
    return true;
  }
  if (unitPrefix && line.size() == 7 && (mine("SPD%2dAD", 1) || mine("SPE%2dAD", 1))) {
    own["mute"] = 0;
    answer = prompt;
    return true;
  }
  if (line.size() <= 8 && (mine("SPO%2dON", 1) || mine("SPO%2dOFF", 1))) {
    // The last two characters decide: "ON" against the "FF" of "OFF".
    own["out"] = line.substr(line.size() - 2) == "ON" ? 1 : 0;
    answer = prompt;
    return true;
  }
  // A space in a scanf pattern matches any amount of white space, none included.
  if (mine("SPO%4dDBG ON", 1) || mine("SPO%4dDBG OFF", 1)) {
    own["dg"] = line.substr(line.size() - 2) == "ON" ? 1 : 0;
    answer = prompt;
    return true;
  }
  if (mine("SPE%4dAS%d", 2)) {
    own["as"] = b;
    answer = prompt;
    return true;
  }
  // Deliberately not returned as taken: TakeSwitcherLine must still see this line and the next to
  // record the route or the wall exit and to send the prompt.
  if (mine("SPO%4dSI%d", 2))
    own["input"] = b;  // the switcher's route is kept as well
  if (mine("SPO%4dVWD", 1))
    own["vw"] = 0;
  return false;
}

// Called with the mutex held and only for a record whose check value was right.
void SimNV540::TakeRecordValues(const std::array<uint8_t, SimNV540State::kRecordBytes>& r) {
  const int sysid = r[3] | (r[4] << 8);
  // Every record's placement under its system id; the unit's own also in its status.
  Json::Value& unit = m_state->units[std::to_string(sysid)];
  // Null for another unit's record, which then changes only the entry under its number.
  Json::Value* own = sysid == m_state->systemId ? &m_state->settings["own"] : nullptr;
  // Starts after "SVW" and the two id bytes and moves on by each field's size: "bwl" is read from
  // 12 and 13, "srr" from 32.
  size_t at = 5;
  for (const auto& k : kRecordKeys) {
    const int value = k.bytes == 2 ? r[at] | (r[at + 1] << 8) : r[at];
    unit[k.key] = value;
    if (own)
      (*own)[k.key] = value;
    at += static_cast<size_t>(k.bytes);
  }
  // The record has no on/off field of its own; accepting it is what puts the unit in the wall,
  // until a "VWD" line sets this back to 0.
  if (own)
    (*own)["vw"] = 1;
}
