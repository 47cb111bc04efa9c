#include "library/cslibrary.h"

#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "library/drivervocabulary.h"
#include "platform/text8.h"

#include <QSet>
#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

constexpr uint16_t kDefaultPolynom = 0xA001;

// A string value's 8-bit text, by its length: a NUL inside it is kept.
QString TextOf(const Json::Value& v) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v.getString(&begin, &end))
    return QString();
  return qxms::FromEightBit(begin, static_cast<size_t>(end - begin));
}

// Kinds are strict: 1 is no real and 1.0 no integer, whatever JsonCpp's isInt/isDouble say.
bool ReadText(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = JsonGet(obj, key, Json::stringValue);
  if (!v)
    return false;
  out = TextOf(*v);
  return true;
}

bool ReadInt(const Json::Value& obj, const char* key, int& out) {
  const Json::Value* v = JsonGet(obj, key, Json::intValue);
  if (!v)
    v = JsonGet(obj, key, Json::uintValue);
  if (!v || !v->isInt())
    return false;
  out = v->asInt();
  return true;
}

bool ReadReal(const Json::Value& obj, const char* key, double& out) {
  const Json::Value* v = JsonGet(obj, key, Json::realValue);
  if (!v)
    return false;
  out = v->asDouble();
  return true;
}

// JsonCpp's find() throws on anything but an object or null.
const Json::Value* Member(const Json::Value& obj, std::string_view key) {
  return obj.isObject() ? obj.find(key.data(), key.data() + key.size()) : nullptr;
}

Json::Value Text(const QString& text) { return Json::Value(CStringToStdString(text)); }

QString MemberName(const std::string& name) { return qxms::FromEightBit(name); }

// A member that is present but not of its kind reads as an empty one of its kind.
const Json::Value& ObjectOrEmpty(const Json::Value& v) {
  static const Json::Value empty(Json::objectValue);
  return v.isObject() ? v : empty;
}

bool IsStandardIndex(int id) { return id >= 0 && id <= kStandardCommandCount; }

}  // namespace

bool CLibraryKeyData::IsSame(const CLibraryKeyData* other) const {
  if (!other)
    return false;
  return IsSameString(name, other->name) && IsSameString(data, other->data) &&
         IsSameString(checksum, other->checksum) && id == other->id && once == other->once &&
         again == other->again && param == other->param && repeat == other->repeat && min == other->min &&
         delay == other->delay;
}

CSLibrary::CSLibrary()
    : baudrate(QStringLiteral("57600")),
      nbit(QStringLiteral("8")),
      parity(QStringLiteral("None")),
      stop(QStringLiteral("1")),
      encrypt(QStringLiteral("DEC")),
      flowcntr(QStringLiteral("None")),
      delay(0.02),
      swout(0),
      swin(16),
      repeat(0),
      min(1),
      year(0),
      mon(0),
      day(0),
      first(0.1),
      next(0.1),
      level(-5.0),
      carriage(0),
      isURL(0),
      port(23),
      headLen(0),
      polynom(kDefaultPolynom),
      handshaking(QStringLiteral("0")),
      telnet(QStringLiteral("0")),
      official(QStringLiteral("0")),
      interchardelay(QStringLiteral("0")),
      extendedFormat(1),
      checked(0),
      control(kPortTypeOther),
      brand(nullptr),
      type(nullptr),
      selectedIndex(-1),
      spareIndices{-1, -1, -1},
      treeItem(nullptr) {}

CSLibrary::~CSLibrary() { Reset(); }

void CSLibrary::Reset() {
  model.clear();
  baudrate = QStringLiteral("57600");
  nbit = QStringLiteral("8");
  parity = QStringLiteral("None");
  stop = QStringLiteral("1");
  flowcntr = QStringLiteral("None");
  delay = 0.02;
  encrypt = QStringLiteral("DEC");
  repeat = 0;
  min = 1;
  first = 0.1;
  next = 0.1;
  level = -5.0;
  carriage = 0;
  isURL = 0;
  url.clear();
  port = 23;
  headLen = 0;
  polynom = kDefaultPolynom;
  swout = 0;
  swin = 16;
  control = kPortTypeOther;
  year = mon = day = 0;
  libraryName.clear();
  checked = 0;
  extendedFormat = 0;
  selectedName.clear();
  selectedIndex = -1;
  treeItem = nullptr;
  spareText.clear();
  commandNames.clear();
  commandItems.clear();
  commands.clear();
}

void CSLibrary::SaveJson(Json::Value& root, int index) const {
  if (index >= 0 && !root.isNull() && !root.isArray())
    return;  // only an array (or nothing yet) has elements
  Json::Value& out = index < 0 ? root : root[static_cast<Json::ArrayIndex>(index)];
  if (!out.isNull() && !out.isObject())
    out = Json::Value(Json::objectValue);

  out["model"] = Text(model);
  out["baudrate"] = Text(baudrate);
  out["nbit"] = Text(nbit);
  out["parity"] = Text(parity);
  out["stop"] = Text(stop);
  out["flowcntr"] = Text(flowcntr);
  out["delay"] = delay;
  out["encrypt"] = Text(encrypt);
  out["repeat"] = repeat;
  out["swout"] = swout;
  out["swin"] = swin;
  out["min"] = min;
  out["first"] = first;
  out["next"] = next;
  out["level"] = level;
  out["carriage"] = carriage;
  out["handshaking"] = Text(handshaking);
  out["telnet"] = Text(telnet);
  out["official"] = Text(official);
  out["interchardelay"] = Text(interchardelay);
  out["comment"] = Text(comment);
  out["control"] = control;
  out["isURL"] = isURL;
  out["url"] = Text(url);
  out["headLen"] = headLen;
  out["polynom"] = static_cast<int>(polynom);
  out["port"] = port;
  out["year"] = year;
  out["mon"] = mon;
  out["day"] = day;

  // Commands of output blocks the driver no longer has stay out.
  const int64_t idLimit = (static_cast<int64_t>(swout) + 1) * kIdBlockSize;
  Json::Value extkeys(Json::objectValue);
  for (const CLibraryKeyData& c : commands) {
    if (!c.defined || c.id >= idLimit)
      continue;
    Json::Value cmd(Json::objectValue);
    cmd["data"] = Text(c.data);
    cmd["description"] = Text(c.description);
    cmd["id"] = c.id;
    cmd["once"] = c.once;
    cmd["again"] = c.again;
    cmd["param"] = c.param;
    cmd["repeat"] = c.repeat;
    cmd["min"] = c.min;
    cmd["show"] = c.show;
    cmd["delay"] = c.delay;
    cmd["checksum"] = Text(c.checksum);
    cmd["orig"] = c.orig;
    extkeys[CStringToStdString(c.name)] = std::move(cmd);
  }
  out["extkeys"] = std::move(extkeys);
}

bool CSLibrary::LoadJson(const Json::Value& root, int /*unused*/, bool keysOnly, bool headerOnly) {
  QString newModel;
  if (!ReadText(root, "model", newModel))
    return false;

  if (!keysOnly) {
    Reset();
    model = newModel;
    ReadText(root, "baudrate", baudrate);
    ReadText(root, "nbit", nbit);
    ReadText(root, "parity", parity);
    ReadText(root, "stop", stop);
    ReadText(root, "flowcntr", flowcntr);
    ReadReal(root, "delay", delay);
    ReadText(root, "encrypt", encrypt);
    ReadInt(root, "swout", swout);
    ReadInt(root, "swin", swin);
    ReadInt(root, "repeat", repeat);
    ReadInt(root, "min", min);
    ReadReal(root, "first", first);
    ReadReal(root, "next", next);
    ReadReal(root, "level", level);
    ReadInt(root, "carriage", carriage);
    ReadText(root, "handshaking", handshaking);
    ReadText(root, "telnet", telnet);
    ReadText(root, "official", official);
    ReadText(root, "interchardelay", interchardelay);
    ReadText(root, "comment", comment);
    ReadInt(root, "control", control);
    ReadInt(root, "isURL", isURL);
    ReadText(root, "url", url);
    ReadInt(root, "headLen", headLen);
    int poly = 0;
    if (ReadInt(root, "polynom", poly))
      polynom = static_cast<uint16_t>(static_cast<uint32_t>(poly) & 0xFFFFu);
    ReadInt(root, "port", port);
    ReadInt(root, "year", year);
    ReadInt(root, "mon", mon);
    ReadInt(root, "day", day);
  }

  if (headerOnly)
    return true;
  const Json::Value* extkeys = Member(root, "extkeys");
  const Json::Value* keys = Member(root, "keys");
  bool freeIndex[kStandardCommandCount + 1];
  std::fill(std::begin(freeIndex), std::end(freeIndex), true);
  if (extkeys && !extkeys->isNull()) {
    ReadCommandsFromExtKeys(ObjectOrEmpty(*extkeys), freeIndex);
  } else if (keys && !keys->isNull()) {
    if (!ReadCommandsFromKeys(ObjectOrEmpty(*keys), freeIndex))
      return false;
  } else {
    return true;
  }
  AppendLoadPlaceholders(freeIndex);
  return true;
}

void CSLibrary::ReadCommandsFromExtKeys(const Json::Value& extkeys, bool (&freeIndex)[101]) {
  extendedFormat = 1;
  QSet<QString> known(commandNames.begin(), commandNames.end());
  // getMemberNames lists the names in ascending byte order, which decides who takes a standard id.
  for (const std::string& member : extkeys.getMemberNames()) {
    const Json::Value& value = *extkeys.find(member.data(), member.data() + member.size());
    const QString name = MemberName(member);
    if (!value.isObject() || known.contains(name))
      continue;
    CLibraryKeyData c;
    c.name = name;
    c.defined = 1;
    ReadText(value, "data", c.data);
    ReadText(value, "description", c.description);
    ReadInt(value, "id", c.id);
    if (c.id == 0) {
      const int s = FindStandardIndex(name);
      if (freeIndex[s])
        c.id = s;
    }
    if (IsStandardIndex(c.id))
      freeIndex[c.id] = false;
    ReadInt(value, "once", c.once);
    ReadInt(value, "again", c.again);
    ReadInt(value, "param", c.param);
    ReadInt(value, "repeat", c.repeat);
    ReadInt(value, "min", c.min);
    ReadInt(value, "show", c.show);
    ReadReal(value, "delay", c.delay);
    ReadInt(value, "orig", c.orig);
    ReadText(value, "checksum", c.checksum);
    known.insert(name);
    AppendEntry(c);
  }
}

bool CSLibrary::ReadCommandsFromKeys(const Json::Value& keys, bool (&freeIndex)[101]) {
  if (keys.empty())
    return false;
  extendedFormat = 0;
  QSet<QString> known(commandNames.begin(), commandNames.end());
  for (const std::string& member : keys.getMemberNames()) {
    const Json::Value& value = *keys.find(member.data(), member.data() + member.size());
    const QString name = MemberName(member);
    if (!value.isString() || known.contains(name))
      continue;
    CLibraryKeyData c;
    c.name = name;
    c.data = TextOf(value);
    c.orig = 1;
    c.defined = 1;
    // The older form kept the repeat count as dashes in the data, after its first two characters.
    c.again = 1 + static_cast<int>(std::count(c.data.begin() + std::min<qsizetype>(2, c.data.size()),
                                              c.data.end(), QLatin1Char('-')));
    const int s = FindStandardIndex(name);
    if (freeIndex[s])
      c.id = s;
    freeIndex[c.id] = false;
    known.insert(name);
    AppendEntry(c);
  }
  return true;
}

void CSLibrary::AppendLoadPlaceholders(const bool (&freeIndex)[101]) {
  for (int s = 1; s <= kStandardCommandCount; ++s) {
    if (!freeIndex[s])
      continue;
    CLibraryKeyData p;
    p.name = StandardCommandName(s);
    p.id = s;
    AppendEntry(p);
  }
  // A huge "swin" is kept and written back as it is; only inputs with an id in block 0 get one.
  std::unordered_set<int> ids;
  for (const CLibraryKeyData& c : commands)
    ids.insert(c.id);
  const int inputs = std::min(swin, kMaxInputPlaceholders);
  for (int n = 1; n <= inputs; ++n) {
    const int id = kStandardCommandCount + n;
    if (ids.count(id))
      continue;
    CLibraryKeyData p;
    p.name = QString::asprintf("INPUT %d", n);
    p.id = id;
    AppendEntry(p);
  }
}

void CSLibrary::AppendEntry(const CLibraryKeyData& command) {
  commandNames.append(command.name);
  commandItems.push_back(nullptr);
  commands.push_back(command);
}

int CSLibrary::FindStandardIndex(const QString& name) { return ::FindStandardIndex(name); }

QString CSLibrary::GetStandardName(int id) {
  const int r = id % kIdBlockSize;
  // A negative remainder (a negative id from a file) has no row: it shows as a custom command.
  if (r <= 0)
    return StandardCommandName(0);
  const int block = id / kIdBlockSize;
  if (id < kIdBlockSize) {
    if (r <= kStandardCommandCount)
      return StandardCommandName(r);
    return QString::asprintf("INPUT %d", id - kStandardCommandCount);
  }
  if (r <= kStandardCommandCount)
    return StandardCommandName(r) + QString::asprintf(" <%d>", block);
  return QString::asprintf("INPUT %d <%d>", r - kStandardCommandCount, block);
}

int CSLibrary::FindCommand(const QString& name, bool placeholdersOnly) const {
  for (size_t i = 0; i < commands.size(); ++i)
    if (commands[i].name == name && (!placeholdersOnly || commands[i].defined == 0))
      return static_cast<int>(i);
  return -1;
}

CLibraryKeyData* CSLibrary::GetCommand(const QString& name) {
  const int pos = FindCommand(name, false);
  return pos < 0 ? nullptr : &commands[static_cast<size_t>(pos)];
}

int CSLibrary::FindById(int id) const {
  for (size_t i = 0; i < commands.size(); ++i)
    if (commands[i].id == id)
      return static_cast<int>(i);
  return -1;
}

CLibraryKeyData* CSLibrary::GetCommandById(int id) {
  const int pos = FindById(id);
  return pos < 0 ? nullptr : &commands[static_cast<size_t>(pos)];
}

CLibraryKeyData* CSLibrary::GetCommandByComboIndex(int comboIndex, int output) {
  const int64_t base = static_cast<int64_t>(output) * kIdBlockSize;
  for (CLibraryKeyData& c : commands)
    if (c.id >= base && c.id < base + kIdBlockSize && c.comboIndex == comboIndex)
      return &c;
  return nullptr;
}

QString CSLibrary::GetCommandData(const QString& name) const {
  const int pos = FindCommand(name, false);
  return pos < 0 ? QString() : commands[static_cast<size_t>(pos)].data;
}

LibraryTreeItem CSLibrary::GetCommandItem(const QString& name) const {
  const qsizetype pos = commandNames.indexOf(name);
  if (pos < 0 || static_cast<size_t>(pos) >= commandItems.size())
    return nullptr;
  return commandItems[static_cast<size_t>(pos)];
}
