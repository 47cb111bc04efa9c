// Copying, comparing and editing a driver's command list.
#include "library/cslibrary.h"
#include "library/cslibrarymanager.h"

#include "library/drivervocabulary.h"

#include <QSet>
#include <algorithm>
#include <functional>

namespace {

// Drops the command part of an id and keeps its output block: 2005 gives 2000, and input id 101
// gives 0. The result is also the id that custom commands of that block carry.
int BlockBase(int id) { return id - id % kIdBlockSize; }

// The fields a command takes from another when it is inserted, updated or copied.
void TakeValues(CLibraryKeyData& to, const CLibraryKeyData& from) {
  // `id` and `position` are left out because each caller works them out itself. The request bytes,
  // done mark, combo index, `once` and `again` are not taken either, so an updated command keeps
  // its own and a new one starts from the defaults.
  to.name = from.name;
  to.data = from.data;
  to.description = from.description;
  to.checksum = from.checksum;
  to.param = from.param;
  to.repeat = from.repeat;
  to.min = from.min;
  to.show = from.show;
  to.orig = from.orig;
  to.defined = from.defined;
  to.delay = from.delay;
}

}  // namespace

// Goes through the driver object, so the clone gets what SaveJson writes and LoadJson reads back.
// The selection is copied separately afterwards.
std::unique_ptr<CSLibrary> CSLibrary::Clone() const {
  Json::Value object(Json::objectValue);
  SaveJson(object, -1);
  auto clone = std::make_unique<CSLibrary>();
  clone->LoadJson(object, 0, false, false);
  clone->selectedName = selectedName;
  clone->selectedIndex = selectedIndex;
  return clone;
}

bool CSLibrary::CopyFrom(const CSLibrary* other) {
  if (!other)
    return false;
  Json::Value object(Json::objectValue);
  other->SaveJson(object, -1);
  // Held by value because loading into this same driver could change `selectedName` before it is
  // used.
  const QString selection = other->selectedName;  // the other may be this driver
  const bool ok = LoadJson(object, 0, false, false);
  // The name is looked up again in the list as it stands after loading, so the index fits that
  // list; a name no longer there leaves nothing selected. This happens even when loading reports
  // failure.
  SelectCommand(selection);
  return ok;
}

// Unlike CopyFrom, hands `keysOnly` on to the loader and does not carry over the other driver's
// selection.
bool CSLibrary::MergeFrom(const CSLibrary* other, bool keysOnly) {
  if (!other)
    return false;
  Json::Value object(Json::objectValue);
  other->SaveJson(object, -1);
  return LoadJson(object, 0, keysOnly, false);
}

// The copy has no commands taken from this driver, and its devices, brand and type are not set
// from here either.
std::unique_ptr<CSLibrary> CSLibrary::CloneHeader() const {
  auto copy = std::make_unique<CSLibrary>();
  copy->model = model;
  copy->baudrate = baudrate;
  copy->nbit = nbit;
  copy->parity = parity;
  copy->stop = stop;
  copy->encrypt = encrypt;
  copy->swout = swout;
  copy->swin = swin;
  copy->repeat = repeat;
  copy->min = min;
  copy->first = first;
  copy->next = next;
  copy->delay = delay;
  copy->carriage = carriage;
  copy->isURL = isURL;
  copy->url = url;
  copy->port = port;
  copy->headLen = headLen;
  copy->polynom = polynom;
  copy->handshaking = handshaking;
  copy->telnet = telnet;
  copy->official = official;
  copy->interchardelay = interchardelay;
  copy->comment = comment;
  copy->libraryName = libraryName;
  copy->control = control;
  copy->year = year;
  copy->mon = mon;
  copy->day = day;
  return copy;
}

bool CSLibrary::CopyHeaderFrom(const CSLibrary* other) {
  if (!other)
    return false;
  if (other == this)
    return true;
  // CloneHeader decides what arrives here, so a new header field must be added both there and in
  // the assignments below. This driver's commands, devices, brand and type stay as they are.
  const std::unique_ptr<CSLibrary> header = other->CloneHeader();
  model = header->model;
  baudrate = header->baudrate;
  nbit = header->nbit;
  parity = header->parity;
  stop = header->stop;
  encrypt = header->encrypt;
  swout = header->swout;
  swin = header->swin;
  repeat = header->repeat;
  min = header->min;
  first = header->first;
  next = header->next;
  delay = header->delay;
  carriage = header->carriage;
  isURL = header->isURL;
  url = header->url;
  port = header->port;
  headLen = header->headLen;
  polynom = header->polynom;
  handshaking = header->handshaking;
  telnet = header->telnet;
  official = header->official;
  interchardelay = header->interchardelay;
  comment = header->comment;
  libraryName = header->libraryName;
  control = header->control;
  year = header->year;
  mon = header->mon;
  day = header->day;
  // Taken straight from the other driver, since CloneHeader does not carry it.
  extendedFormat = other->extendedFormat;
  return true;
}

// Compares settings and commands, not identity: two drivers that differ only in model name,
// comment or date count as the same. The doubles must match exactly.
bool CSLibrary::IsSameAs(const CSLibrary* other) const {
  if (!other)
    return false;
  if (baudrate != other->baudrate || nbit != other->nbit || parity != other->parity || stop != other->stop ||
      encrypt != other->encrypt || flowcntr != other->flowcntr)
    return false;
  if (delay != other->delay || first != other->first || next != other->next || level != other->level)
    return false;
  if (swout != other->swout || swin != other->swin || repeat != other->repeat || min != other->min ||
      carriage != other->carriage || isURL != other->isURL || headLen != other->headLen ||
      polynom != other->polynom || extendedFormat != other->extendedFormat || control != other->control)
    return false;
  // Placeholders count too, and entries are compared position by position, so the same commands in
  // another order make the drivers different.
  if (commands.size() != other->commands.size())
    return false;
  for (size_t i = 0; i < commands.size(); ++i)
    if (!commands[i].IsSame(&other->commands[i]))
      return false;
  return true;
}

int CSLibrary::PositionOf(const CLibraryKeyData* command) const {
  if (commands.empty())
    return -1;
  // The pointer may belong to an object outside the list. std::less gives a total order even for
  // unrelated pointers, which the plain < operator does not promise, and the subtraction below is
  // valid only once the pointer is known to lie inside the array.
  const std::less<const CLibraryKeyData*> before;
  const CLibraryKeyData* first = commands.data();
  const CLibraryKeyData* end = first + commands.size();
  if (before(command, first) || !before(command, end))
    return -1;
  return static_cast<int>(command - first);
}

bool CSLibrary::InsertCommand(const QString& name, const CLibraryKeyData* source, int position) {
  if (!source || FindCommand(name, false) >= 0 || position > static_cast<int>(commands.size()))
    return false;
  // A copy: the source may be an entry of this list, which the placeholder removal moves.
  const CLibraryKeyData from = *source;
  // Choosing the id, for a source with id 2005: if a defined command holds 2005, the new one
  // becomes a custom command with id 2000; if a placeholder holds it, the placeholder is removed
  // and 2005 is taken over; if nobody holds it, 2005 is used as it is.
  CLibraryKeyData command;
  const int base = BlockBase(from.id);
  command.id = base;
  if (from.id % kIdBlockSize != 0) {
    command.id = from.id;
    const int holder = FindById(from.id);
    if (holder >= 0) {
      if (commands[static_cast<size_t>(holder)].defined)
        command.id = base;
      else
        RemoveAt(holder, true);
    }
  }
  // Below 0 appends; so does a position that the removal above pushed past the end.
  const int count = static_cast<int>(commands.size());
  // With 10 entries and position 10, removing a placeholder leaves 9, and the command goes in at
  // 9.
  if (position < 0 || position > count)
    position = count;
  TakeValues(command, from);
  command.position = position;
  // All three lists get an entry at the same index, which keeps them parallel. The new command has
  // no tree item yet.
  commandNames.insert(position, name);
  commandItems.insert(commandItems.begin() + position, nullptr);
  commands.insert(commands.begin() + position, command);
  // Must follow the insertions, as the selection is found by name in the list. It also replaces
  // the selection that RemoveAt made if a placeholder was dropped.
  SelectCommand(name);
  return true;
}

// `placeholderOnly` both narrows the search to placeholders and tells RemoveAt not to create a new
// one for the id.
bool CSLibrary::RemoveCommand(const QString& name, bool placeholderOnly) {
  const int position = FindCommand(name, placeholderOnly);
  if (position < 0)
    return false;
  RemoveAt(position, placeholderOnly);
  return true;
}

// The position must be valid; it is not checked here. Removing a command with id 2005 appends a
// placeholder for 2005 at the end of the list, not in the old place, while a custom command with
// id 2000 leaves nothing behind.
void CSLibrary::RemoveAt(int position, bool placeholderOnly) {
  const size_t at = static_cast<size_t>(position);
  // Read before the erase, because it is needed for the placeholder at the end.
  const int id = commands[at].id;
  commandNames.removeAt(position);
  commandItems.erase(commandItems.begin() + position);
  commands.erase(commands.begin() + position);
  if (commands.empty()) {
    selectedName.clear();
    selectedIndex = -1;
  } else {
    // Selection moves to the entry before the removed one, or to the new first entry if the first
    // was removed.
    SelectCommand(commandNames.at(position > 0 ? position - 1 : 0));
  }
  // A standard command or input given up becomes free again.
  if (id % kIdBlockSize > 0 && !placeholderOnly)
    AddPlaceholder(id);
}

bool CSLibrary::UpdateCommand(CLibraryKeyData* target, const CLibraryKeyData* source) {
  if (!target || !source)
    return false;
  // The target is held by its position (when it is one of ours), the source by value: appending
  // and removing placeholders below moves the entries of the list.
  const CLibraryKeyData from = *source;
  // -1 means the target is a separate object, which changes to the list do not move.
  int at = PositionOf(target);
  // Finds the target anew at each use, since a reference kept across an append or removal could
  // dangle.
  const auto targetRef = [&]() -> CLibraryKeyData& {
    return at >= 0 ? commands[static_cast<size_t>(at)] : *target;
  };
  const int base = BlockBase(from.id);
  // Example: the target has id 2005 at position 4 and the source has 2007, held by a placeholder
  // at position 2. A placeholder for 2005 is appended, the target takes 2007, the old holder is
  // removed and `at` drops to 3. Had a defined command held 2007, the target would become custom
  // with id 2000.
  if (targetRef().id != from.id) {
    const int oldId = targetRef().id;
    if (oldId % kIdBlockSize > 0)
      AddPlaceholder(oldId);  // appended after the target: its position holds
    targetRef().id = base;
    const int holder = FindById(from.id);
    targetRef().id = from.id;
    // The holder is the target itself only when it already has the id; it never removes itself.
    if (holder >= 0 && holder != at) {
      if (commands[static_cast<size_t>(holder)].defined) {
        // For a custom source id such as 2000, which several commands may share, this changes
        // nothing, as the base is that same id.
        targetRef().id = base;
      } else {
        RemoveAt(holder, true);
        if (at > holder)
          --at;
      }
    }
  }
  if (at >= 0) {
    commandNames[at] = from.name;
  } else {
    // The old name has to be looked up before TakeValues overwrites it.
    const int named = FindCommand(targetRef().name, false);
    if (named >= 0)
      commandNames[named] = from.name;
  }
  // From here on the list no longer changes size, so holding a plain reference is fine.
  CLibraryKeyData& to = targetRef();
  TakeValues(to, from);
  // Only the stored field follows the source; the entry itself stays where it is in the list.
  to.position = from.position;
  return true;
}

// The caller owns the copy, and later list changes do not touch it. Returns null for an unknown
// name.
std::unique_ptr<CLibraryKeyData> CSLibrary::CopyCommand(const QString& name) const {
  const int position = FindCommand(name, false);
  if (position < 0)
    return nullptr;
  const CLibraryKeyData& from = commands[static_cast<size_t>(position)];
  auto copy = std::make_unique<CLibraryKeyData>();
  TakeValues(*copy, from);
  copy->id = from.id;
  // The actual place in the list, not the `position` value stored in the entry.
  copy->position = position;
  return copy;
}

// `defined` keeps its default 0, which is what makes the entry a placeholder. It goes to the end,
// so existing indices hold, but pointers to commands may not.
void CSLibrary::AddPlaceholder(int id) {
  CLibraryKeyData placeholder;
  placeholder.name = GetStandardName(id);
  placeholder.id = id;
  AppendEntry(placeholder);
}

// Keeps name and index in step: an unknown name leaves an empty name and index -1.
void CSLibrary::SelectCommand(const QString& name) {
  selectedName = name;
  selectedIndex = FindCommand(name, false);
  if (selectedIndex < 0)
    selectedName.clear();
}

// A free name comes back unchanged. If "X" is taken, "X_copy01", "X_copy02" and so on are tried.
QString CSLibrary::MakeUniqueCommandName(const QString& name) const {
  static const QString kCopy = QStringLiteral("_copy");
  QString result = name;
  QString candidate = name;
  int counter = 1;
  QString stem = name + kCopy;
  // "X_copy05" goes on from its own counter: "X_copy06".
  if (name.size() >= 7 && name.right(7).startsWith(kCopy)) {
    // The two characters after "_copy" need not be a number: leading spaces are skipped, and
    // without a digit there the whole name is kept as the stem.
    const QString digits = name.right(2);
    const auto isDigit = [&digits](qsizetype i) {
      return i < digits.size() && digits.at(i).unicode() >= '0' && digits.at(i).unicode() <= '9';
    };
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i) == QLatin1Char(' '))
      ++i;
    if (isDigit(i)) {
      int number = 0;
      for (; isDigit(i); ++i)
        number = number * 10 + (digits.at(i).unicode() - '0');
      counter = number;
      stem = name.left(name.size() - 7) + kCopy;
    }
  }
  // Built once, so each try is a hash look-up instead of a scan of the list.
  const QSet<QString> taken(commandNames.begin(), commandNames.end());
  for (;;) {
    if (!taken.contains(candidate)) {
      result = candidate;
      break;
    }
    // The counter stays at two digits. With "X_copy05" to "X_copy99" taken, the stem becomes
    // "X_copy05_copy" and "X_copy05_copy01" is tried next. As the stem keeps growing and the list
    // is finite, the loop ends.
    if (counter == 100) {
      stem = result + kCopy;
      result += QStringLiteral("_copy01");
      counter = 1;
    }
    candidate = stem + QString::asprintf("%02d", counter);
    ++counter;
  }
  return result;
}

void CSLibrary::ListFreeNames(QStringList& list, int output) const {
  // Names are added to what the list already holds, and this one goes in first even if no
  // placeholder is free.
  list.append(StandardCommandName(0));
  // 64-bit, so a large output number cannot overflow the product. Output 2 covers ids 2000 to
  // 2999.
  const int64_t base = static_cast<int64_t>(output) * kIdBlockSize;
  for (const CLibraryKeyData& c : commands)
    if (!c.defined && c.id >= base && c.id < base + kIdBlockSize)
      list.append(c.name);
}

// `defined` has to be tested as well, because placeholders have `show` set to 1 by default.
int CSLibrary::CountShownCommands() const {
  return static_cast<int>(
      std::count_if(commands.begin(), commands.end(), [](const CLibraryKeyData& c) { return c.defined && c.show; }));
}

// Returns the first pending command in list order, and the same one again until it is marked done
// or the list changes. Null means none is left.
CLibraryKeyData* CSLibrary::NextPendingCommand() {
  for (CLibraryKeyData& c : commands)
    if (c.defined && c.show && !c.done)
      return &c;
  return nullptr;
}

int CSLibrary::CountPendingCommands() const {
  return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                        [](const CLibraryKeyData& c) { return c.defined && c.show && !c.done; }));
}

// Clears hidden commands and placeholders too, so one shown later starts as pending.
void CSLibrary::ClearDoneMarks() {
  for (CLibraryKeyData& c : commands)
    c.done = 0;
}

void CSLibrary::MarkDoneByName(const QString& name) {
  if (CLibraryKeyData* c = GetCommand(name))
    c->done = 1;
}

// Custom commands of a block share one id, so an id singles out only a standard command or an
// input. An unknown id is ignored.
void CSLibrary::MarkDoneById(int id) {
  if (CLibraryKeyData* c = GetCommandById(id))
    c->done = 1;
}

// Devices are told apart by pointer, and a second add of the same one is refused, so one removal
// is enough.
bool CSLibrary::AddDevice(CSDevice* device) {
  if (std::find(devices.begin(), devices.end(), device) != devices.end())
    return false;
  devices.push_back(device);
  return true;
}

bool CSLibrary::RemoveDevice(CSDevice* device) {
  const auto it = std::find(devices.begin(), devices.end(), device);
  if (it == devices.end())
    return false;
  // Only the link is dropped; the device itself is not deleted.
  devices.erase(it);
  return true;
}

void CSLibrary::SetChecked(bool value) {
  // Set before the brand is called, so the brand can already see the new value.
  checked = value ? 1 : 0;
  if (brand)
    brand->UpdateChecked();
}

void CSLibrary::ResetSpareIndices() { std::fill(std::begin(spareIndices), std::end(spareIndices), -1); }
