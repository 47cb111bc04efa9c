/*
 * Keeps one device driver in memory, its line, timing and address settings plus its command list,
 * and converts it to and from JSON. A load needs a model name first, then takes the header, then
 * hands the commands to one of two readers according to the form found. Both readers mark the
 * standard ids they use in a shared table, and a last step adds placeholders for the ids left
 * over. Names, tree items and commands sit in three lists matched by position, so entries go in
 * through AppendEntry and are cleared together. Saving writes the newer "extkeys" form, whichever
 * form was loaded.
 */
#include "library/cslibrary.h"

#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "library/drivervocabulary.h"
#include "platform/text8.h"

#include <QSet>
#include <algorithm>
#include <string_view>

namespace {

// The reflected form of the common CRC-16 polynomial 0x8005. It has to be the reflected form
// because Crc16Update shifts to the right.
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
  // On a miss `out` keeps its value. LoadJson relies on this: a key that is absent or of another
  // kind leaves the default that Reset put there.
  const Json::Value* v = JsonGet(obj, key, Json::stringValue);
  if (!v)
    return false;
  out = TextOf(*v);
  return true;
}

bool ReadInt(const Json::Value& obj, const char* key, int& out) {
  // JsonCpp tells signed from unsigned integers by type, so both are tried. isInt() then turns
  // away what a 32-bit int cannot hold: 3000000000 is skipped and `out` stays as it was.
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

// A member that is present but not of its kind reads as an empty one of its kind.
const Json::Value& ObjectOrEmpty(const Json::Value& v) {
  // Static, because the function returns a reference that must outlive the call. In the other case
  // the result refers to `v` itself and lasts only as long as `v` does.
  static const Json::Value empty(Json::objectValue);
  return v.isObject() ? v : empty;
}

// Both ends count: index 0 and index kStandardCommandCount each have a slot in the freeIndex
// table, which therefore has one element more than the count.
bool IsStandardIndex(int id) { return id >= 0 && id <= kStandardCommandCount; }

// Placeholder names are the same for every driver: share one copy instead of building each.
const QString& CachedStandardName(int s) {
  // Built on the first call and kept for the whole run. Copying a QString out of it shares the
  // text, so a placeholder costs no new string. `s` must lie in 0 to kStandardCommandCount, as the
  // lookup does no range check.
  static const std::vector<QString> names = [] {
    std::vector<QString> v;
    v.reserve(kStandardCommandCount + 1);
    for (int i = 0; i <= kStandardCommandCount; ++i)
      v.push_back(StandardCommandName(i));
    return v;
  }();
  return names[static_cast<size_t>(s)];
}

// Works as CachedStandardName does, with `n` equal to the number in the text. Callers keep `n`
// within 0 to kMaxInputPlaceholders; AppendLoadPlaceholders does so by clamping.
const QString& CachedInputName(int n) {
  static const std::vector<QString> names = [] {
    std::vector<QString> v;
    v.reserve(kMaxInputPlaceholders + 1);
    for (int i = 0; i <= kMaxInputPlaceholders; ++i)
      v.push_back(QString::asprintf("INPUT %d", i));
    return v;
  }();
  return names[static_cast<size_t>(n)];
}

bool KeyIs(const char* begin, const char* end, std::string_view key) {
  return std::string_view(begin, static_cast<size_t>(end - begin)) == key;
}

// One pass over a command's members; each field keeps the kind rules of ReadText/ReadInt/ReadReal.
void ReadCommandFields(const Json::Value& obj, CLibraryKeyData& c) {
  // Walks what the object holds instead of looking up each known key, so unknown keys cost little
  // and absent ones nothing. A field whose key is missing or of the wrong kind keeps the value `c`
  // came in with.
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    const Json::Value& v = *it;
    const Json::ValueType t = v.type();
    int* intField = nullptr;
    QString* textField = nullptr;
    // The key's length picks the few names worth comparing. A new key must go under the case of
    // its exact length, or it is silently ignored.
    switch (end - begin) {
      case 2:
        if (KeyIs(begin, end, "id"))
          intField = &c.id;
        break;
      case 3:
        if (KeyIs(begin, end, "min"))
          intField = &c.min;
        break;
      case 4:
        if (KeyIs(begin, end, "data"))
          textField = &c.data;
        else if (KeyIs(begin, end, "once"))
          intField = &c.once;
        else if (KeyIs(begin, end, "show"))
          intField = &c.show;
        else if (KeyIs(begin, end, "orig"))
          intField = &c.orig;
        break;
      case 5:
        if (KeyIs(begin, end, "again"))
          intField = &c.again;
        else if (KeyIs(begin, end, "param"))
          intField = &c.param;
        else if (KeyIs(begin, end, "delay") && t == Json::realValue)
          c.delay = v.asDouble();
        break;
      case 6:
        if (KeyIs(begin, end, "repeat"))
          intField = &c.repeat;
        break;
      case 8:
        if (KeyIs(begin, end, "checksum"))
          textField = &c.checksum;
        break;
      case 11:
        if (KeyIs(begin, end, "description"))
          textField = &c.description;
        break;
      default:
        break;
    }
    // The cases above only choose a destination; the kind is checked here once for all of them.
    // "delay" is the exception, stored directly because it is the one real number.
    if (intField && (t == Json::intValue || t == Json::uintValue) && v.isInt())
      *intField = v.asInt();
    else if (textField && t == Json::stringValue)
      *textField = TextOf(v);
  }
}

}  // namespace

// Compares what a command sends and how it repeats. Differences in description, show, orig,
// defined or comboIndex do not count, and delay must match exactly, with no tolerance.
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
  // Stays 0 after a header-only load. The command readers set it afterwards, to 1 for "extkeys"
  // and to 0 for "keys".
  extendedFormat = 0;
  selectedName.clear();
  selectedIndex = -1;
  // Only the pointer is dropped; the tree item itself is not deleted here.
  treeItem = nullptr;
  spareText.clear();
  // These three go together: a position in one means the same command in the others. Pointers
  // handed out by GetCommand and its relatives end here.
  commandNames.clear();
  commandItems.clear();
  commands.clear();
}

void CSLibrary::SaveJson(Json::Value& root, int index) const {
  // A negative index writes into `root` itself. Otherwise element [index] is used, and JsonCpp
  // turns a null root into an array and lengthens it as needed.
  if (index >= 0 && !root.isNull() && !root.isArray())
    return;  // only an array (or nothing yet) has elements
  Json::Value& out = index < 0 ? root : root[static_cast<Json::ArrayIndex>(index)];
  // An object already there is kept, so members not written below survive; a value of another kind
  // is replaced.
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
    // Entries with defined 0 are placeholders that a load makes again, so they are not stored. The
    // id limit is worked out in 64 bits so that a huge swout cannot overflow it; with swout 1, ids
    // below 2 * kIdBlockSize are written.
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
    // The name is the key, so of two commands with the same name the later one is stored. List
    // order is not kept either: JsonCpp sorts members, and the next load takes them in that order.
    extkeys[CStringToStdString(c.name)] = std::move(cmd);
  }
  out["extkeys"] = std::move(extkeys);
}

bool CSLibrary::LoadJson(const Json::Value& root, int /*unused*/, bool keysOnly, bool headerOnly) {
  // The model is read into a local first, so a root without one is refused before anything in the
  // driver changes. It is required for a keysOnly load too, although that load does not store it.
  QString newModel;
  if (!ReadText(root, "model", newModel))
    return false;

  if (!keysOnly) {
    // Must come before the reads below, which leave a field alone when its key is missing. A
    // keysOnly load skips it, so its commands join those already held.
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
    // Only the low 16 bits count, so a polynomial stored as a negative 16-bit number still works:
    // 40961 and -24575 both give 0xA001.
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
  // freeIndex[s] is true while no command of this load has standard id s. The readers clear slots
  // and AppendLoadPlaceholders fills those still true. Slot 0 never leads to a placeholder.
  bool freeIndex[kStandardCommandCount + 1];
  std::fill(std::begin(freeIndex), std::end(freeIndex), true);
  // "extkeys" wins when both are present, and null counts as absent. A value that is no object
  // reads as empty: for "extkeys" that still gives a driver of placeholders, for "keys" it fails
  // the load. With neither, the load succeeds and adds no entries.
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
  // Names from one object are distinct bytes, so only names held before this load can clash.
  QSet<QString> known;
  if (!commandNames.isEmpty())
    known = QSet<QString>(commandNames.begin(), commandNames.end());
  ReserveEntries(extkeys.size());
  // Members iterate in ascending byte order, which decides who takes a standard id.
  for (auto it = extkeys.begin(); it != extkeys.end(); ++it) {
    const Json::Value& value = *it;
    if (!value.isObject())
      continue;
    const char* nameEnd = nullptr;
    const char* nameBegin = it.memberName(&nameEnd);
    QString name = qxms::FromEightBit(nameBegin, static_cast<size_t>(nameEnd - nameBegin));
    // `known` is filled only when commands were held before, so a fresh load skips the hashing
    // altogether. On a clash the command already held stays.
    if (!known.isEmpty() && known.contains(name))
      continue;
    CLibraryKeyData c;
    c.defined = 1;
    ReadCommandFields(value, c);
    // Id 0 means none was given, so one is sought by name, and the first command to claim a
    // standard id gets it. An explicit id is kept even when its slot is already taken.
    if (c.id == 0) {
      const int s = FindStandardIndex(name);
      if (freeIndex[s])
        c.id = s;
    }
    if (IsStandardIndex(c.id))
      freeIndex[c.id] = false;
    if (!known.isEmpty())
      known.insert(name);
    c.name = std::move(name);
    AppendEntry(std::move(c));
  }
}

bool CSLibrary::ReadCommandsFromKeys(const Json::Value& keys, bool (&freeIndex)[101]) {
  // An empty older form is an error, unlike an empty "extkeys". By then LoadJson has already
  // replaced the header, unless only keys were asked for.
  if (keys.empty())
    return false;
  extendedFormat = 0;
  QSet<QString> known;
  if (!commandNames.isEmpty())
    known = QSet<QString>(commandNames.begin(), commandNames.end());
  ReserveEntries(keys.size());
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const Json::Value& value = *it;
    if (!value.isString())
      continue;
    const char* nameEnd = nullptr;
    const char* nameBegin = it.memberName(&nameEnd);
    const QString name = qxms::FromEightBit(nameBegin, static_cast<size_t>(nameEnd - nameBegin));
    if (!known.isEmpty() && known.contains(name))
      continue;
    CLibraryKeyData c;
    c.name = name;
    // The data is kept whole, dashes included; they are only counted for `again`. "1B---" has
    // three after its first two characters, which gives 4, while empty data gives 1.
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
    if (!known.isEmpty())
      known.insert(name);
    AppendEntry(std::move(c));
  }
  return true;
}

void CSLibrary::AppendLoadPlaceholders(const bool (&freeIndex)[101]) {
  // A negative swin gives no inputs, and a huge one is cut to the cap before it sizes anything.
  const int inputs = std::clamp(swin, 0, kMaxInputPlaceholders);
  ReserveEntries(static_cast<size_t>(kStandardCommandCount + inputs));
  for (int s = 1; s <= kStandardCommandCount; ++s) {
    if (!freeIndex[s])
      continue;
    // The two readers set defined to 1 and this step does not; that is how FindCommand and
    // SaveJson tell a placeholder from a real command.
    CLibraryKeyData p;
    p.name = CachedStandardName(s);
    p.id = s;
    AppendEntry(std::move(p));
  }
  // A huge "swin" is kept and written back as it is; only inputs with an id in block 0 get one.
  std::vector<bool> taken(static_cast<size_t>(inputs) + 1, false);
  // Input n has id kStandardCommandCount + n, so a command with id 103 takes the place of INPUT 3.
  // The subtraction is done in 64 bits because an id from a file may be close to the lowest int.
  for (const CLibraryKeyData& c : commands) {
    const int64_t n = static_cast<int64_t>(c.id) - kStandardCommandCount;
    if (n >= 1 && n <= inputs)
      taken[static_cast<size_t>(n)] = true;
  }
  for (int n = 1; n <= inputs; ++n) {
    if (taken[static_cast<size_t>(n)])
      continue;
    CLibraryKeyData p;
    p.name = CachedInputName(n);
    p.id = kStandardCommandCount + n;
    AppendEntry(std::move(p));
  }
}

void CSLibrary::ReserveEntries(size_t more) {
  // `more` is an upper bound, since skipped members and taken ids add nothing. Reserving may move
  // the commands, so pointers into the list do not survive it.
  const size_t want = commands.size() + more;
  commands.reserve(want);
  commandItems.reserve(want);
  commandNames.reserve(static_cast<qsizetype>(want));
}

void CSLibrary::AppendEntry(CLibraryKeyData&& command) {
  // The name is copied before the command is moved, as the move may leave it empty. The null item
  // keeps the lists in step until a tree item is assigned.
  commandNames.append(command.name);
  commandItems.push_back(nullptr);
  commands.push_back(std::move(command));
}

void CSLibrary::AppendEntry(const CLibraryKeyData& command) {
  commandNames.append(command.name);
  commandItems.push_back(nullptr);
  commands.push_back(command);
}

int CSLibrary::FindStandardIndex(const QString& name) { return ::FindStandardIndex(name); }

QString CSLibrary::GetStandardName(int id) {
  // An id is a block number times kIdBlockSize plus a row. Rows up to kStandardCommandCount are
  // standard commands and later ones are inputs, so row 103 is INPUT 3. Outside block 0 the block
  // is appended: 2 * kIdBlockSize + 5 gives standard name 5 followed by " <2>".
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
  // A linear search that returns the first match. With placeholdersOnly, a defined command of that
  // name is passed over and the search goes on.
  for (size_t i = 0; i < commands.size(); ++i)
    if (commands[i].name == name && (!placeholdersOnly || commands[i].defined == 0))
      return static_cast<int>(i);
  return -1;
}

CLibraryKeyData* CSLibrary::GetCommand(const QString& name) {
  const int pos = FindCommand(name, false);
  // Points into `commands`, so it holds only until the list grows or is cleared.
  return pos < 0 ? nullptr : &commands[static_cast<size_t>(pos)];
}

int CSLibrary::FindById(int id) const {
  // Ids need not be unique, as a file may repeat one; the earliest entry is returned.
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
  // An output owns one block of ids, and comboIndex is compared only inside it; output 0 covers 0
  // to kIdBlockSize - 1. 64 bits keep the product from overflowing.
  const int64_t base = static_cast<int64_t>(output) * kIdBlockSize;
  for (CLibraryKeyData& c : commands)
    if (c.id >= base && c.id < base + kIdBlockSize && c.comboIndex == comboIndex)
      return &c;
  return nullptr;
}

QString CSLibrary::GetCommandData(const QString& name) const {
  const int pos = FindCommand(name, false);
  // An unknown name gives an empty text, just as a command without data does.
  return pos < 0 ? QString() : commands[static_cast<size_t>(pos)].data;
}

LibraryTreeItem CSLibrary::GetCommandItem(const QString& name) const {
  // Searches the name list and uses the position in the item list, which works only while the two
  // stay in step. Null means either an unknown name or a command with no tree item yet.
  const qsizetype pos = commandNames.indexOf(name);
  if (pos < 0 || static_cast<size_t>(pos) >= commandItems.size())
    return nullptr;
  return commandItems[static_cast<size_t>(pos)];
}
