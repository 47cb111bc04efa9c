// A driver in a tree and in a command combo box, and the pair-data texts.
#include "library/cslibrary.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/devicetree.h"
#include "library/drivervocabulary.h"

#include <array>

namespace {

constexpr int kImageDriver = 74;
constexpr int kImageGroup = 75;
constexpr int kImageFirstCommand = 76;  // + the driver's port type
// "Common/All" and one group per output 1..255.
constexpr int kGroupCount = 256;

// A command must be defined, shown and carry data to appear in the tree or the combo; every pass
// below tests this, so one that fails any part is skipped without a gap.
bool Eligible(const CLibraryKeyData& c) { return c.defined && c.show != 0 && !c.data.isEmpty(); }

// The three passes: standard commands 1..100 and inputs 1..swin first (when ordered), then
// everything still unplaced in list order. `place` is called once per command in that order
// and answers whether the command got its place.
template <class Unplaced, class Place>
void RunPasses(const std::vector<CLibraryKeyData>& commands, int swin, bool ordered, Unplaced unplaced, Place place) {
  // One pass walks the whole list for a single remainder, so the same function on several outputs
  // comes out together, in list order.
  auto pass = [&](int r) {
    for (size_t i = 0; i < commands.size(); ++i)
      if (commands[i].id % kIdBlockSize == r && Eligible(commands[i]) && unplaced(i))
        place(i);
  };
  if (ordered) {
    for (int r = 1; r <= kStandardCommandCount; ++r)
      pass(r);
    // A negative swin counts as 0 and a large one is cut at kMaxInputPlaceholders. Inputs beyond
    // the cut are not lost: the last pass still offers them.
    const int lastInput = kStandardCommandCount + std::min(std::max(swin, 0), kMaxInputPlaceholders);
    for (int r = kFirstInputIndex; r <= lastInput; ++r)
      pass(r);
  }
  // Picks up custom commands and leftover inputs. Without ordering this is the sole pass, so the
  // result follows the list. A command that got no tree item earlier still counts as unplaced and
  // is offered again here.
  for (size_t i = 0; i < commands.size(); ++i)
    if (Eligible(commands[i]) && unplaced(i))
      place(i);
}

}  // namespace

// The id packs output and function: the quotient by kIdBlockSize is the output, the remainder the
// function. With 100 standard commands, remainder 103 on output 2 gives "#INPUT 3 <2> (name)";
// output 0 drops the angle brackets.
QString CSLibrary::CommandLabel(const CLibraryKeyData& command) {
  const int r = command.id % kIdBlockSize;
  const int o = command.id / kIdBlockSize;
  // A negative remainder (a negative id from a file) has no standard row: a custom command.
  if (r <= 0)
    return command.name;
  QString label;
  if (r <= kStandardCommandCount) {
    label = QStringLiteral("#") + StandardCommandName(r);
    if (o > 0)
      label += QString::asprintf(" <%d>", o);
  } else {
    label = o > 0 ? QString::asprintf("#INPUT %d <%d>", r - kStandardCommandCount, o)
                  : QString::asprintf("#INPUT %d", r - kStandardCommandCount);
  }
  return label + QStringLiteral(" (") + command.name + QStringLiteral(")");
}

// Builds the branch in the order driver item, devices, output groups, commands, since each level
// needs its parent's handle. With intoParent the groups hang directly under parent, and neither a
// driver item nor a device list is made. The item is kept in treeItem in each mode.
LibraryTreeItem CSLibrary::InsertIntoTree(IDeviceTree* tree, LibraryTreeItem parent, bool expand, bool rootOnly,
                                          bool ordered, bool intoParent) {
  if (!tree)
    return nullptr;
  LibraryTreeItem item = parent;
  if (!intoParent) {
    item = tree->InsertItemAt(model, kImageDriver, kImageDriver, parent, TreePlace::Last, nullptr, nullptr);
    if (rootOnly && item)
      tree->SetItemData(item, this);
  }
  treeItem = item;
  if (rootOnly)
    return item;
  auto add = [&](const QString& text, int image, LibraryTreeItem under) {
    return tree->InsertItemAt(text, image, image, under, TreePlace::Last, nullptr, nullptr);
  };
  if (!intoParent && !devices.empty()) {
    LibraryTreeItem devicesItem = add(QStringLiteral("Devices"), kImageGroup, item);
    for (CSDevice* d : devices) {
      if (!d)
        continue;
      QString deviceName;
      d->Serialize(deviceName, true);
      add(deviceName, DeviceModel(d->m_nKind).treeImage, devicesItem);
    }
  }
  std::array<LibraryTreeItem, kGroupCount> groups{};
  if (swout != 0) {
    groups[0] = add(QStringLiteral("Common/All"), kImageGroup, item);
    for (int o = 1; o <= swout && o < kGroupCount; ++o)
      groups[static_cast<size_t>(o)] = add(QString::asprintf("Output %d", o), kImageGroup, item);
  }
  // Slots run parallel to commands by index. Clearing them makes each command count as unplaced
  // and drops handles from an earlier insertion.
  commandItems.assign(commands.size(), nullptr);
  const int image = kImageFirstCommand + control;
  auto unplaced = [&](size_t i) { return commandItems[i] == nullptr; };
  auto place = [&](size_t i) {
    CLibraryKeyData& c = commands[i];
    const int block = c.id / kIdBlockSize;
    LibraryTreeItem under = nullptr;
    // Without outputs, only commands of block 0 go in, directly under the driver item. With swout
    // 2, block 2 lands under "Output 2" and block 3 finds no group.
    if (swout == 0)
      under = block == 0 ? item : nullptr;
    else if (block >= 0 && block <= swout && block < kGroupCount)
      under = groups[static_cast<size_t>(block)];
    if (!under)
      return;  // no group for this output: the command gets no item
    // The tree is handed the address of the element inside commands, so growing or shrinking that
    // vector later leaves the address stale.
    commandItems[i] = tree->InsertItemAt(CommandLabel(c), image, image, under, TreePlace::Last, nullptr, &c);
  };
  RunPasses(commands, swin, ordered, unplaced, place);
  if (item)
    tree->Expand(item, expand);
  return item;
}

// Old indexes are cleared before the combo is checked, so a null combo still leaves no command
// pointing at a former row.
void CSLibrary::FillCommandCombo(IComboList* combo, int output) {
  for (CLibraryKeyData& c : commands)
    c.comboIndex = -1;
  if (!combo)
    return;
  // Kept apart from comboIndex because a failed AddString leaves that at -1; without this flag the
  // last pass would try the command a second time.
  std::vector<bool> done(commands.size(), false);
  auto unplaced = [&](size_t i) { return !done[i] && commands[i].comboIndex < 0 && commands[i].id / kIdBlockSize == output; };
  auto place = [&](size_t i) {
    done[i] = true;
    CLibraryKeyData& c = commands[i];
    const int index = combo->AddString(CommandLabel(c));
    if (index >= 0) {
      combo->SetItemData(index, &c);
      c.comboIndex = index;
    }
  };
  RunPasses(commands, swin, true, unplaced, place);
}

namespace {

// Walks pair data; per pair calls `pair(a, b, ends)`. False on a fault.
template <class OnFreq, class OnPair>
bool ParsePairs(const QString& data, OnFreq onFreq, OnPair onPair) {
  // "[38000]9000-4500 560-65535 " gives frequency 38000, then the pairs (9000, 4500) and (560,
  // 65535), the latter with ends set. The blank after each second number is required. Callbacks
  // have already run when a later fault returns false, so callers must discard what they gathered.
  const qsizetype open = data.indexOf(u'[');
  if (open < 0)
    return false;
  QString rest = data.mid(open + 1);
  const qsizetype close = rest.indexOf(u']');
  if (close <= 0)
    return false;
  onFreq(ParseUnsignedInt(rest.left(close)));
  rest = rest.mid(close + 1);
  while (!rest.isEmpty()) {
    const qsizetype dash = rest.indexOf(u'-');
    if (dash <= 0)
      return false;
    const uint32_t a = ParseUnsignedInt(rest.left(dash));
    rest = rest.mid(dash + 1);
    const qsizetype blank = rest.indexOf(u' ');
    if (blank <= 0)
      return false;
    const uint32_t b = ParseUnsignedInt(rest.left(blank));
    // Only the low 16 bits decide, so 131071 ends the data just as 65535 does; text after the end
    // pair is ignored.
    const bool ends = (b & 0xFFFF) == 0xFFFF;
    onPair(a, b, ends);
    if (ends)
      break;
    rest = rest.mid(blank + 1);
  }
  return true;
}

}  // namespace

// "[38000]9000-4500 560-65535 " becomes "26:2328-1194,0230-0000" with sum 14060: the frequency is
// written in whole thousands, and the end marker turns into 0000 and stays out of the sum. On a
// fault the text is empty and the sum 0.
QString CSLibrary::PairDataToHex(const CLibraryKeyData* command, uint16_t* sum) {
  if (sum)
    *sum = 0;
  if (!command || command->data.isEmpty())
    return QString();
  QString result;
  uint32_t total = 0;
  const bool ok = ParsePairs(
      command->data, [&](uint32_t freq) { result = QString::asprintf("%02X:", (freq / 1000) & 0xFF); },
      [&](uint32_t a, uint32_t b, bool ends) {
        // Unmasked values may be added because the sum is cut to 16 bits at the end, which gives
        // the same result as adding the four printed digits.
        total += a;
        result += QString::asprintf("%04X-", a & 0xFFFF);
        if (ends) {
          result += QStringLiteral("0000");
          return;
        }
        total += b;
        result += QString::asprintf("%04X,", b & 0xFFFF);
      });
  if (!ok)
    return QString();
  if (sum)
    *sum = static_cast<uint16_t>(total & 0xFFFF);
  return result;
}

QString CSLibrary::GetPairDataHexById(int id, uint16_t* sum) {
  if (sum)
    *sum = 0;
  const CLibraryKeyData* c = GetCommandById(id);
  return c ? PairDataToHex(c, sum) : QString();
}

// The end pair counts too. A fault gives 0, not the number of pairs read before it.
int CSLibrary::CountPairs(const CLibraryKeyData* command) {
  if (!command || command->data.isEmpty())
    return 0;
  int count = 0;
  const bool ok = ParsePairs(command->data, [](uint32_t) {}, [&](uint32_t, uint32_t, bool) { ++count; });
  return ok ? count : 0;
}

int CSLibrary::CountPairsById(int id) {
  const CLibraryKeyData* c = GetCommandById(id);
  return c ? CountPairs(c) : 0;
}

// Replaces everything after the last dash with the end marker: "[38000]560-1200 " becomes
// "[38000]560-65535 ". Without a dash past the first character the result is empty.
QString CSLibrary::EndPairSequence(const QString& data) {
  if (data.size() < 3)
    return QString();
  const qsizetype dash = data.lastIndexOf(u'-');
  if (dash < 1)
    return QString();
  return data.left(dash + 1) + QStringLiteral("65535 ");
}

// The remainder keeps the result at four digits: 65537 gives "0001".
QString CSLibrary::DecimalToHex4(const QString& decimal) {
  return QString::asprintf("%04X", ParseUnsignedInt(decimal) % 65536u);
}
