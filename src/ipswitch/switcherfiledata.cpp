#include "ipswitch/switcherfiledata.h"

#include "core/jsonescape.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitcher.h"

#include "platform/filereader.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <string>

namespace {

using Entries = std::vector<SwitcherFileData::Entry>;

// --- from JsonCpp's tree, as the reader always took it

void TextOf(const Json::Value& obj, const char* key, std::optional<QString>& out) {
  std::string s;
  if (JsonGetString(obj, key, s))
    out = UnescapeJsonString(s);
}

void IntOf(const Json::Value& obj, const char* key, std::optional<int>& out) {
  int n = 0;
  if (JsonGetInt(obj, key, n))
    out = n;
}

void EntriesOf(const Json::Value& sw, const char* key, std::optional<Entries>& out, bool& tooMany) {
  const Json::Value* array = JsonGet(sw, key, Json::arrayValue);
  if (!array)
    return;
  if (array->size() > static_cast<Json::ArrayIndex>(ipswitch::kMaxEntries)) {
    tooMany = true;
    return;
  }
  Entries& list = out.emplace();
  list.reserve(array->size());
  for (const Json::Value& element : *array) {
    SwitcherFileData::Entry& e = list.emplace_back();
    if (!element.isObject())
      continue;
    TextOf(element, "name", e.name);
    TextOf(element, "mac", e.mac);
    TextOf(element, "host", e.host);
    IntOf(element, "id", e.id);
    IntOf(element, "sysid", e.sysid);
  }
}

}  // namespace

bool SwitcherDataFromJson(const Json::Value& root, SwitcherFileData& out) {
  out = {};
  const Json::Value* s = JsonGet(root, "switcher", Json::objectValue);
  if (!s)
    return false;
  TextOf(*s, "name", out.name);
  IntOf(*s, "n_in", out.inputCount);
  IntOf(*s, "n_out", out.outputCount);
  IntOf(*s, "start", out.start);
  EntriesOf(*s, "inputs", out.inputs, out.tooManyEntries);
  EntriesOf(*s, "outputs", out.outputs, out.tooManyEntries);
  // A list longer than a switcher holds is refused before anything of it is made.
  const auto tooMany = [&out](const Json::Value& array, int most, const char* what) {
    if (array.size() <= static_cast<Json::ArrayIndex>(most))
      return false;
    out.tooMany = QString::fromLatin1(what);
    out.tooManyCount = static_cast<int>(std::min<Json::ArrayIndex>(array.size(), INT32_MAX));
    return true;
  };
  const Json::Value* walls = JsonGet(*s, "videowalls", Json::arrayValue);
  const Json::Value* presets = JsonGet(root, "presets", Json::arrayValue);
  if ((walls && tooMany(*walls, ipswitch::kMaxWalls, "video walls")) ||
      (presets && tooMany(*presets, ipswitch::kMaxPresets, "presets")))
    return true;
  if (walls) {
    auto& list = out.walls.emplace();
    list.reserve(walls->size());
    for (const Json::Value& element : *walls) {
      SwitcherFileData::Wall& w = list.emplace_back();
      TextOf(element, "name", w.name);
      IntOf(element, "first", w.first);
      IntOf(element, "nh", w.columns);
      IntOf(element, "nv", w.rows);
    }
  }
  if (presets) {
    auto& list = out.presets.emplace();
    list.reserve(presets->size());
    for (const Json::Value& element : *presets) {
      SwitcherFileData::Preset& p = list.emplace_back();
      TextOf(element, "name", p.name);
      IntOf(element, "number", p.number);
      TextOf(element, "outputs", p.outputs);
    }
  }
  return true;
}

namespace {

// What the dialogs allow: a file outside it is not one of ours.
bool WithinLimits(const SwitcherFileData& data) {
  if (data.tooManyEntries)
    return false;
  for (const std::optional<int>& count : {data.inputCount, data.outputCount})
    if (count && *count > ipswitch::kMaxEntries)
      return false;
  if (data.start && (*data.start < 0 || *data.start > ipswitch::kMaxStart))
    return false;
  if (data.walls)
    for (const SwitcherFileData::Wall& w : *data.walls) {
      for (const std::optional<int>& side : {w.columns, w.rows})
        if (side && (*side < 1 || *side > ipswitch::kMaxWallSide))
          return false;
      if (w.first && (*w.first < 1 || *w.first > ipswitch::kMaxWallFirst))
        return false;
    }
  return true;
}

}  // namespace

SwitcherFileParse ParseSwitcherFile(const QString& path) {
  using Verdict = SwitcherFileParse::Verdict;
  SwitcherFileParse parse;
  const QFileInfo info(path);
  parse.size = info.size();
  parse.modified = info.lastModified().toMSecsSinceEpoch();
  QByteArray bytes;
  switch (qxms::ReadWholeFile(path, ipswitch::kMaxFileBytes, bytes)) {
  case qxms::WholeFileRead::CannotRead:
    parse.verdict = Verdict::CannotRead;
    return parse;
  case qxms::WholeFileRead::TooLarge:
    parse.verdict = Verdict::TooLarge;
    return parse;
  case qxms::WholeFileRead::Read:
    break;
  }
  // A costly text is refused before JsonCpp builds anything.
  Json::Value root;
  switch (ReadJsonText(bytes.toStdString(), root, &parse.why)) {
  case JsonRead::Read:
    break;
  case JsonRead::Refused:
    parse.verdict = Verdict::Refused;
    return parse;
  case JsonRead::Malformed:
    parse.verdict = Verdict::Unknown;
    return parse;
  }
  bytes.clear();
  // JSON that is no configuration says so as well: a silent refusal looks like a lost file.
  if (!SwitcherDataFromJson(root, parse.data)) {
    parse.verdict = Verdict::Unknown;
    return parse;
  }
  if (!parse.data.tooMany.isEmpty()) {
    parse.verdict = Verdict::Refused;
    parse.why = QStringLiteral("holds %1 %2, more than the %3 a switcher holds")
                    .arg(parse.data.tooManyCount)
                    .arg(parse.data.tooMany)
                    .arg(parse.data.tooMany == QLatin1String("presets") ? ipswitch::kMaxPresets : ipswitch::kMaxWalls);
    return parse;
  }
  // Checked whole before anything changes, so that a refused file leaves the switcher as it was.
  parse.verdict = WithinLimits(parse.data) ? Verdict::Read : Verdict::Unknown;
  return parse;
}

bool SwitcherFileUnchanged(const QString& path, const SwitcherFileParse& parse) {
  const QFileInfo info(path);
  return info.exists() && info.size() == parse.size && info.lastModified().toMSecsSinceEpoch() == parse.modified;
}
