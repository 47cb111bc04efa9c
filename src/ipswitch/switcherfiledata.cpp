/*
 * Reads a switcher configuration from a JSON file into a plain data record, and packs such a
 * record into bytes and back. ParseSwitcherFile stamps the file, reads it, parses the text, fills
 * the record and checks its limits, giving a verdict instead of changing any switcher. Members are
 * optional throughout, so a value absent from the file stays distinct from one that is empty or
 * zero, and the packed form keeps that difference in mask bytes. Packing and unpacking must list
 * the members in the same order, as the bytes carry no names.
 */
#include "ipswitch/switcherfiledata.h"

#include "core/jsonescape.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitcher.h"

#include "platform/filereader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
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

// Without an array under the key the list stays unset, which differs from a list that is present
// but empty. Too long a list sets only the flag and is not built.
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
    // The entry is added before the element is checked, so an element that is no object still
    // holds its place and the later entries keep their positions.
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

// False means only that there is no "switcher" object. Lists beyond the limits still return true,
// so the caller must look at tooMany and tooManyEntries as well.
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
    // The array's size is unsigned, so it is capped before it goes into a signed int.
    out.tooManyCount = static_cast<int>(std::min<Json::ArrayIndex>(array.size(), INT32_MAX));
    return true;
  };
  const Json::Value* walls = JsonGet(*s, "videowalls", Json::arrayValue);
  const Json::Value* presets = JsonGet(root, "presets", Json::arrayValue);
  // Walls are tested first and the test stops at the first excess, so a file with too many of both
  // reports the walls. Neither list is built then.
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
  // Only values the file holds are tested; an absent one passes.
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
  // Stamped before reading, so that a change made during the read shows up later as a different
  // stamp in SwitcherFileUnchanged.
  parse.stamp = qxms::StampOfFile(path);
  QByteArray bytes;
  switch (qxms::ReadWholeFile(path, ipswitch::kMaxFileBytes, bytes)) {
  case qxms::WholeFileRead::CannotRead:
    parse.verdict = Verdict::CannotRead;
    return parse;
  case qxms::WholeFileRead::TooLarge:
    parse.verdict = Verdict::TooLarge;
    return parse;
  case qxms::WholeFileRead::NotRegular:
    parse.verdict = Verdict::NotRegular;
    return parse;
  case qxms::WholeFileRead::Read:
    break;
  }
  const qxms::FileIdentity read = qxms::IdentityOfRead(parse.stamp, bytes);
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
  // The text is no longer needed once the tree is built, so its memory is given back before the
  // record is filled.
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
  // The identity is handed out only with a good verdict; in all other cases it keeps its default.
  if (parse.verdict == Verdict::Read)
    parse.read = read;
  return parse;
}

bool SwitcherFileUnchanged(const QString& path, const SwitcherFileParse& parse) {
  const qxms::FileStamp now = qxms::StampOfFile(path);
  // A stamp with a negative size does not count as unchanged, even if the kept one is equal to it.
  return now.size >= 0 && now == parse.stamp;
}

namespace {

// --- packed for keeping: each record a byte of the members it has, then those members in order;
// a text its length and its UTF-16 units; numbers and counts in 32 bits. Read only by this
// process: its own byte order.

class Packer {
public:
  QByteArray bytes;
  void Number(qint32 n) { bytes.append(reinterpret_cast<const char*>(&n), sizeof n); }
  void Text(const QString& t) {
    // The length counts UTF-16 units, not bytes: "AB" takes 4 bytes for the length 2 and 4 bytes
    // of text.
    Number(static_cast<qint32>(t.size()));
    bytes.append(reinterpret_cast<const char*>(t.utf16()), t.size() * qsizetype{2});
  }
  // The first flag goes to bit 0, so {true, false, true} gives 5. One byte holds eight flags at
  // most; a ninth would be lost.
  void Mask(std::initializer_list<bool> present) {
    quint8 mask = 0, bit = 1;
    for (const bool p : present) {
      mask |= p ? bit : 0;
      bit = static_cast<quint8>(bit << 1);
    }
    bytes.append(static_cast<char>(mask));
  }
  // Writes nothing for an absent member: the mask written before it must already say so, or the
  // reader loses its place.
  void Text(const std::optional<QString>& t) {
    if (t)
      Text(*t);
  }
  void Number(const std::optional<int>& n) {
    if (n)
      Number(*n);
  }
};

// Reads in the order Packer wrote. The first read past the end clears ok for good, and later reads
// give zeros or empty texts, so the caller can test once at the end. It keeps a reference, so the
// bytes must outlive it.
class Unpacker {
public:
  explicit Unpacker(const QByteArray& b) : m_bytes(b) {}
  bool ok = true;
  bool AtEnd() const { return m_at == m_bytes.size(); }
  qint32 Number() {
    qint32 n = 0;
    if (!Take(sizeof n))
      return 0;
    // Take has already moved m_at past the number, hence the step back. Copying with memcpy allows
    // for a number at an unaligned place.
    std::memcpy(&n, m_bytes.constData() + m_at - sizeof n, sizeof n);
    return n;
  }
  QString Text() {
    const qint32 size = Number();
    // Widened before doubling, so a huge length cannot overflow and slip past the bounds check.
    if (size < 0 || !Take(qsizetype{size} * 2))
      return {};
    QString t(size, Qt::Uninitialized);
    std::memcpy(t.data(), m_bytes.constData() + m_at - qsizetype{size} * 2, static_cast<size_t>(size) * 2);
    return t;
  }
  // Gives 0 after a failure, so no optional member of that record is read.
  quint8 Mask() { return Take(1) ? static_cast<quint8>(m_bytes[m_at - 1]) : 0; }
  void Text(quint8 mask, int bit, std::optional<QString>& t) {
    if (mask & (1 << bit))
      t = Text();
  }
  void Number(quint8 mask, int bit, std::optional<int>& n) {
    if (mask & (1 << bit))
      n = Number();
  }
  // A count of records, each at least a byte: never more than the bytes left.
  qint32 Count() {
    const qint32 n = Number();
    // Checked before the caller resizes its list: a count of 1000 with 10 bytes left fails here
    // and does not allocate 1000 records.
    if (n < 0 || n > m_bytes.size() - m_at)
      ok = false;
    return ok ? n : 0;
  }

private:
  bool Take(qsizetype n) {
    if (!ok || n > m_bytes.size() - m_at) {
      ok = false;
      return false;
    }
    m_at += n;
    return true;
  }
  const QByteArray& m_bytes;
  qsizetype m_at = 0;
};

}  // namespace

QByteArray PackSwitcherData(const SwitcherFileData& d) {
  Packer p;
  // The eight flags fill the byte, bit 0 for the name up to bit 7 for the presets.
  // UnpackSwitcherData tests these bits by number, so the order is fixed on both sides.
  p.Mask({d.name.has_value(), d.inputCount.has_value(), d.outputCount.has_value(), d.start.has_value(),
          d.inputs.has_value(), d.outputs.has_value(), d.walls.has_value(), d.presets.has_value()});
  p.Text(d.name);
  p.Number(d.inputCount);
  p.Number(d.outputCount);
  p.Number(d.start);
  for (const auto* side : {&d.inputs, &d.outputs}) {
    if (!*side)
      continue;
    p.Number(static_cast<qint32>((*side)->size()));
    for (const SwitcherFileData::Entry& e : **side) {
      p.Mask({e.name.has_value(), e.mac.has_value(), e.host.has_value(), e.id.has_value(), e.sysid.has_value()});
      p.Text(e.name);
      p.Text(e.mac);
      p.Text(e.host);
      p.Number(e.id);
      p.Number(e.sysid);
    }
  }
  if (d.walls) {
    p.Number(static_cast<qint32>(d.walls->size()));
    for (const SwitcherFileData::Wall& w : *d.walls) {
      p.Mask({w.name.has_value(), w.first.has_value(), w.columns.has_value(), w.rows.has_value()});
      p.Text(w.name);
      p.Number(w.first);
      p.Number(w.columns);
      p.Number(w.rows);
    }
  }
  if (d.presets) {
    p.Number(static_cast<qint32>(d.presets->size()));
    for (const SwitcherFileData::Preset& r : *d.presets) {
      // The outputs come before the number here, in mask and data alike, and the reader uses the
      // same order.
      p.Mask({r.name.has_value(), r.outputs.has_value(), r.number.has_value()});
      p.Text(r.name);
      p.Text(r.outputs);
      p.Number(r.number);
    }
  }
  // These last three are written in every case, so the reader takes them without asking the top
  // mask.
  p.Mask({d.tooManyEntries});
  p.Text(d.tooMany);
  p.Number(d.tooManyCount);
  // Drops the spare capacity left from appending, as the bytes are meant to be kept.
  p.bytes.squeeze();
  return p.bytes;
}

bool UnpackSwitcherData(const QByteArray& packed, SwitcherFileData& out) {
  out = {};
  Unpacker u(packed);
  const quint8 top = u.Mask();
  u.Text(top, 0, out.name);
  u.Number(top, 1, out.inputCount);
  u.Number(top, 2, out.outputCount);
  u.Number(top, 3, out.start);
  int bit = 4;
  for (auto* side : {&out.inputs, &out.outputs}) {
    // The bit moves on whether or not the list is there, so inputs test bit 4 and outputs bit 5.
    if (top & (1 << bit++)) {
      auto& list = side->emplace();
      list.resize(static_cast<size_t>(u.Count()));
      for (SwitcherFileData::Entry& e : list) {
        const quint8 mask = u.Mask();
        u.Text(mask, 0, e.name);
        u.Text(mask, 1, e.mac);
        u.Text(mask, 2, e.host);
        u.Number(mask, 3, e.id);
        u.Number(mask, 4, e.sysid);
      }
    }
  }
  if (top & (1 << 6)) {
    auto& list = out.walls.emplace();
    list.resize(static_cast<size_t>(u.Count()));
    for (SwitcherFileData::Wall& w : list) {
      const quint8 mask = u.Mask();
      u.Text(mask, 0, w.name);
      u.Number(mask, 1, w.first);
      u.Number(mask, 2, w.columns);
      u.Number(mask, 3, w.rows);
    }
  }
  if (top & (1 << 7)) {
    auto& list = out.presets.emplace();
    list.resize(static_cast<size_t>(u.Count()));
    for (SwitcherFileData::Preset& r : list) {
      const quint8 mask = u.Mask();
      u.Text(mask, 0, r.name);
      u.Text(mask, 1, r.outputs);
      u.Number(mask, 2, r.number);
    }
  }
  out.tooManyEntries = u.Mask() & 1;
  out.tooMany = u.Text();
  out.tooManyCount = u.Number();
  // Both tests are needed: ok catches data that ends too early, AtEnd catches bytes left over. On
  // failure the record is emptied, so no half-read data gets out.
  if (!u.ok || !u.AtEnd()) {
    out = {};
    return false;
  }
  return true;
}
