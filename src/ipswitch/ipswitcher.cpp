/*
 * Keeps the input and output lists of an IP switcher, and its video walls, in step with the units
 * bound to them. An edit changes a list first; a system-id pass then derives ids from the entries'
 * positions and, while the switcher is linked, tells the bound units. Switchers of kind
 * KIND_NV540_SWITCHER reach their units through jobs queued for the controller's TCP link, the
 * other kind through group ids given to the IP command engine. The jobs share one first-in,
 * first-out queue; when the link is busy the rest waits there and goes on from OnPassTick. An
 * index stored in an entry is a hint, checked against the entry's MAC before a unit is touched.
 */
#include "ipswitch/ipswitcher.h"

#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "device/controllertcp.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "device/wallrecord.h"
#include "network/ipcommandengine.h"

#include <algorithm>
#include <utility>

using namespace ipswitch;

namespace {

constexpr char kBlankMAC[] = "00:00:00:00:00:00";
constexpr char kBlankHost[] = "0.0.0.0";

using Entries = std::vector<std::unique_ptr<IODeviceInfo>>;

int Count(const Entries& list) { return static_cast<int>(list.size()); }

// Ids wrap at 32 bits like the device's own counters rather than overflow.
int Offset(int first, int position) {
  return static_cast<int>(static_cast<unsigned>(first) + static_cast<unsigned>(position));
}

// Index -1 means bound to no unit: the unit lookups reject it, and RenameDefaults may renumber the
// name of such an entry.
std::unique_ptr<IODeviceInfo> BlankEntry(const QString& name) {
  auto e = std::make_unique<IODeviceInfo>();
  e->m_strName = name;
  e->m_strMAC = QString::fromLatin1(kBlankMAC);
  e->m_strHost = QString::fromLatin1(kBlankHost);
  e->m_nIndex = -1;
  e->m_nState = 0;
  return e;
}

QString EntryName(bool input, int number) {
  return QString::asprintf(input ? "Input %d" : "Output %d", number);
}

// Returns a reference, so that the wall code can use one setting on either side of an assignment.
int& Wall(IODeviceInfo& e, StreamValue v) { return e.m_aStream[static_cast<size_t>(v)]; }

// The unit or record at an entry's index is the entry's only while it carries the entry's MAC:
// an index taken before its list changed names whatever stands there now.
bool CarriesMAC(const QString& unitMAC, const IODeviceInfo& entry) {
  // The parsed numbers are compared, not the text, and an entry whose own MAC is not a known one
  // matches no unit at all.
  const MACNumbers mac = MACAddressNumbers(entry.m_strMAC);
  return IsKnownMAC(mac) && MACAddressNumbers(unitMAC) == mac;
}

// The output's wall settings taken from the wall (bytes 5 to 11 of the record) and the
// decoder's adjustments (bytes 12 to 32), in the entry's order.
constexpr StreamValue kWallPlace[] = {SV_VID, SV_MWH, SV_MWV, SV_MWP, SV_SWH, SV_SWV, SV_SWP};
constexpr StreamValue kAdjustments[] = {SV_BWL, SV_BHL, SV_SWL, SV_SHL, SV_SUH, SV_SUV,
                                        SV_MSL, SV_MSR, SV_MSU, SV_MSD, SV_SRR};

// Both ends count: start 1 with count 4 accepts 1 to 4, and count 0 accepts nothing. The sum is
// made in 64 bits, so a start near the top of int cannot overflow.
bool InRange(int id, int start, int count) {
  return id >= start && static_cast<int64_t>(id) <= static_cast<int64_t>(start) + count - 1;
}

// The displays a wall covers; 0 for a wall without any.
int64_t WallSize(const VideoWallInfo& w) {
  const int64_t size = static_cast<int64_t>(w.m_nColumns) * w.m_nRows;
  return size > 0 ? size : 0;
}

// Walls are numbered from 1 by their place in the list, since 0 in an output's SV_VID stands for
// no wall. Call it after a wall is inserted or removed and before the output pass, which copies
// the numbers into the outputs.
void RenumberWalls(CSDevice& sw) {
  for (size_t i = 0; i < sw.m_VideoWalls.size(); ++i)
    sw.m_VideoWalls[i]->m_nNumber = static_cast<int>(i) + 1;
}

}  // namespace

// ===== building and editing ==============================================================

bool CIPSwitcher::CreateIPSwitcher(CSDevice& sw, const QString& name, int inputs, int outputs, int start) {
  sw.m_strSwitcherFile =
      name + QString::fromLatin1(sw.m_nKind == KIND_NV540_SWITCHER ? kExtensionNV540 : kExtensionIP);
  // A new switcher has read no file yet, so what the previous one had read must not count as its
  // own.
  sw.m_SwitcherFileRead = {};
  sw.m_Edit.m_strName = name;
  sw.m_nInputs = inputs;
  sw.m_nOutputs = outputs;
  sw.m_nStart = start;
  sw.m_Outputs.clear();
  sw.m_Inputs.clear();
  for (int k = 0; k < inputs; ++k) {
    auto e = BlankEntry(EntryName(true, k + 1));
    // Inputs carry the same value in both ids, because an output names its input by that id. With
    // start 10, two inputs get 10 and 11.
    e->m_nId = e->m_nSystemId = Offset(start, k);
    sw.m_Inputs.push_back(std::move(e));
  }
  for (int l = 0; l < outputs; ++l) {
    auto e = BlankEntry(EntryName(false, l + 1));
    e->m_nSystemId = Offset(start, l);
    // A new output shows the first input. With start 10, two outputs have system ids 10 and 11,
    // and both have m_nId 10.
    e->m_nId = start;
    sw.m_Outputs.push_back(std::move(e));
  }
  sw.m_bModified = 1;
  return true;
}

// Makes the entry and adjusts the count, nothing more: entries behind it keep their old ids and
// names until the caller runs the id pass and the renaming. This lets SendVideoWallCommands add
// many outputs and pay for a single pass.
bool CIPSwitcher::AddEntry(CSDevice& sw, int position, bool input) {
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  const int count = Count(list);
  // A file holds at most this many; one more could be saved but never read back.
  if (count >= kMaxEntries)
    return false;
  // A negative or too large position appends. With three inputs, position 1 puts "Input 2" in
  // second place, while -1 or 3 adds "Input 4".
  const bool append = position < 0 || position >= count;
  const int at = append ? count : position;
  auto e = BlankEntry(EntryName(input, at + 1));
  e->m_nId = input ? Offset(sw.m_nStart, at) : sw.m_nStart;
  list.insert(list.begin() + at, std::move(e));
  ++(input ? sw.m_nInputs : sw.m_nOutputs);
  return true;
}

bool CIPSwitcher::AddIPInput(CSDevice& sw, int position) {
  if (!AddEntry(sw, position, true))
    return false;
  SendInputSystemIds(sw);
  sw.m_bModified = 1;
  RenameDefaultInputs(sw);
  return true;
}

bool CIPSwitcher::AddIPOutput(CSDevice& sw, int position) {
  if (!AddEntry(sw, position, false))
    return false;
  SendOutputSystemIds(sw);
  sw.m_bModified = 1;
  RenameDefaultOutputs(sw);
  return true;
}

bool CIPSwitcher::MoveEntry(CSDevice& sw, int from, int to, bool input) {
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  const int count = Count(list);
  if (from < 0 || from >= count || to < 0 || to >= count || !list[static_cast<size_t>(from)])
    return false;
  // Moving the first entry onto itself would give the insert position -1 below, so it is refused
  // here.
  if (from == 0 && to == 0)
    return false;
  // `to` counts positions before the removal: the entry lands in front of the entry that was
  // there, and from == to moves it up one place.
  std::unique_ptr<IODeviceInfo> e = std::move(list[static_cast<size_t>(from)]);
  list.erase(list.begin() + from);
  // Erasing shifts the entries behind `from` up by one, hence the correction when moving down. In
  // A B C D, from 0 to 2 gives B A C D (A in front of C), and from 3 to 1 gives A D B C.
  const int at = to < from ? to : to - 1;
  list.insert(list.begin() + at, std::move(e));
  if (input)
    SendInputSystemIds(sw);
  else
    SendOutputSystemIds(sw);
  sw.m_bModified = 1;
  if (input)
    RenameDefaultInputs(sw);
  else
    RenameDefaultOutputs(sw);
  return true;
}

bool CIPSwitcher::MoveIPInput(CSDevice& sw, int from, int to) { return MoveEntry(sw, from, to, true); }
bool CIPSwitcher::MoveIPOutput(CSDevice& sw, int from, int to) { return MoveEntry(sw, from, to, false); }

namespace {

// Renames unbound entries whose name starts with the prefix, whatever follows it: an unbound
// "Input 7" in third place becomes "Input 3". Bound entries and names with another beginning stay
// as they are.
void RenameDefaults(Entries& list, bool input) {
  const QString prefix = QString::fromLatin1(input ? "Input " : "Output ");
  for (int p = 0; p < Count(list); ++p) {
    IODeviceInfo* e = list[static_cast<size_t>(p)].get();
    if (e && e->m_nIndex < 0 && e->m_strName.startsWith(prefix))
      e->m_strName = EntryName(input, p + 1);
  }
}

}  // namespace

void CIPSwitcher::RenameDefaultInputs(CSDevice& sw) { RenameDefaults(sw.m_Inputs, true); }
void CIPSwitcher::RenameDefaultOutputs(CSDevice& sw) { RenameDefaults(sw.m_Outputs, false); }

// Takes the in-use mark off the unit an entry is bound to, leaving its other flags alone. When the
// index has gone stale the MAC check fails and nothing is cleared, so a unit that moved into that
// place keeps its mark.
void CIPSwitcher::ReleaseEndpoint(const CSDevice& sw, const IODeviceInfo& entry, bool input) {
  if (!m_host || entry.m_nIndex < 0)
    return;
  const int index = entry.m_nIndex;
  if (sw.m_nKind == KIND_NV540_SWITCHER) {
    if (CSDevice* unit = input ? BoundEncoder(entry) : BoundDecoder(entry))
      unit->m_nFlags &= ~CSDevice::kFlagInUse;
    return;
  }
  CIPCommandEngine& engine = m_host->IPEngine();
  if (input) {
    // The engine's count and the size of its vector are separate values, so the index has to be
    // below both before the record is read.
    if (index < engine.TransmitterCount && index < static_cast<int>(engine.Transmitters.size()) &&
        CarriesMAC(engine.Transmitters[static_cast<size_t>(index)].MACAddress, entry))
      engine.Transmitters[static_cast<size_t>(index)].BindingState &= ~1;
  } else if (index < engine.ReceiverCount && index < static_cast<int>(engine.Receivers.size()) &&
             CarriesMAC(engine.Receivers[static_cast<size_t>(index)].MACAddress, entry)) {
    engine.Receivers[static_cast<size_t>(index)].BindingState &= ~1;
  }
}

bool CIPSwitcher::RemoveEntry(CSDevice& sw, int position, bool input) {
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  if (position < 0 || position >= Count(list))
    return false;
  // The unit has to be released before the erase, which destroys the entry holding its index and
  // MAC.
  if (const IODeviceInfo* e = list[static_cast<size_t>(position)].get())
    ReleaseEndpoint(sw, *e, input);
  list.erase(list.begin() + position);
  if (input) {
    RenameDefaultInputs(sw);
    --sw.m_nInputs;
    SendInputSystemIds(sw);
  } else {
    RenameDefaultOutputs(sw);
    --sw.m_nOutputs;
    SendOutputSystemIds(sw);
  }
  sw.m_bModified = 1;
  return true;
}

bool CIPSwitcher::RemoveIPInput(CSDevice& sw, int position) { return RemoveEntry(sw, position, true); }
bool CIPSwitcher::RemoveIPOutput(CSDevice& sw, int position) { return RemoveEntry(sw, position, false); }

bool CIPSwitcher::SendVideoWallCommands(CSDevice& sw, std::unique_ptr<VideoWallInfo> wall) {
  if (!wall || sw.m_nKind != KIND_NV540_SWITCHER)
    return false;
  // The reference outlives the move of `wall` into the list below: the pointer changes owner, the
  // wall itself stays where it is.
  VideoWallInfo& w = *wall;
  const int64_t size = WallSize(w);
  // Walls are kept in order of their first output. This finds the first one that starts at or
  // behind the new wall; if there is none, `before` stays at the list's size and the new wall goes
  // last.
  size_t before = sw.m_VideoWalls.size();
  for (size_t i = 0; i < sw.m_VideoWalls.size(); ++i)
    if (sw.m_VideoWalls[i]->m_nFirstOutput >= w.m_nFirstOutput) {
      before = i;
      break;
    }
  // A 2x2 wall at output 3 with the next wall at output 5 needs 4 + 3 - 5 = 2 outputs in front of
  // that wall. With no wall behind it and four outputs in the list, it needs 3 + 4 - 1 - 4 = 2
  // appended.
  const bool inFront = before < sw.m_VideoWalls.size();
  const int count = Count(sw.m_Outputs);
  // Outputs to insert in front of the next wall, or to append; counted wide so that no wall
  // can overflow the arithmetic, and refused past what a file may hold.
  int64_t room = 0;
  if (inFront)
    room = std::max<int64_t>(0, size + w.m_nFirstOutput - sw.m_VideoWalls[before]->m_nFirstOutput);
  else
    room = std::max<int64_t>(0, static_cast<int64_t>(w.m_nFirstOutput) + size - 1 - count);
  // Refused before the first change, so outputs and walls stay as they were; the wall passed in is
  // destroyed.
  if (count + room > kMaxEntries)
    return false;

  // The outputs are made without a pass each: the walls are still the old ones then, and each
  // pass would send the decoders a layout that the next one takes back.
  if (inFront) {
    // First outputs count from 1, list positions from 0. Inserting again and again at this one
    // place pushes the next wall's outputs back, and the walls from there on are then moved by the
    // same amount so that they keep their own outputs.
    const int at = sw.m_VideoWalls[before]->m_nFirstOutput - 1;
    for (int64_t k = 0; k < room; ++k)
      AddEntry(sw, at, false);
    for (size_t i = before; i < sw.m_VideoWalls.size(); ++i)
      sw.m_VideoWalls[i]->m_nFirstOutput += static_cast<int>(room);
  } else {
    for (int64_t k = 0; k < room; ++k)
      AddEntry(sw, -1, false);
  }
  if (room > 0) {
    sw.m_bModified = 1;
    RenameDefaultOutputs(sw);
  }
  // The list must be complete and renumbered before the pass: it looks up each output's wall here
  // and stores the wall's number.
  sw.m_VideoWalls.insert(sw.m_VideoWalls.begin() + static_cast<std::ptrdiff_t>(before), std::move(wall));
  RenumberWalls(sw);
  SendOutputSystemIds(sw);

  // An appended wall skips this block; its bound decoders hear of it through the wall records of
  // the pass.
  if (inFront && sw.m_bLinked > 0) {
    const int outputs = Count(sw.m_Outputs);
    const int nh = w.m_nColumns;
    const int nv = w.m_nRows;
    for (int k = 0; k < size; ++k) {
      const int64_t at = static_cast<int64_t>(w.m_nFirstOutput) + k - 1;
      if (at < 0 || at >= outputs)
        continue;
      // Read after the pass, because inserted outputs have shifted the system ids that the
      // commands address.
      const int s = sw.m_Outputs[static_cast<size_t>(at)]->m_nSystemId;
      SendThroughCommandPath(sw, QString::asprintf(kWallColumns, s, nh));
      SendThroughCommandPath(sw, QString::asprintf(kWallRows, s, nv));
      SendThroughCommandPath(sw, QString::asprintf(kWallPosition, s, k + 1));
      // Without inputs there is nothing to route the display to.
      if (!sw.m_Inputs.empty())
        SendThroughCommandPath(sw, QString::asprintf(kWallRoute, s, sw.m_Inputs.front()->m_nSystemId));
      SendThroughCommandPath(sw, QString::asprintf(kWallEnable, s));
      // The edge bits are 1 top row, 2 last column, 4 bottom row, 8 first column. In a wall of 3
      // columns and 2 rows, k = 2 is the top right corner and gives 1 + 2 = 3; k = 3 is the bottom
      // left and gives 4 + 8 = 12. The test for nh keeps the divisions from dividing by zero, and
      // the one for kMaxCells keeps k inside the cell array.
      if (k < VideoWallInfo::kMaxCells && nh > 0) {
        VideoWallCell& cell = w.m_Cells[static_cast<size_t>(k)];
        cell.m_bEnabled = 1;
        cell.m_nWidth = nh;
        cell.m_nHeight = nv;
        cell.m_nEdges = (k < nh ? 1 : 0) | ((k + 1) % nh == 0 ? 2 : 0) | (k / nh == nv - 1 ? 4 : 0) |
                        (k % nh == 0 ? 8 : 0);
      }
    }
  }
  sw.m_bModified = 1;
  return true;
}

bool CIPSwitcher::DisableVideoWallOutputs(CSDevice& sw, int position) {
  if (position < 0 || position >= static_cast<int>(sw.m_VideoWalls.size()))
    return false;
  // The disable commands are made first because `w` refers to the wall that the erase destroys.
  // The outputs stay in the list, and the pass afterwards clears their wall settings. Walls behind
  // the removed one get a number one lower, so their bound decoders no longer match it and are
  // given a new record when linked.
  const VideoWallInfo& w = *sw.m_VideoWalls[static_cast<size_t>(position)];
  if (sw.m_bLinked > 0) {
    const int outputs = Count(sw.m_Outputs);
    for (int64_t k = 0; k < WallSize(w); ++k) {
      const int64_t at = static_cast<int64_t>(w.m_nFirstOutput) + k - 1;
      if (at >= 0 && at < outputs)
        SendThroughCommandPath(sw, QString::asprintf(kWallDisable, sw.m_Outputs[static_cast<size_t>(at)]->m_nSystemId));
    }
  }
  sw.m_VideoWalls.erase(sw.m_VideoWalls.begin() + position);
  RenumberWalls(sw);
  SendOutputSystemIds(sw);
  sw.m_bModified = 1;
  return true;
}

// ===== lookups ===========================================================================

namespace {

int FindEntry(const Entries& list, const IODeviceInfo* entry) {
  for (int p = 0; p < Count(list); ++p)
    if (list[static_cast<size_t>(p)].get() == entry)
      return p;
  return -1;
}

// The first match wins when two entries carry the same MAC. Each slot up to the match must hold an
// entry.
int FindEntryByMAC(const Entries& list, const QString& mac) {
  for (int p = 0; p < Count(list); ++p)
    if (IsSameMACAddress(list[static_cast<size_t>(p)]->m_strMAC, mac))
      return p;
  return -1;
}

// A position outside the list yields the last entry's item, or the group's own item when the list
// is empty.
void* EntryTreeItem(const Entries& list, int position, void* group) {
  if (position >= 0 && position < Count(list))
    return list[static_cast<size_t>(position)]->m_hItem;
  return list.empty() ? group : list.back()->m_hItem;
}

}  // namespace

int CIPSwitcher::FindInput(const CSDevice& sw, const IODeviceInfo* entry) { return FindEntry(sw.m_Inputs, entry); }
int CIPSwitcher::FindOutput(const CSDevice& sw, const IODeviceInfo* entry) { return FindEntry(sw.m_Outputs, entry); }

int CIPSwitcher::FindVideoWall(const CSDevice& sw, const VideoWallInfo* wall) {
  for (size_t i = 0; i < sw.m_VideoWalls.size(); ++i)
    if (sw.m_VideoWalls[i].get() == wall)
      return static_cast<int>(i);
  return -1;
}

int CIPSwitcher::FindInputByMAC(const CSDevice& sw, const QString& mac) { return FindEntryByMAC(sw.m_Inputs, mac); }
int CIPSwitcher::FindOutputByMAC(const CSDevice& sw, const QString& mac) { return FindEntryByMAC(sw.m_Outputs, mac); }

void* CIPSwitcher::GetInputTreeItem(const CSDevice& sw, int position) {
  return EntryTreeItem(sw.m_Inputs, position, sw.m_hInputsItem);
}
void* CIPSwitcher::GetOutputTreeItem(const CSDevice& sw, int position) {
  return EntryTreeItem(sw.m_Outputs, position, sw.m_hOutputsItem);
}

// Inputs are searched first, so a MAC in both lists reports the input's state. A result of 0 can
// mean either state 0 or a device that is in neither list.
int CIPSwitcher::GetEndpointStateByDevice(const CSDevice& sw, const CSDevice& device) {
  for (const Entries* list : {&sw.m_Inputs, &sw.m_Outputs}) {
    const int p = FindEntryByMAC(*list, device.m_Dev.m_strMAC);
    if (p >= 0)
      return (*list)[static_cast<size_t>(p)]->m_nState;
  }
  return 0;
}

// The cursor is returned as stored; after inputs were removed it can lie past the end until
// RequestNextPreview steps it again.
int CIPSwitcher::GetPreviewCursor(const CSDevice& sw) { return sw.m_Inputs.empty() ? -1 : sw.m_nPreviewIndex; }

// ===== previews ==========================================================================

int CIPSwitcher::RequestNextPreview(CSDevice& sw) {
  CSDevice* unit = sw.m_pLinkedUnit;
  if (sw.m_Inputs.empty() || !unit)
    return 0;
  // Steps before asking and wraps around: three inputs are asked in the order 0, 1, 2, 0. The same
  // test brings back a cursor left past the end by a removal, or a negative one.
  if (++sw.m_nPreviewIndex >= Count(sw.m_Inputs) || sw.m_nPreviewIndex < 0)
    sw.m_nPreviewIndex = 0;
  return RequestPreview(*unit, kPreviewKind, sw.m_Inputs[static_cast<size_t>(sw.m_nPreviewIndex)]->m_nSystemId);
}

// Returns 0 for a unit with m_pComm set, otherwise the parameter, even when there is no controller
// to queue on. A result other than 0 is therefore no proof that a request was queued.
int CIPSwitcher::RequestPreview(CSDevice& unit, int kind, int parameter) {
  if (unit.m_pComm)
    return 0;
  if (unit.m_pController)
    unit.m_pController->QueuePreviewRequest(kind, parameter);
  return parameter;
}

// ===== the wall record ===================================================================

std::string CIPSwitcher::BuildVideoWallRecord(int sysid, const IODeviceInfo& output) {
  // The leading :: picks the free function; without it the member would call itself without end.
  return ::BuildVideoWallRecord(sysid, output);
}

// ===== the system-id passes ==============================================================

CSDevice* CIPSwitcher::BoundEncoder(const IODeviceInfo& entry) {
  // Null covers an entry that is not bound, an index past the list as it is now, and a place since
  // taken by a unit with another MAC. Callers treat all three as unbound.
  if (!m_host || entry.m_nIndex < 0 || entry.m_nIndex >= m_host->EncoderCount())
    return nullptr;
  CSDevice* unit = m_host->EncoderAt(entry.m_nIndex);
  return unit && CarriesMAC(unit->m_Dev.m_strMAC, entry) ? unit : nullptr;
}

CSDevice* CIPSwitcher::BoundDecoder(const IODeviceInfo& entry) {
  if (!m_host || entry.m_nIndex < 0 || entry.m_nIndex >= m_host->DecoderCount())
    return nullptr;
  CSDevice* unit = m_host->DecoderAt(entry.m_nIndex);
  return unit && CarriesMAC(unit->m_Dev.m_strMAC, entry) ? unit : nullptr;
}

void CIPSwitcher::SendInputSystemIds(CSDevice& sw) {
  if (sw.m_nKind == KIND_NV540_SWITCHER)
    SendInputSystemIds39(sw);
  else
    SendInputSystemIds40(sw);
}

void CIPSwitcher::SendOutputSystemIds(CSDevice& sw) {
  if (sw.m_nKind == KIND_NV540_SWITCHER)
    SendOutputSystemIds39(sw);
  else
    SendOutputSystemIds40(sw);
}

void CIPSwitcher::SendInputSystemIds39(CSDevice& sw) {
  PassLink pass;
  // Runs from last to first. After an insertion in front of ids 2 and 3, the unit with 3 is told 4
  // before the unit with 2 is told 3, so the two are not given one id in between.
  for (int p = Count(sw.m_Inputs) - 1; p >= 0; --p) {
    IODeviceInfo& in = *sw.m_Inputs[static_cast<size_t>(p)];
    const int want = Offset(sw.m_nStart, p);
    if (in.m_nSystemId != want)
      in.m_nSystemId = in.m_nId = want;
    CSDevice* unit = BoundEncoder(in);
    // A unit already told this id is left alone, so repeated passes stay quiet. An unlinked
    // switcher records nothing as sent, which leaves the id due at the first pass after linking.
    if (!unit || unit->m_nSentSystemId == in.m_nSystemId || sw.m_bLinked <= 0)
      continue;
    // Marked as sent when the command is queued, not when it has gone out.
    unit->m_nSentSystemId = unit->m_nSystemIdToSend = in.m_nSystemId;
    SendToUnit(pass, *unit, QString::asprintf(kSetSystemId, unit->m_nSystemIdToSend));
  }
  EndPass(sw, pass);
}

void CIPSwitcher::SendInputSystemIds40(CSDevice& sw) {
  CIPCommandEngine* engine = m_host ? &m_host->IPEngine() : nullptr;
  // Taken once for the whole pass and handed to each SendGroupId call; an unlinked switcher sends
  // nothing and does not need it.
  CIPCommandEngine::GroupsOnTheirWay onTheirWay;
  if (engine && sw.m_bLinked > 0)
    onTheirWay = engine->GroupsOnTheirWayNow();
  for (int p = Count(sw.m_Inputs) - 1; p >= 0; --p) {
    IODeviceInfo& in = *sw.m_Inputs[static_cast<size_t>(p)];
    const int want = Offset(sw.m_nStart, p);
    // This kind takes its group id from m_nId, so that is the id set by position here; m_nSystemId
    // is left untouched.
    if (in.m_nId != want)
      in.m_nId = want;
    const int index = in.m_nIndex;
    if (!engine || index < 0 || index >= engine->TransmitterCount ||
        index >= static_cast<int>(engine->Transmitters.size()) || sw.m_bLinked <= 0)
      continue;
    const IPTransmitterInfo& record = engine->Transmitters[static_cast<size_t>(index)];
    if (!CarriesMAC(record.MACAddress, in))
      continue;
    // A refused one says so.
    if (SendGroupId(index, in.m_nId, true, &onTheirWay) == GroupSend::kRefused)
      engine->ReportNotQueued(FormatIPAddress(record.IPAddress), kGroupIdRequest, QString::number(in.m_nId),
                              QString::fromLatin1(kTargetTx));
  }
}

void CIPSwitcher::SendOutputSystemIds39(CSDevice& sw) {
  PassLink pass;
  for (int p = Count(sw.m_Outputs) - 1; p >= 0; --p) {
    IODeviceInfo& out = *sw.m_Outputs[static_cast<size_t>(p)];
    const int want = Offset(sw.m_nStart, p);
    if (out.m_nSystemId != want)
      out.m_nSystemId = want;
    CSDevice* unit = BoundDecoder(out);
    // With start 1 and four inputs, an m_nId of 6 names no input. A linked, bound output is then
    // routed back to the first one, and both commands travel in one text even if the unit already
    // had its system id. Without inputs no id is in range, so such a decoder is sent to at every
    // pass.
    const bool unrouted = !InRange(out.m_nId, sw.m_nStart, sw.m_nInputs);
    if (unit && (unit->m_nSentSystemId != out.m_nSystemId || unrouted) && sw.m_bLinked > 0) {
      unit->m_nSentSystemId = unit->m_nSystemIdToSend = out.m_nSystemId;
      QString text = QString::asprintf(kSetSystemId, unit->m_nSystemIdToSend);
      if (unrouted) {
        out.m_nId = sw.m_nStart;
        text += QString::asprintf(kRouteOutput, unit->m_nSystemIdToSend, sw.m_nStart);
      }
      SendToUnit(pass, *unit, text);
    }
    // Called for every output, whether its id changed or not, and after the id is set, because the
    // wall record carries the new system id.
    UpdateOutputWall(sw, p, pass);
  }
  EndPass(sw, pass);
}

void CIPSwitcher::UpdateOutputWall(CSDevice& sw, int p, PassLink& pass) {
  IODeviceInfo& out = *sw.m_Outputs[static_cast<size_t>(p)];
  // Walls cover outputs counted from 1, so position p is output p + 1. If walls overlap, the last
  // one in the list wins.
  const VideoWallInfo* wall = nullptr;
  for (const auto& w : sw.m_VideoWalls)
    if (w->m_nFirstOutput <= p + 1 && p + 1 < w->m_nFirstOutput + WallSize(*w))
      wall = w.get();
  CSDevice* unit = BoundDecoder(out);
  const bool linked = sw.m_bLinked > 0;

  if (!wall) {
    Wall(out, SV_VID) = 0;
    Wall(out, SV_VW) = 0;
    if (!unit)
      return;
    // The decoder's own entry remembers which wall it was last put in. If it shows none there is
    // nothing to leave, and no command is queued.
    IODeviceInfo& state = unit->m_OwnEntry;
    if (Wall(state, SV_VID) <= 0 && !Wall(state, SV_VW))
      return;
    Wall(state, SV_VID) = 0;
    Wall(state, SV_VW) = 0;
    if (linked)
      SendToUnit(pass, *unit, QString::asprintf(kLeaveWall, unit->m_nOwnSystemId));
    return;
  }

  // The last three wall settings start again at 1 when the output comes under another wall number;
  // within the same wall they are kept.
  if (Wall(out, SV_VID) != wall->m_nNumber)
    Wall(out, SV_SWH) = Wall(out, SV_SWV) = Wall(out, SV_SWP) = 1;
  Wall(out, SV_VID) = wall->m_nNumber;
  Wall(out, SV_VW) = 1;
  Wall(out, SV_MWH) = wall->m_nColumns;
  Wall(out, SV_MWV) = wall->m_nRows;
  // The place in the wall, counted from 1: for a wall starting at output 3, position 4 is output 5
  // and gives 4 + 2 - 3 = 3, the third display.
  Wall(out, SV_MWP) = p + 2 - wall->m_nFirstOutput;
  if (!unit)
    return;
  IODeviceInfo& state = unit->m_OwnEntry;
  // The decoder already has this wall number, so a repeated pass sends it no further record.
  if (Wall(state, SV_VID) == wall->m_nNumber && Wall(state, SV_VW))
    return;
  Wall(state, SV_VID) = wall->m_nNumber;
  Wall(state, SV_VW) = 1;
  // The output gives the decoder its place in the wall; the decoder keeps its own adjustments.
  for (StreamValue v : kWallPlace)
    Wall(state, v) = Wall(out, v);
  // Has to come before the record is built, since the record is made from `out`, the adjustments
  // included.
  for (StreamValue v : kAdjustments)
    Wall(out, v) = Wall(state, v);
  if (linked)
    SendRecordToUnit(pass, *unit, BuildVideoWallRecord(out.m_nSystemId, out));
}

void CIPSwitcher::SendOutputSystemIds40(CSDevice& sw) {
  CIPCommandEngine* engine = m_host ? &m_host->IPEngine() : nullptr;
  CIPCommandEngine::GroupsOnTheirWay onTheirWay;
  if (engine && sw.m_bLinked > 0)
    onTheirWay = engine->GroupsOnTheirWayNow();
  for (int p = Count(sw.m_Outputs) - 1; p >= 0; --p) {
    IODeviceInfo& out = *sw.m_Outputs[static_cast<size_t>(p)];
    // An output whose input is gone falls back to the first one, linked or not. This changes only
    // the entry; the id sent below does not depend on it.
    if (!InRange(out.m_nId, sw.m_nStart, sw.m_nInputs))
      out.m_nId = sw.m_nStart;
    const int index = out.m_nIndex;
    if (!engine || index < 0 || index >= engine->ReceiverCount ||
        index >= static_cast<int>(engine->Receivers.size()) || sw.m_bLinked <= 0)
      continue;
    const IPReceiverInfo& record = engine->Receivers[static_cast<size_t>(index)];
    // Receivers all take the starting group id, whatever input the output shows.
    if (!CarriesMAC(record.MACAddress, out))
      continue;
    if (SendGroupId(index, sw.m_nStart, false, &onTheirWay) == GroupSend::kRefused)
      engine->ReportNotQueued(FormatIPAddress(record.IPAddress), kGroupIdRequest, QString::number(sw.m_nStart),
                              QString::fromLatin1(kTargetRx));
  }
}

// ===== the unit commands on the link =====================================================

void CIPSwitcher::BeginUnit(PassLink& pass, const CSDevice& unit) {
  // The first unit of a pass takes the link from the selected device; with none selected the
  // link is reset before every unit.
  if (!pass.selected) {
    // The selected device is looked up once per pass. When there is one, later units need no reset
    // in front, because each unit's jobs already end with one.
    if (!pass.started && m_host)
      pass.selected = m_host->SelectedDevice();
    Push(Job(Job::kReset));
  }
  pass.started = true;
  // The job takes the address and port along as values, so the unit is not looked at again when
  // the job runs.
  Job connect(Job::kReconnect);
  connect.address = FormatIPAddress(unit.m_Dev.m_strIP);
  connect.port = unit.m_Dev.m_strTcpPort;
  Push(std::move(connect));
}

void CIPSwitcher::SendToUnit(PassLink& pass, const CSDevice& unit, const QString& text) {
  // One unit's jobs are connect, send, pause, reset, in that order. The pause sits between send
  // and reset so that the link is not reset straight after the bytes were handed over.
  BeginUnit(pass, unit);
  Job send(Job::kText);
  send.text = text;
  Push(std::move(send));
  Push(Job(Job::kPause));
  Push(Job(Job::kReset));
}

void CIPSwitcher::SendRecordToUnit(PassLink& pass, const CSDevice& unit, const std::string& record) {
  BeginUnit(pass, unit);
  Job send(Job::kRaw);
  // Kept as bytes with their length, not as text, so zero bytes in a record do not cut it short.
  send.raw = record;
  Push(std::move(send));
  Push(Job(Job::kPause));
  Push(Job(Job::kReset));
}

// Runs the queue at once, but the command still takes its turn behind jobs already waiting, such
// as those of the pass before it.
void CIPSwitcher::SendThroughCommandPath(CSDevice& sw, const QString& text) {
  Job send(Job::kCommandPath);
  send.device = &sw;
  send.text = text;
  Push(std::move(send));
  RunJobs();
}

void CIPSwitcher::EndPass(CSDevice& sw, PassLink& pass) {
  // `selected` is set only once a unit was addressed, so a pass that sent nothing leaves the link
  // alone. The hand-back is queued last, after all units have had the link.
  if (pass.selected && sw.m_bLinked > 0) {
    Job back(Job::kHandBack);
    back.device = pass.selected;
    Push(std::move(back));
  }
  RunJobs();
}

void CIPSwitcher::Push(Job job) { m_jobs.push_back(std::move(job)); }

void CIPSwitcher::OnPassTick() { RunJobs(); }

void CIPSwitcher::RunJobs() {
  // A job's call can lead back here. The inner call returns at once, and the outer loop picks up
  // whatever was queued meanwhile, so jobs never run nested or out of order.
  if (m_bRunning)
    return;
  m_bRunning = true;
  IControllerTcpLink* tcp = m_host ? m_host->ControllerTcpLink() : nullptr;
  while (!m_jobs.empty()) {
    const Job::Kind kind = m_jobs.front().kind;
    // A reconnect is refused while another is under way, and a device's own sends may open
    // the link: these wait on the tick until the link's earlier steps are done.
    const bool waitsForLink = kind == Job::kReconnect || kind == Job::kHandBack || kind == Job::kCommandPath;
    // The waiting job stays at the front and holds back those behind it, since a text sent before
    // its reconnect would reach the wrong unit. Without a link object nothing waits, and link jobs
    // are dropped as they come up.
    if (waitsForLink && tcp && tcp->IsControllerBusy())
      break;
    const Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    switch (job.kind) {
      case Job::kReset:
        if (tcp)
          tcp->ResetControllerLink();
        break;
      case Job::kReconnect:
        if (tcp)
          tcp->ReconnectController(job.address, job.port);
        break;
      case Job::kText:
        if (tcp)
          tcp->SendControllerCommand(job.text);
        break;
      case Job::kRaw:
        if (tcp)
          tcp->SendRawToController(reinterpret_cast<const uint8_t*>(job.raw.data()), static_cast<int>(job.raw.size()));
        break;
      case Job::kPause:
        if (tcp)
          tcp->PauseControllerLink(kAfterSendMs);
        break;
      case Job::kHandBack:
        // The job may have waited through several ticks while the device was deleted, so the host
        // is asked before the pointer is used. The link is connected before the session starts on
        // it.
        if (m_host->IsDeviceAlive(job.device)) {
          job.device->ConnectNetworkLink();
          if (job.device->m_pController)
            job.device->m_pController->StartSession(kPurposeKeepAlive);
        }
        break;
      case Job::kCommandPath:
        if (m_host && m_host->IsDeviceAlive(job.device))
          job.device->SendCommandIfLinked(job.text);
        break;
    }
  }
  const bool wanted = !m_jobs.empty() && m_host;
  // The timer is touched only when the need for it changes: started when jobs are left over,
  // stopped once the queue is empty.
  if (wanted != m_bTimerRunning) {
    m_bTimerRunning = wanted;
    if (wanted)
      m_host->StartPassTimer(kPassTickSeconds);
    else if (m_host)
      m_host->StopPassTimer();
  }
  m_bRunning = false;
}
