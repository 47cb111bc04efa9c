/*
 * Plays the controller's end of the link: bytes go in through Feed or FeedTimed and the device's
 * replies come out. OnByte sorts them into frames in parentheses, handled by OnFrame and
 * AnswerFrame, and lines ended by CR or LF, handled by OnLine and AnswerDirect. While a firmware
 * transfer is active the bootloader takes each byte instead. Reads and writes share the JSON
 * settings in m_values, so a saved value shows in later reads and in the status report rendered
 * from them. Parser state lasts between calls, so a command may arrive in pieces.
 */
#include "controller/simcontroller.h"

#include "core/jsonfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The device's answers to the open command, by the mode it runs in.
constexpr const char* kApplicationWord = "WENDALUSK";
constexpr const char* kBootloaderWord = "TAMBORIX";
constexpr const char* kOpenNames[] = {"OpenUB", "OpenIP", "OpenRS"};

// Acknowledgement words: "DONE" for saves, jumps and apply, "OKAY" for the firmware
// commands, "Done" for the clock.
constexpr const char* kDone = "DONE";
constexpr const char* kOkay = "OKAY";
constexpr const char* kClockDone = "Done";

// Both sequence lines are compared whole in OnLine; they switch m_sequence and get no reply, not
// even the prompt.
constexpr const char* kSequenceOn = "SEQNFFFFFFFFFFFF";
constexpr const char* kSequenceOff = "SEQFFFFFFFFFFFFF";
constexpr const char* kPreviewText = "ASPEED preview image is being generated at: ";

// How a setting travels in a frame.
enum class Form { Text, Name, MacHex, IpHex, PortHex, Number };

// One table row: the command, the settings key it works on and the form of the value in the frame.
// A read and a write of the same setting must name the same key and form, or a saved value would
// not come back as it was sent.
struct Setting {
  const char* command;
  const char* key;
  Form form;
};

// Reads without a parameter, answered from the settings.
constexpr Setting kReads[] = {
    {"ReadUN", "name", Form::Name},          {"ReadBV", "boot_version", Form::Text},
    {"ReadAV", "firmware", Form::Text},      {"ReadMV", "mv_version", Form::Text},
    {"ReadRD", "release_date", Form::Text},  {"ReadMC", "mac", Form::MacHex},
    {"ReadIP", "ip", Form::IpHex},           {"ReadSM", "mask", Form::IpHex},
    {"ReadDG", "gateway", Form::IpHex},      {"ReadPT", "tcp_port", Form::PortHex},
    {"ReadFP", "fp", Form::Text},            {"ReadRC", "rc", Form::Number},
    {"ReadR1", "r1", Form::Number},          {"ReadR2", "r2", Form::Number},
    {"ReadR3", "r3", Form::Number},          {"ReadR4", "r4", Form::Number},
    {"ReadR5", "r5", Form::Number},          {"ReadIC", "ic", Form::Number},
    {"ReadSSS", "sss", Form::Number},        {"ReadIOS", "ios", Form::Number},
    {"ReadL1", "l1", Form::Number},          {"ReadL2", "l2", Form::Number},
    {"ReadIS", "is", Form::Number},          {"ReadND", "dhcp", Form::Number},
    {"ReadDC", "dc", Form::Number},          {"ReadSA", "system_id", Form::Number},
    {"ReadNI", "exp_inputs", Form::Number},  {"ReadNO", "exp_outputs", Form::Number},
    {"ReadEX", "exp_mode", Form::Number},
};

// Writes of one value: "<value>".
constexpr Setting kWrites[] = {
    {"SaveUN", "name", Form::Name},         {"SaveMC", "mac", Form::MacHex},
    {"SaveIP", "ip", Form::IpHex},          {"SaveSM", "mask", Form::IpHex},
    {"SaveDG", "gateway", Form::IpHex},     {"SavePT", "tcp_port", Form::PortHex},
    {"SaveND", "dhcp", Form::Number},       {"SaveDC", "dc", Form::Number},
    {"SaveSA", "system_id", Form::Number},  {"SaveNI", "exp_inputs", Form::Number},
    {"SaveNO", "exp_outputs", Form::Number}, {"SaveEX", "exp_mode", Form::Number},
};

// Per-port reads "[p]" and "<p>", answered from ports[p].
constexpr Setting kIndexReads[] = {
    {"ReadIRO", "ir_tx", Form::Number}, {"ReadTRO", "trigger_tx", Form::Number},
    {"ReadRSO", "rs_tx", Form::Number}, {"ReadASV", "asv", Form::Number},
    {"ReadASA", "asa", Form::Number},   {"ReadTSM", "tsm", Form::Number},
    {"ReadSSM", "io_type", Form::Number},
};
// ReadPM reads the same io_type key as ReadSSM; here the port number comes as the argument instead
// of the index.
constexpr Setting kArgReads[] = {{"ReadPM", "io_type", Form::Number}, {"ReadAP", "tcp_port", Form::Number}};

// Commands the device acknowledges without a value to keep.
constexpr const char* kBareSaves[] = {"SaveRC", "SaveR1", "SaveR2", "SaveR3", "SaveR4",
                                      "SaveR5", "AppMRP", "SaveIC", "AppNET"};
constexpr const char* kIndexSaves[] = {"SaveIRO", "SaveTRO", "SaveASV", "SaveASA", "SaveTSM", "SaveSSM"};

// Direct commands answered with a tagged acknowledgement rather than the prompt.
constexpr const char* kTaggedAcks[] = {"SPCETIPA", "SPCETIPB", "SPAETMOD", "SPAETIPA", "SPAETIPM", "SPAETIPR",
                                       "SPAETIPB", "SPCRST",   "SPCSID",   "SPCNI",    "SPCNO",    "SPCEX",
                                       "SPB"};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An empty string is refused, so callers can pass the result straight to std::stoi, which throws
// when it finds no number.
bool IsDigits(const std::string& s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// At most nine digits are taken, so the largest value, 999999999, fits an int and std::stoi cannot
// overflow. A lone "-" fails because no digits are left. On failure `out` keeps its old value.
bool ParseInt(const std::string& s, int& out) {
  const bool negative = !s.empty() && s[0] == '-';
  const std::string digits = negative ? s.substr(1) : s;
  if (!IsDigits(digits) || digits.size() > 9)
    return false;
  out = std::stoi(digits) * (negative ? -1 : 1);
  return true;
}

// Needs exactly two characters per byte, with no separators. On failure `bytes` may hold the pairs
// read so far, so use it only after true.
bool ParseHexBytes(const std::string& s, size_t count, std::vector<int>& bytes) {
  if (s.size() != count * 2)
    return false;
  bytes.clear();
  for (size_t i = 0; i < count; ++i) {
    const std::string pair = s.substr(i * 2, 2);
    // Both characters are checked first because std::stoi would accept a pair such as " 5" or "5G"
    // and quietly return 5.
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return false;
    bytes.push_back(std::stoi(pair, nullptr, 16));
  }
  return true;
}

// Splits "a.b.c.d" or "a:b:..." into exactly `count` numbers of the given base, each 0..255.
bool SplitNumbers(const std::string& s, char sep, int base, size_t count, std::vector<int>& out) {
  out.clear();
  size_t start = 0;
  while (true) {
    const size_t end = s.find(sep, start);
    const std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty part is refused, so a doubled or trailing separator fails the whole text. Three
    // characters at most keep std::stoi well within range.
    if (part.empty() || part.size() > 3)
      return false;
    for (char c : part)
      if (base == 10 ? !std::isdigit(static_cast<unsigned char>(c)) : !std::isxdigit(static_cast<unsigned char>(c)))
        return false;
    const int v = std::stoi(part, nullptr, base);
    // The length check alone would let through 300 in decimal or 1FF (511) in hexadecimal.
    if (v > 255)
      return false;
    out.push_back(v);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out.size() == count;
}

// Keeps empty parts: "1,,2" gives three parts and an empty string gives one empty part.
// AnswerFrame relies on this, since ParseInt then refuses the empty part and the whole command
// with it.
std::vector<std::string> SplitArgs(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = s.find(',', start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      return parts;
    start = end + 1;
  }
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

// Settings may hold a number as a boolean, a number or a text. Doubles lose their fraction, the
// text "12" gives 12, and text that is no number counts as 0, as do null, arrays and objects.
int NumberOf(const Json::Value& v) {
  if (v.isBool())
    return v.asBool() ? 1 : 0;
  if (v.isIntegral() || v.isDouble())
    return static_cast<int>(v.asDouble());
  if (v.isString()) {
    int n = 0;
    return ParseInt(v.asString(), n) ? n : 0;
  }
  return 0;
}

// A setting as the device writes it into a frame; false when the value cannot be given.
bool Encode(const Json::Value& v, Form form, int nameWidth, std::string& out) {
  char buf[64];
  std::vector<int> n;
  switch (form) {
    case Form::Text:
      if (!v.isString())
        return false;
      out = v.asString();
      return true;
    case Form::Name:
      if (!v.isString())
        return false;
      out = v.asString();
      // Short names are padded with spaces to the profile's width; longer ones go out uncut.
      // Decode strips the padding again.
      if (out.size() < static_cast<size_t>(nameWidth))
        out.append(static_cast<size_t>(nameWidth) - out.size(), ' ');
      return true;
    case Form::MacHex:
      // The text must split into exactly six numbers, otherwise the read goes unanswered; the
      // indexes n[0] to n[5] below depend on it.
      if (!v.isString() || !SplitNumbers(v.asString(), ':', 16, 6, n))
        return false;
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X%02X%02X", n[0], n[1], n[2], n[3], n[4], n[5]);
      out = buf;
      return true;
    case Form::IpHex:
      if (!v.isString() || !SplitNumbers(v.asString(), '.', 10, 4, n))
        return false;
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", n[0], n[1], n[2], n[3]);
      out = buf;
      return true;
    case Form::PortHex: {
      if (v.isNull())
        return false;
      // The port is cut to 16 bits and sent low byte first: 5000 is 0x1388, so it leaves as
      // "8813".
      const int port = NumberOf(v) & 0xFFFF;
      std::snprintf(buf, sizeof buf, "%02X%02X", port % 256, port / 256);
      out = buf;
      return true;
    }
    case Form::Number:
      // A missing value is refused here, because NumberOf would turn it into 0 and the device
      // would seem to have a setting it lacks.
      if (v.isNull() || v.isArray() || v.isObject())
        return false;
      out = std::to_string(NumberOf(v));
      return true;
  }
  return false;
}

// A value from a frame as the device keeps it; false when malformed.
bool Decode(const std::string& text, Form form, Json::Value& out) {
  char buf[64];
  std::vector<int> b;
  int number = 0;
  switch (form) {
    case Form::Text:
      out = text;
      return true;
    case Form::Name:
      // Trailing spaces are taken as padding, so a name that really ends in spaces loses them.
      out = TrimRight(text);
      return true;
    case Form::MacHex:
      if (!ParseHexBytes(text, 6, b))
        return false;
      std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
      out = buf;
      return true;
    case Form::IpHex:
      if (!ParseHexBytes(text, 4, b))
        return false;
      std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
      out = buf;
      return true;
    case Form::PortHex:
      if (!ParseHexBytes(text, 2, b))
        return false;
      // The reverse of Encode: "8813" gives 136 + 256 * 19 = 5000.
      out = b[0] + 256 * b[1];  // low byte first
      return true;
    case Form::Number:
      if (!ParseInt(text, number))
        return false;
      out = number;
      return true;
  }
  return false;
}

// "SPO" + two digits + suffix: the number, or -1 when the line has another shape.
int NumberBetween(const std::string& line, const char* prefix, size_t digits, const char* suffix) {
  // The length must match exactly, so "SPO07ON" with prefix "SPO", two digits and suffix "ON"
  // gives 7, while a longer line gives -1. The length test also has to come before the compare,
  // whose start position must lie within the line. "00" gives 0, so callers test for >= 1 where
  // zero is no valid number.
  const size_t p = std::strlen(prefix);
  if (!StartsWith(line, prefix) || line.size() != p + digits + std::strlen(suffix) ||
      line.compare(p + digits, std::string::npos, suffix) != 0)
    return -1;
  const std::string num = line.substr(p, digits);
  return IsDigits(num) ? std::stoi(num) : -1;
}

}  // namespace

// The Vel8x8R's bootloader answers each chunk with a checksum instead of echoing it.
static bool UsesChecksum(const SimProfile& p) { return p.model == "QX-Vel8x8R"; }

// The profile is moved into m_profile, and the other members read it from there, not from the
// emptied parameter. Members are initialised in the order of their declaration, so m_profile must
// be declared ahead of them.
SimController::SimController(SimProfile profile)
    : m_profile(std::move(profile)),
      m_loader(UsesChecksum(m_profile), {}),
      m_values(m_profile.settings),
      m_bootloader(m_profile.bootloader) {}

// The loader holds its own copy of the faults, so it is built anew; a transfer under way and the
// last image are lost. m_faults stays here as well because silentDownFW is decided in AnswerFrame.
void SimController::SetFaults(SimFaults faults) {
  m_faults = faults;
  m_loader = SimBootloader(UsesChecksum(m_profile), faults);
}

// Forgets a half-received command and a date still waiting for its time, so nothing from before
// the reset joins what follows. The settings, the bootloader mode and the loader's transfer are
// left as they are.
void SimController::ResetLink() {
  m_inFrame = false;
  m_skipping = false;
  m_inArgs = false;
  m_buffer.clear();
  m_pendingDate.clear();
}

std::string SimController::Feed(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Asked again for each byte, because a DownFW frame can arm the loader in the middle of
    // `bytes`, and what follows the frame then belongs to the transfer.
    if (m_loader.Active())
      m_loader.OnByte(c, out);
    else
      OnByte(c, out);
  }
  return out;
}

std::vector<SimController::Answer> SimController::FeedTimed(std::string_view bytes) {
  std::vector<Answer> answers;
  for (char c : bytes) {
    std::string out;
    // The delay belongs to the command that this byte completes. OnFrame and OnLine set it; loader
    // replies leave it at 0.
    m_lastDelay = 0;
    if (m_loader.Active())
      m_loader.OnByte(c, out);
    else
      OnByte(c, out);
    // Output from one byte forms one answer, so a frame's echo and its reply word stay together
    // under the same delay.
    if (!out.empty())
      answers.push_back({std::move(out), m_lastDelay});
  }
  return answers;
}

void SimController::AddReplyDelay(const std::string& prefix, int ms) { m_delays.emplace_back(prefix, ms); }

// The first matching prefix in the order of adding wins, so a delay for "ReadUN" must be added
// before one for "Read". Frames are matched without their opening parenthesis.
int SimController::DelayOf(const std::string& command) const {
  for (const auto& [prefix, ms] : m_delays)
    if (StartsWith(command, prefix.c_str()))
      return ms;
  return 0;
}

void SimController::OnByte(char c, std::string& out) {
  if (m_inFrame) {
    // An overlong frame is dropped without echo or answer, and its remaining bytes are swallowed
    // up to the next closing parenthesis.
    if (m_skipping) {
      if (c == ')') {
        m_inFrame = false;
        m_skipping = false;
      }
      return;
    }
    // Between "<" and ">" parentheses are plain data, so a name such as "Room (2)" in SaveUN does
    // not end or restart the frame.
    if (c == '<')
      m_inArgs = true;
    else if (c == '>')
      m_inArgs = false;
    if (c == ')' && !m_inArgs) {
      std::string body;
      // The buffer is emptied by the swap before the frame is handled, so the next command starts
      // clean whatever the handler does.
      body.swap(m_buffer);
      m_inFrame = false;
      OnFrame(body, out);
      return;
    }
    if (c == '(' && !m_inArgs) {  // a frame always starts again at "("
      m_buffer.clear();
      return;
    }
    m_buffer += c;
    if (m_buffer.size() > kMaxCommand) {
      m_buffer.clear();
      m_skipping = true;
    }
    return;
  }
  if (c == '\r' || c == '\n') {
    std::string line;
    line.swap(m_buffer);
    const bool skipped = m_skipping;
    m_skipping = false;
    // Empty lines are passed over, so CR followed by LF ends one command, not two. The end of an
    // overlong line just stops the skipping.
    if (!skipped && !line.empty())
      OnLine(line, out);
    return;
  }
  if (c == '(') {  // no direct command holds one: a frame starts, whatever came before
    m_buffer.clear();
    m_skipping = false;
    m_inFrame = true;
    m_inArgs = false;
    return;
  }
  if (m_skipping)
    return;
  m_buffer += c;
  if (m_buffer.size() > kMaxCommand) {
    m_buffer.clear();
    m_skipping = true;
  }
}

void SimController::OnFrame(const std::string& body, std::string& out) {
  m_lastDelay = DelayOf(body);
  // The echo goes out before the frame is parsed, so a frame that is malformed or refused still
  // gets its echo, but no second frame after it.
  if (m_profile.echo)
    out += '(' + body + ')';  // the device echoes every frame as it came

  size_t i = 0;
  while (i < body.size() && std::isalnum(static_cast<unsigned char>(body[i])))
    ++i;
  // The body splits into a name, an optional "[index]" and an optional "<args>", in that order:
  // "SaveRSO[3]<1>" gives SaveRSO, 3 and "1".
  const std::string name = body.substr(0, i);
  int index = 0;
  bool hasIndex = false;
  std::string args;
  bool hasArgs = false;
  if (i < body.size() && body[i] == '[') {
    const size_t close = body.find(']', i);
    // The index must be a whole number, possibly negative; Port refuses negative ones later.
    if (close == std::string::npos || !ParseInt(body.substr(i + 1, close - i - 1), index))
      return;
    hasIndex = true;
    i = close + 1;
  }
  if (i < body.size() && body[i] == '<') {
    if (body.back() != '>')
      return;
    args = body.substr(i + 1, body.size() - i - 2);
    hasArgs = true;
    i = body.size();
  }
  // Anything left over after the name, index and arguments makes the frame invalid.
  if (i != body.size() || name.empty())
    return;

  for (const char* open : kOpenNames) {
    // The open commands count only in their bare form; the word in the reply tells which mode the
    // device is in.
    if (name == open && !hasIndex && !hasArgs) {
      out += std::string("(") + (m_bootloader ? kBootloaderWord : kApplicationWord) + ")";
      return;
    }
  }
  std::string answer;
  if (AnswerFrame(name, index, hasIndex, args, hasArgs, answer))
    out += '(' + answer + ')';
}

// Finds the settings of port p, or null when p is outside 0 to kMaxPort or the entry is no object.
// With `create` the list and the entry are made when absent, which is how writes add a port; reads
// pass false so that asking about a port does not create it.
Json::Value* SimController::Port(int p, bool create) {
  if (p < 0 || p > kMaxPort)
    return nullptr;
  Json::Value& ports = m_values["ports"];
  if (!ports.isArray()) {
    if (!create || !ports.isNull())
      return nullptr;
    ports = Json::Value(Json::arrayValue);
  }
  if (static_cast<int>(ports.size()) <= p) {
    if (!create)
      return nullptr;
    // Growing the list leaves null entries below p. They stay null until written, and reads treat
    // them as missing ports.
    ports.resize(static_cast<Json::ArrayIndex>(p + 1));
  }
  Json::Value& entry = ports[static_cast<Json::ArrayIndex>(p)];
  if (entry.isNull() && create)
    entry = Json::Value(Json::objectValue);
  return entry.isObject() ? &entry : nullptr;
}

// Returns true with the reply word in `answer`, or false when the device gives none and OnFrame
// adds nothing to the echo. The form of the frame decides which tables are searched: bare name,
// index, or arguments alone.
bool SimController::AnswerFrame(const std::string& name, int index, bool hasIndex, const std::string& args,
                                bool hasArgs, std::string& answer) {
  const int width = m_profile.nameWidth;
  if (!hasIndex && !hasArgs) {
    if (name == "ReadDN") {
      answer = m_profile.identity;
      return !answer.empty();
    }
    for (const Setting& s : kReads)
      if (name == s.command)
        return m_values.isMember(s.key) && Encode(m_values[s.key], s.form, width, answer);
    for (const char* save : kBareSaves) {
      if (name == save) {
        // AppNET raises m_netRestart, and the other saves in this table leave the flag as it was.
        m_netRestart = m_netRestart || name == "AppNET";
        answer = kDone;
        return true;
      }
    }
    if (name == "JumpAP" || name == "JumpBP") {
      // The mode changes at once, so the next open command is answered with the other word.
      // m_linkRestart records that the jump took place.
      m_bootloader = name == "JumpBP";
      m_linkRestart = true;
      answer = kDone;
      return true;
    }
    if (name == "DownFW") {
      // With this fault the frame is echoed but not acknowledged, and the loader stays unarmed.
      if (m_bootloader && m_faults.silentDownFW)
        return false;
      // In application mode DownFW is acknowledged too, but the loader is not armed, so the bytes
      // after it are parsed as ordinary commands.
      if (m_bootloader)
        m_loader.Arm();
      answer = kOkay;
      return true;
    }
    return false;
  }

  if (hasIndex) {
    if (!hasArgs) {
      for (const Setting& s : kIndexReads) {
        if (name == s.command) {
          const Json::Value* port = Port(index, false);
          return port && port->isMember(s.key) && Encode((*port)[s.key], s.form, width, answer);
        }
      }
      for (const char* save : kIndexSaves) {
        // These saves keep nothing, but the port must already exist to be acknowledged.
        if (name == save && Port(index, false)) {
          answer = kDone;
          return true;
        }
      }
      return false;
    }
    int value = 0;
    Json::Value* port = nullptr;
    // The value is parsed before Port is asked to create, so a malformed argument leaves no new
    // port behind.
    if (name != "SaveRSO" || !ParseInt(args, value) || !(port = Port(index, true)))
      return false;
    (*port)["rs_tx"] = value;
    answer = kDone;
    return true;
  }

  // "<...>" only.
  for (const Setting& s : kWrites) {
    // This table comes before the arguments are split at commas, so a name containing a comma is
    // kept whole.
    if (name == s.command) {
      Json::Value v;
      if (!Decode(args, s.form, v))
        return false;
      m_values[s.key] = v;
      answer = kDone;
      return true;
    }
  }
  // The version and date are kept as raw text, again ahead of the number parsing below, and are
  // acknowledged with the firmware word.
  if (name == "SaveAV" || name == "SaveRD") {
    m_values[name == "SaveAV" ? "firmware" : "release_date"] = args;
    answer = kOkay;
    return true;
  }

  std::vector<int> n;
  // From here on the arguments must be whole numbers; one bad part refuses the command. SplitArgs
  // gives at least one part, so n[0] exists for the lambdas below.
  for (const std::string& part : SplitArgs(args)) {
    int v = 0;
    if (!ParseInt(part, v))
      return false;
    n.push_back(v);
  }
  auto portValue = [&](const char* key) {
    const Json::Value* port = Port(n[0], false);
    return port && port->isMember(key) && Encode((*port)[key], Form::Number, width, answer);
  };
  // Stores n[1], n[2] and so on under the given keys, in order, for port n[0]. The caller must
  // have checked that n holds one number more than there are keys.
  auto keep = [&](std::initializer_list<const char*> keys) {
    Json::Value* port = Port(n[0], true);
    if (!port)
      return false;
    size_t i = 1;
    for (const char* key : keys)
      (*port)[key] = n[i++];
    answer = kDone;
    return true;
  };
  for (const Setting& s : kArgReads)
    if (name == s.command && n.size() == 1)
      return portValue(s.key);
  // The second number picks the group: 1 reads group_a and 0 reads group_b, as in SaveGN.
  if (name == "ReadGN" && n.size() == 2 && (n[1] == 0 || n[1] == 1))
    return portValue(n[1] == 1 ? "group_a" : "group_b");
  if (name == "ReadRS" && n.size() == 1) {
    const Json::Value* port = Port(n[0], false);
    if (!port)
      return false;
    std::string text;
    // The four serial settings go out in the order SaveRS takes them, for example "9600,8,0,1". If
    // one is missing, the read gets no answer.
    for (const char* key : {"baud_rate", "data_bits", "parity", "stop_bits"}) {
      if (!port->isMember(key))
        return false;
      text += (text.empty() ? "" : ",") + std::to_string(NumberOf((*port)[key]));
    }
    answer = text;
    return true;
  }
  if (name == "ReadPC" && n.size() == 1 && n[0] == 3)
    return m_values.isMember("pc") && Encode(m_values["pc"], Form::Number, width, answer);
  if (name == "SavePC" && n.size() == 2 && n[0] == 3) {
    m_values["pc"] = n[1];
    answer = kDone;
    return true;
  }
  if (name == "SavePM" && n.size() == 2)
    return keep({"io_type"});
  if (name == "SaveAP" && n.size() == 2)
    return keep({"tcp_port"});
  if (name == "SaveGN" && n.size() == 3 && (n[1] == 0 || n[1] == 1)) {
    Json::Value* port = Port(n[0], true);
    if (!port)
      return false;
    (*port)[n[1] == 1 ? "group_a" : "group_b"] = n[2];
    answer = kDone;
    return true;
  }
  if (name == "SaveRS" && n.size() == 5)
    return keep({"baud_rate", "data_bits", "parity", "stop_bits"});
  return false;
}

void SimController::OnLine(const std::string& line, std::string& out) {
  m_lastDelay = DelayOf(line);
  if (line == kSequenceOn || line == kSequenceOff) {
    // The line must match one of the two words exactly; the switch is kept without a reply.
    m_sequence = line == kSequenceOn;
    return;
  }
  if (line == "STA") {
    // In bootloader mode the status request gets no reply, not even the prompt.
    if (!m_bootloader)
      out += StatusReport() + m_profile.prompt;
    return;
  }
  if (line == "GETRTC") {
    out += Clock();
    return;
  }
  std::string answer;
  // With a switcher profile the load handler sees the line before the clock and direct commands
  // do. When it takes one, the whole switcher state is written back to the settings for the status
  // report.
  if (m_profile.switcherLoad && m_switcherLoad.TakeLine(line, m_switcher, answer)) {
    m_values["switcher"] = m_switcher.ToJson();
    out += answer;
    return;
  }
  if (StartsWith(line, "SETDATE[") && line.back() == ']') {
    // The date is only held here, without a reply; the clock changes when the time arrives.
    m_pendingDate = line.substr(8, line.size() - 9);
    return;
  }
  if (StartsWith(line, "SETTIME[") && line.back() == ']') {
    // A time without a date before it is ignored. Clearing the date afterwards means that each
    // SETTIME needs its own SETDATE.
    if (m_pendingDate.empty())
      return;
    m_values["clock"] = "[" + m_pendingDate + "][" + line.substr(8, line.size() - 9) + "]";
    m_pendingDate.clear();
    out += std::string("(") + kClockDone + ")";
    return;
  }
  AnswerDirect(line, out);
}

bool SimController::AnswerDirect(const std::string& line, std::string& out) {
  // Preview of an encoder (SPCE) or decoder (SPCD): "%04dPRV".
  if (NumberBetween(line, "SPCE", 4, "PRV") >= 0 || NumberBetween(line, "SPCD", 4, "PRV") >= 0) {
    // Without a preview address in the settings the request goes unanswered.
    const Json::Value* address = JsonGet(m_values, "preview_address", Json::stringValue);
    if (address)
      out += "<user>" + std::string(kPreviewText) + address->asString() + "</user>";
    return address != nullptr;
  }
  for (const char* ack : kTaggedAcks) {
    if (!StartsWith(line, ack))
      continue;
    // What follows the tag is kept when it is a number: "SPCNI08" sets exp_inputs to 8. The line
    // is returned between the tags whether or not a number was found.
    const std::string rest = line.substr(std::strlen(ack));
    int v = 0;
    if (ParseInt(rest, v)) {
      if (std::strcmp(ack, "SPCNI") == 0)
        m_values["exp_inputs"] = v;
      else if (std::strcmp(ack, "SPCNO") == 0)
        m_values["exp_outputs"] = v;
      else if (std::strcmp(ack, "SPCEX") == 0)
        m_values["exp_mode"] = v;
      else if (std::strcmp(ack, "SPCSID") == 0)
        m_values["system_id"] = v;
    }
    out += "<user>" + line + "</user>";
    return true;
  }

  // Name reads: a label and a 16-character name between the tags.
  struct NameRead {
    const char* suffix;
    const char* list;
    const char* key;
    const char* label;
  };
  const NameRead names[] = {
      {"RN", "inputs", "name", "Input %02d's Name : "},
      {"ARN", "inputs", "aname", "Input %02dA's Name : "},
      {"PRN", "inputs", "pname", "Input %02dP's Name : "},
  };
  for (int output = 0; output < 2; ++output) {
    for (const NameRead& r : names) {
      // Outputs have a plain name only, so the A and P suffixes are skipped on the second pass.
      if (output && std::strcmp(r.suffix, "RN") != 0)
        continue;
      const int number = NumberBetween(line, output ? "SPO" : "SPI", 2, r.suffix);
      if (number < 1)
        continue;
      const Json::Value* list = JsonGet(m_values, output ? "outputs" : r.list, Json::arrayValue);
      if (!list || number > static_cast<int>(list->size()))
        return false;
      const Json::Value& entry = (*list)[static_cast<Json::ArrayIndex>(number - 1)];
      const Json::Value* name = entry.isObject() ? JsonGet(entry, r.key, Json::stringValue) : nullptr;
      if (!name)
        return false;
      char label[64];
      // The profile's label serves as a printf format and must take one int, like the input
      // labels.
      std::snprintf(label, sizeof label, output ? m_profile.outputNameLabel.c_str() : r.label, number);
      std::string field = name->asString();
      // Pads to 16 characters; a longer name is sent whole, so the field can be wider.
      field.resize(std::max<size_t>(field.size(), 16), ' ');
      out += "<user>" + std::string(label) + field + "</user>";
      return true;
    }
  }

  if (!StartsWith(line, "SP"))
    return false;
  // The handlers run in this order and stop at the first that takes the line. One that returns
  // false passes the line to the switching commands below, even if it has already changed a
  // setting.
  if (KeepAudioPanelLine(line) || KeepWallLine(line) || KeepAudioMatrixLine(line) || KeepProMatrixLine(line)) {
    // A control line that was held back is not stored and gets no prompt: "refuse" answers with
    // the failure text, other settings of m_controlAnswer with silence. The exchange clears the
    // mark so that the next line is answered normally.
    if (std::exchange(m_bControlHeld, false)) {
      if (m_controlAnswer == "refuse")
        out += "\r\nFailed\r\n";
      return true;
    }
    out += "\r\n" + m_profile.prompt;
    return true;
  }
  // Switching commands answer with the prompt; the few whose effect shows in the status
  // report are kept.
  auto setOutput = [&](int number, const char* key, int value) {
    // Numbers outside the list are ignored, so a command for an absent output changes nothing yet
    // still gets the prompt.
    Json::Value& list = m_values["outputs"];
    if (list.isArray() && number >= 1 && number <= static_cast<int>(list.size()) &&
        list[number - 1].isObject())
      list[number - 1][key] = value;
  };
  // Routes: "SPO%02dSI%02d", "SPOASI%02d", and pass-through (output o to input ((o - 1) mod n) + 1).
  // A controller's outputs are its receivers and its inputs its transmitters: a receiver takes
  // the transmitter's stream group, which its status row shows as its video input.
  const bool receivers = JsonGet(m_values, "rx", Json::arrayValue) != nullptr;
  const Json::Value* inputs = JsonGet(m_values, receivers ? "tx" : "inputs", Json::arrayValue);
  const Json::Value* outputs = JsonGet(m_values, receivers ? "rx" : "outputs", Json::arrayValue);
  const int inputCount = inputs ? static_cast<int>(inputs->size()) : 0;
  const int outputCount = outputs ? static_cast<int>(outputs->size()) : 0;
  auto route = [&](int number, int input) {
    // The refused output keeps its old route while the command is answered as usual, so the change
    // is missing from the next status report.
    if (number == m_refusedOutput)
      return;
    if (!receivers) {
      setOutput(number, "input", input);
      return;
    }
    int group = 0;
    if (number < 1 || number > outputCount || input < 1 || input > inputCount ||
        !JsonGetInt((*inputs)[input - 1], "group", group) || !m_values["rx"][number - 1].isObject())
      return;
    m_values["rx"][number - 1]["video_input"] = group;
  };
  int n = 0;
  if (line.size() == 9 && StartsWith(line, "SPO") && line.compare(5, 2, "SI") == 0 && IsDigits(line.substr(3, 2)) &&
      IsDigits(line.substr(7, 2))) {
    route(std::stoi(line.substr(3, 2)), std::stoi(line.substr(7, 2)));
  } else if ((n = NumberBetween(line, "SPOASI", 2, "")) >= 1) {
    for (int o = 1; o <= outputCount; ++o)
      route(o, n);
  } else if (line == "SPOAPT" && inputCount > 0) {
    for (int o = 1; o <= outputCount; ++o)
      route(o, (o - 1) % inputCount + 1);
  } else if ((n = NumberBetween(line, "SPO", 2, "ON")) >= 0)
    setOutput(n, "on", 1);
  else if ((n = NumberBetween(line, "SPO", 2, "OFF")) >= 0)
    setOutput(n, "on", 0);
  else if ((n = NumberBetween(line, "SPOARC", 2, "ON")) >= 0)
    setOutput(n, "arc", 1);
  else if ((n = NumberBetween(line, "SPOARC", 2, "OFF")) >= 0)
    setOutput(n, "arc", 0);
  else if ((n = NumberBetween(line, "SPC", 1, "RLY ON")) >= 1)
    m_values["relay" + std::to_string(n)] = 1;
  else if ((n = NumberBetween(line, "SPC", 1, "RLY OFF")) >= 1)
    m_values["relay" + std::to_string(n)] = 0;
  // A line starting with "SP" that fits none of these forms gets the prompt as well.
  out += "\r\n" + m_profile.prompt;
  return true;
}

// Keeps the analog wiring of an input and the names of inputs and outputs. Returns false for other
// lines and for numbers outside the list, and the caller then tries the next handler.
bool SimController::KeepAudioMatrixLine(const std::string& line) {
  static const char* const kWirings[] = {"Unbalanced L+/R+", "Unbalanced L-/R-", "Balanced", "Not Connected"};
  const bool output = StartsWith(line, "SPO");
  if ((!output && !StartsWith(line, "SPI")) || line.size() < 5 || !IsDigits(line.substr(3, 2)))
    return false;
  const int number = std::stoi(line.substr(3, 2));
  const std::string rest = line.substr(5);
  Json::Value& list = m_values[output ? "outputs" : "inputs"];
  if (!list.isArray() || number < 1 || number > static_cast<int>(list.size()) || !list[number - 1].isObject())
    return false;
  Json::Value& entry = list[number - 1];
  // The digit 1 to 4 picks the wiring text: "SPI03AS2" gives input 3 the second one, "Unbalanced
  // L-/R-".
  if (!output && rest.size() == 3 && StartsWith(rest, "AS") && rest[2] >= '1' && rest[2] <= '4') {
    entry["wiring"] = kWirings[rest[2] - '1'];
    return true;
  }
  struct Rename {
    const char* command;
    const char* key;
  };
  const Rename renames[] = {{"WN", "name"}, {"AWN", "aname"}, {"PWN", "pname"}};
  for (const Rename& r : renames) {
    if ((output && std::strcmp(r.key, "name") != 0) || !StartsWith(rest, r.command))
      continue;
    // Names are cut to 16 characters and their dots become spaces, so "SPO02WNLiving.Room" is kept
    // as "Living Room".
    std::string name = rest.substr(std::strlen(r.command), 16);
    std::replace(name.begin(), name.end(), '.', ' ');
    entry[r.key] = name;
    return true;
  }
  return false;
}

namespace {

// The CAT5 side of a pro matrix output as its report line shows it: outputs 1 and 5 ("fixed")
// with their long range, the others with their control type.
void RenderCat5(Json::Value& output) {
  // The finished text is stored under "cat5", so this must run again after a change to lrm, arc,
  // c5type or c5src, or the report would show the old line.
  const std::string source = output.get("c5src", "").asString();
  if (NumberOf(output.get("fixed", 0)) != 0)
    output["cat5"] = "--     LRM = " + std::string(NumberOf(output.get("lrm", 0)) ? "ON" : "OFF") + ", SRC = " + source +
                     ", ARC = " + (NumberOf(output.get("arc", 0)) ? "ON" : "OFF");
  else
    output["cat5"] = "--     Control I/O TYPE = " + output.get("c5type", "IR").asString() + ", SRC = " + source;
}

}  // namespace

bool SimController::KeepProMatrixLine(const std::string& line) {
  Json::Value& outputs = m_values["outputs"];
  auto output = [&](int number) -> Json::Value* {
    // The "cat5" key marks a pro matrix output; without it the range, format and return-channel
    // commands below find nothing to change.
    if (!outputs.isArray() || number < 1 || number > static_cast<int>(outputs.size()) ||
        !outputs[number - 1].isObject() || !outputs[number - 1].isMember("cat5"))
      return nullptr;
    return &outputs[number - 1];
  };
  int n = 0;
  // The two forms share the code below, which tells them apart by the last letter: ON ends in N
  // and OFF in F.
  if ((n = NumberBetween(line, "SPO", 2, "LRMON")) >= 0 || (n = NumberBetween(line, "SPO", 2, "LRMOFF")) >= 0) {
    Json::Value* o = output(n);
    if (!o)
      return false;
    (*o)["lrm"] = line.back() == 'N' ? 1 : 0;
    RenderCat5(*o);
    return true;
  }
  static const char* const kFormats[] = {"HFMA", "HFMD", "HFMH"};
  for (int f = 0; f < 3; ++f) {
    // The position in kFormats is the value stored, so "SPO02HFMD" keeps hfm = 1.
    if ((n = NumberBetween(line, "SPO", 2, kFormats[f])) < 0)
      continue;
    Json::Value* o = output(n);
    if (o)
      (*o)["hfm"] = f;
    return o != nullptr;
  }
  // At most one of the two forms fits, and the other gives -1, so the maximum is the output number
  // or -1.
  if (StartsWith(line, "SPOARC") && (n = std::max(NumberBetween(line, "SPOARC", 2, "ON"),
                                                  NumberBetween(line, "SPOARC", 2, "OFF"))) >= 0) {
    if (Json::Value* o = output(n)) {
      (*o)["arc"] = line.back() == 'N' ? 1 : 0;
      RenderCat5(*o);
    }
    return false;  // the switching answer below keeps it too
  }

  // Control outputs: the group's letters, the port, the form and its numbers.
  struct Group {
    const char* letters;
    const char* list;
    const char* type;
    const char* source;
  };
  static const Group kGroups[] = {{"SPOH", "outputs", "ctype", "csrc"},
                                  {"SPOC", "outputs", "c5type", "c5src"},
                                  {"SPE", "externals", "type", "src"},
                                  {"SPI", "inputs", "ctype", "csrc"}};
  static const char* const kSourceWords[] = {"External I/O[", "HDMI Input[", "HDMI Output[", "CAT5 Output["};
  for (const Group& g : kGroups) {
    const size_t p = std::strlen(g.letters);
    // The letters must be followed by two digits, so a route such as "SPO01SI02" fits none of the
    // groups and falls through to false.
    if (!StartsWith(line, g.letters) || line.size() < p + 2 || !IsDigits(line.substr(p, 2)))
      continue;
    const int number = std::stoi(line.substr(p, 2));
    const std::string rest = line.substr(p + 2);
    std::string type;
    int value = -1;
    int a = 0, b = 0;
    char tail = 0;
    // A result of exactly 2 means both numbers were read and nothing followed; a character left
    // over would fill `tail` and make it 3.
    if (std::sscanf(rest.c_str(), "IRR%dS%2d%c", &a, &b, &tail) == 2 || std::sscanf(rest.c_str(), "IR%dS%2d%c", &a, &b, &tail) == 2)
      type = "IR";
    else if (std::sscanf(rest.c_str(), "RSS%dS%2d%c", &a, &b, &tail) == 2 || std::sscanf(rest.c_str(), "RS%dS%2d%c", &a, &b, &tail) == 2)
      type = "RS232";
    else if (std::sscanf(rest.c_str(), "TRO%d%c", &value, &tail) == 1)
      type = "TRIGGER";
    else
      return false;
    if (type != "TRIGGER")
      value = a >= 1 && b >= 1 ? (a - 1) * 256 + (b - 1) : -1;
    Json::Value& list = m_values[g.list];
    // The upper part indexes kSourceWords, which has four texts, so it is checked before use.
    if (value < 0 || value / 256 >= 4 || !list.isArray() || number < 1 || number > static_cast<int>(list.size()) ||
        !list[number - 1].isObject())
      return false;
    // With a control answer set, a valid line is reported as taken but not stored; AnswerDirect
    // reads the mark and decides the reply.
    if (!m_controlAnswer.empty()) {
      m_bControlHeld = true;
      return true;
    }
    char source[32];
    // Continuing the example, 258 / 256 = 1 and 258 % 256 = 2 give "HDMI Input[02]".
    std::snprintf(source, sizeof source, "%s%02d]", kSourceWords[value / 256], value % 256);
    Json::Value& entry = list[number - 1];
    entry[g.type] = type;
    entry[g.source] = source;
    if (entry.isMember("cat5"))
      RenderCat5(entry);
    return true;
  }
  return false;
}

std::string SimController::Clock() const {
  const Json::Value* clock = JsonGet(m_values, "clock", Json::stringValue);
  if (!clock)
    return {};
  std::string text = clock->asString();
  // The reply has a fixed length: a shorter text is padded with spaces and a longer one is cut.
  // Without a clock setting nothing is sent.
  text.resize(kClockReplyBytes, ' ');
  return text;
}

std::string SimController::StatusReport() const {
  std::string text;
  std::string error;
  // If the template cannot be rendered the report is empty and the error text is dropped, so STA
  // then answers with the prompt alone.
  if (!RenderTemplate(m_profile.status, m_values, text, &error))
    return {};
  return text;
}
