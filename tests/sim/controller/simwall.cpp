// The video-wall processor's and the multiviewer's switching lines, kept in the settings so
// that each shows in the status report. The mode tables are the devices' own: a program that
// sends a wrong number sees another mode in the next report.
#include "controller/simcontroller.h"

#include <cstring>
#include <iterator>

namespace {

// "SPOOM%d": the processor's output modes by the number sent, as its report names them.
constexpr const char* kOutputModes[] = {
    "4x4 Matrix Switch",           "2Vx2H Video Wall",            "1Vx4HR Vertical Video Wall",
    "4Vx1H Horizontal Video Wall", "1Vx4H Horizontal Video Wall", "1Vx3H Horizontal Video Wall",
    "3Vx1H Horizontal Video Wall", "1Vx2H Horizontal Video Wall", "2Vx1H Horizontal Video Wall",
};

// "SPMVSM%d": the multiviewer's layouts from number 2 on, as the seven-character word of
// "Predefined Screen Mode = ".
constexpr int kFirstLayoutNumber = 2;
constexpr const char* kLayoutWords[] = {"DOWN   ", "UP     ", "RIGHT  ", "LEFT   ",
                                        "MANUAL1", "MANUAL2", "MANUAL3", "MANUAL4"};
constexpr const char* kNoLayoutWord = "QUAD   ";
// What an output of the multiviewer shows while a layout is set, and its own modes.
constexpr const char* kLayoutView = "2K Multiview Mode";
constexpr const char* kFullScreenView = "2K Full Screen";
constexpr const char* kQuad4KView = "4K Quad Preview";
constexpr const char* kQuad2KView = "2K Quad Preview";
constexpr int kSources = 4;

bool Prefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The number of `digits` digits at `at`, or -1.
int Digits(const std::string& s, size_t at, size_t digits) {
  if (s.size() < at + digits)
    return -1;
  int n = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// prefix + digits + suffix exactly: the number, or -1.
int Between(const std::string& line, const char* prefix, size_t digits, const char* suffix) {
  const size_t p = std::strlen(prefix);
  if (!Prefix(line, prefix) || line.size() != p + digits + std::strlen(suffix) ||
      line.compare(p + digits, std::string::npos, suffix) != 0)
    return -1;
  return Digits(line, p, digits);
}

// Entry n (from 1) of the list, or null.
Json::Value* Entry(Json::Value& values, const char* list, int n) {
  Json::Value& l = values[list];
  if (!l.isArray() || n < 1 || n > static_cast<int>(l.size()) || !l[n - 1].isObject())
    return nullptr;
  return &l[n - 1];
}

// The multiviewer leaves its layout: every output shows its own mode again.
void LeaveLayout(Json::Value& values) {
  values["screen"] = kNoLayoutWord;
  for (Json::Value& o : values["outputs"])
    if (o.isObject())
      o["view"] = o["mode"];
}

bool KeepProcessorLine(Json::Value& values, const std::string& line) {
  int n = Between(line, "SPOOM", 1, "");
  if (n >= 0 && n < static_cast<int>(std::size(kOutputModes))) {
    values["mode"] = kOutputModes[n];
    return true;
  }
  if ((n = Between(line, "SPOVWSI", 2, "")) >= 1 && n <= kSources) {
    for (Json::Value& o : values["outputs"])
      if (o.isObject())
        o["wall"] = n;
    return true;
  }
  return false;
}

bool KeepMultiviewerLine(Json::Value& values, const std::string& line) {
  int n = Between(line, "SPMVSM", 1, "");
  if (n >= kFirstLayoutNumber && n < kFirstLayoutNumber + static_cast<int>(std::size(kLayoutWords))) {
    values["screen"] = kLayoutWords[n - kFirstLayoutNumber];
    for (Json::Value& o : values["outputs"])
      if (o.isObject())
        o["view"] = kLayoutView;
    return true;
  }
  if (line == "SPM VIS") {
    // Outputs in full screen move on to the next source; a layout keeps its sources.
    if (values["screen"].asString() == kNoLayoutWord)
      for (Json::Value& o : values["outputs"])
        if (o.isObject() && o["mode"].asString() == kFullScreenView)
          o["input"] = o["input"].asInt() % kSources + 1;
    return true;
  }
  const int output = Digits(line, 3, 2);
  Json::Value* o = Prefix(line, "SPO") && line.size() == 9 ? Entry(values, "outputs", output) : nullptr;
  if (!o)
    return false;
  const std::string rest = line.substr(5, 2);
  const int value = Digits(line, 7, 2);
  if (rest == "SA" && value >= 1 && value <= kSources) {
    (*o)["audio"] = value;
    return true;
  }
  if (rest != "SI" || value < 1 || value > 6)
    return false;
  // Sources 1 to 4 show full screen; 5 and 6 are the quad modes.
  if (value <= kSources) {
    (*o)["input"] = value;
    (*o)["mode"] = kFullScreenView;
  } else {
    (*o)["mode"] = value == 5 ? kQuad4KView : kQuad2KView;
  }
  LeaveLayout(values);
  return true;
}

}  // namespace

bool SimController::KeepWallLine(const std::string& line) {
  const bool processor = m_profile.model == "QX-ZQ4x4VEL";
  if (!processor && m_profile.model != "QX-QRNX4x2")
    return false;
  // "SPI%02dVS1" HDMI, "VS2" VGA: the input's connector.
  int input = Between(line, "SPI", 2, "VS1");
  const bool vga = input < 0 && (input = Between(line, "SPI", 2, "VS2")) >= 0;
  if (Json::Value* in = Entry(m_values, "inputs", input)) {
    (*in)[processor ? "src" : "video"] = vga ? "VGA" : "HDMI";
    return true;
  }
  return processor ? KeepProcessorLine(m_values, line) : KeepMultiviewerLine(m_values, line);
}
