// The audio lines of the matrices with audio processing (Vel8x8R, Vel6x6R) and of the audio
// matrix (Tar8x8, Tar4x4): video mute, power, mono, the six levels, audio mute, the audio
// matrix's three route families and its input associations. Each is kept in the settings, so
// the next status report shows it.
#include "controller/simcontroller.h"

#include <cstdio>
#include <cstring>

namespace {

bool Digits(const std::string& s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// The six levels: command letters, settings key, top of the range.
struct Level {
  const char* code;
  const char* key;
  int max;
};
constexpr Level kLevels[] = {{"AV", "volume", 99}, {"AB", "balance", 40}, {"AL", "low", 24},
                             {"AM", "mid", 24},    {"AH", "treble", 24},  {"AD", "lp", 99}};

// Words without a value: the key they set and the value; `audioMatrix` words only on the
// audio matrix, `proMatrix` words only on the pro matrices.
struct Word {
  const char* word;
  const char* key;
  int value;
  bool audioMatrix, proMatrix;
};
constexpr Word kWords[] = {
    {"VME", "vm", 1, false, true},      {"VMD", "vm", 0, false, true},      {"ON", "on", 1, false, true},
    {"OFF", "on", 0, false, true},      {"DD", "on", 1, true, false},       {"DE", "on", 0, true, false},
    {"MNE", "mono", 1, true, false},    {"MND", "mono", 0, true, false},    {"AE", "mute", 1, true, true},
    {"AD", "mute", 0, true, true},
};

// The association words of the status report by "SPI%02dAA%d": 1 L/R, 2 PCM, 3 both.
constexpr const char* kAssociations[] = {"Analog", "PCM", "Both"};

// An audio matrix output's sources as its report line shows them: a first analog source takes
// 20 characters, a first PCM source 14, before the ", " of the next key.
std::string Sources(bool analog, bool pcm, int input) {
  char text[48];
  if (analog && pcm)
    std::snprintf(text, sizeof text, "Analog In %02d,       PCM In %02d", input, input);
  else if (pcm)
    std::snprintf(text, sizeof text, "PCM In %02d   ", input);
  else
    std::snprintf(text, sizeof text, "Analog In %02d      ", input);
  return text;
}

}  // namespace

bool SimController::KeepAudioPanelLine(const std::string& line) {
  Json::Value& outputs = m_values["outputs"];
  if (!outputs.isArray() || line.size() < 5 || line.compare(0, 2, "SP") != 0)
    return false;
  auto isOutput = [&](const Json::Value& o) { return o.isObject(); };
  auto audioMatrix = [&](const Json::Value& o) { return o.isMember("sources"); };
  auto proMatrix = [&](const Json::Value& o) { return o.isMember("vm"); };

  // An input's association: "SPI%02dAA%d".
  if (line[2] == 'I') {
    Json::Value& inputs = m_values["inputs"];
    if (line.size() != 8 || !Digits(line.substr(3, 2)) || line.compare(5, 2, "AA") != 0 || line[7] < '1' ||
        line[7] > '3' || !inputs.isArray())
      return false;
    const int n = std::stoi(line.substr(3, 2));
    if (n < 1 || n > static_cast<int>(inputs.size()) || !inputs[n - 1].isObject() || !inputs[n - 1].isMember("assoc"))
      return false;
    inputs[n - 1]["assoc"] = kAssociations[line[7] - '1'];
    return true;
  }
  if (line[2] != 'O')
    return false;

  // The target: "SPOA" all outputs, "SPO%02d" one; then the rest of the line.
  std::vector<Json::Value*> targets;
  std::string rest;
  if (line[3] == 'A') {
    rest = line.substr(4);
    for (Json::Value& o : outputs)
      if (isOutput(o))
        targets.push_back(&o);
  } else {
    if (!Digits(line.substr(3, 2)))
      return false;
    const int n = std::stoi(line.substr(3, 2));
    if (n < 1 || n > static_cast<int>(outputs.size()) || !isOutput(outputs[n - 1]))
      return false;
    targets.push_back(&outputs[n - 1]);
    rest = line.substr(5);
  }
  if (targets.empty())
    return false;
  const bool tar = audioMatrix(*targets.front());
  const bool pro = proMatrix(*targets.front());
  if (!tar && !pro)
    return false;

  // Routes of the audio matrix: SI with the input's association, SA analog only, SP PCM only.
  if (tar && rest.size() == 4 && rest[0] == 'S' && std::strchr("IAP", rest[1]) && Digits(rest.substr(2))) {
    const int input = std::stoi(rest.substr(2));
    const Json::Value& inputs = m_values["inputs"];
    if (input < 1 || !inputs.isArray() || input > static_cast<int>(inputs.size()))
      return false;
    bool analog = rest[1] == 'A', pcm = rest[1] == 'P';
    if (rest[1] == 'I') {
      const std::string word = inputs[input - 1].get("assoc", "").asString();
      pcm = word == "PCM" || word == "Both";
      analog = word != "PCM";
    }
    for (Json::Value* o : targets)
      (*o)["sources"] = Sources(analog, pcm, input);
    return true;
  }

  // A level: its letters and two digits ("AD" without digits is the unmute word below).
  for (const Level& level : kLevels) {
    if (rest.size() != 4 || rest.compare(0, 2, level.code) != 0 || !Digits(rest.substr(2)))
      continue;
    const int v = std::stoi(rest.substr(2));
    if (v > level.max)
      return false;
    for (Json::Value* o : targets)
      (*o)[level.key] = v;
    return true;
  }
  for (const Word& w : kWords) {
    if (rest != w.word || !(tar ? w.audioMatrix : w.proMatrix))
      continue;
    for (Json::Value* o : targets)
      (*o)[w.key] = w.value;
    return true;
  }
  return false;
}
