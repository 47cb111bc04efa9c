// Status section of the NV540 encoder (kind 37) and decoder (kind 38): the three control ports,
// the unit's own video and audio status, and the tables of every NV540 encoder and decoder the
// unit knows, which become the input list, the output list and the video walls.
#include "core/texthelpers.h"
#include "core/unitvalue.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytext.h"
#include "device/statusparser.h"

#include <memory>

using namespace statusreport;

namespace {

// --- key readers

constexpr QStringView kOn = u"ON";
constexpr int kFlagWidth = 2;

// The number changes only when the key is found, so a caller's value survives a report that lacks
// the key. Number leaves the cursor where it is, which is why the field is skipped in a separate
// step.
bool ReadNumber(ReplyCursor& c, QStringView key, int width, int& number) {
  if (!c.Consume(key))
    return false;
  number = static_cast<int>(c.Number(width));
  c.Skip(width);
  return true;
}

// Only two characters are compared and skipped: "OFF" is seen as "OF", gives 0 and leaves one "F"
// behind, which the search for the next key passes over. A missing key leaves the flag as it was.
bool ReadOnFlag(ReplyCursor& c, QStringView key, int& flag) {
  if (!c.Consume(key))
    return false;
  flag = c.Mid(0, kFlagWidth) == kOn ? 1 : 0;
  c.Skip(kFlagWidth);
  return true;
}

// --- control ports

constexpr QStringView kPortsTitle = u"Control I/O Ports Status";
constexpr QStringView kMainTcp = u"-- Main : TCP = ";
constexpr int kTcpWidth = 4;
constexpr int kControlPorts = 3;
constexpr const char* kPortKey = "-- I/O%d: CM=";
constexpr QStringView kConfig = u", CFG=";
constexpr QStringView kOutputLevel = u",OSL=";  // no blank
constexpr int kOutputLevelWidth = 1;

struct Word {
  QStringView word;
  int value;
};
constexpr Word kControlModes[] = {{u"Varnak", 2}, {u"Open API", 3}, {u"Extension", 4}};  // else 1
constexpr int kOtherControlMode = 1;
constexpr Word kIOTypes[] = {
    {u"IR IN", 1}, {u"IR OUT", 2}, {u"RS232", 3}, {u"TRG. IN", 4}, {u"TRG. OUT", 5}};  // else 0

// Port values read into the device copy, which the edited copy then takes (also when absent).
struct PortValue {
  QStringView key;
  int width;
  PortInts ControllerSettings::*member;
};
// The three "-" keys are told apart by their order alone: data bits, parity and stop bits follow
// the first, second and third dash after the baud rate. Moving one of these rows would put values
// into the wrong fields.
constexpr PortValue kPortValues[] = {
    {u", RS=", 6, &ControllerSettings::m_aPortBaud},
    {u"-", 1, &ControllerSettings::m_aPortDataBits},
    {u"-", 1, &ControllerSettings::m_aPortParity},
    {u"-", 1, &ControllerSettings::m_aPortStopBits},
    {u", IRS=", 1, &ControllerSettings::m_aPortIRS},
    {u"--       TCP=", 4, &ControllerSettings::m_aPortTcpPort},  // seven blanks
    {u", IGD=", 4, &ControllerSettings::m_aPortGroupB},
    {u", OGD=", 4, &ControllerSettings::m_aPortGroupA},
};

// The array reference carries the length of the table, so callers pass no count. The first word
// that the text starts with wins, and nothing is consumed: the caller skips the word or lets the
// next key search pass it.
template <size_t N>
int WordValue(const ReplyCursor& c, const Word (&words)[N], int otherwise) {
  for (const Word& w : words)
    if (c.StartsWith(w.word))
      return w.value;
  return otherwise;
}

// A missing key ends the reading at different depths: without the title nothing is read, without a
// port's own key that port is passed over, and without CFG or OSL the port keeps what was read so
// far and the loop goes on.
void ReadControlPorts(CSDevice& d, ReplyCursor& c) {
  if (!c.Consume(kPortsTitle))
    return;
  if (int tcp = 0; ReadNumber(c, kMainTcp, kTcpWidth, tcp))
    TakeUnitValue(d.m_Edit.m_nGlobalTcpPort, d.m_Dev.m_nGlobalTcpPort, tcp);
  for (int k = 1; k <= kControlPorts; ++k) {
    // The port arrays are indexed by the port number itself, 1 to 3, so element 0 is not touched
    // here.
    const size_t p = static_cast<size_t>(k);
    if (!c.Consume(PortKey(kPortKey, k)))
      continue;
    TakeUnitValue(d.m_Edit.m_aPortControlMode[p], d.m_Dev.m_aPortControlMode[p],
                  WordValue(c, kControlModes, kOtherControlMode));
    if (!c.Consume(kConfig))
      continue;
    TakeUnitValue(d.m_Edit.m_aPortIOType[p], d.m_Dev.m_aPortIOType[p], WordValue(c, kIOTypes, 0));
    if (!c.Consume(kOutputLevel))
      continue;
    TakeUnitValue(d.m_Edit.m_aPortRSTX[p], d.m_Dev.m_aPortRSTX[p], static_cast<float>(c.Number(kOutputLevelWidth)));
    for (const PortValue& v : kPortValues) {
      // The variable starts afresh for each key and is handed on only when that key was found, so
      // one field's number cannot slip into the next.
      if (int value = 0; ReadNumber(c, v.key, v.width, value))
        TakeUnitValue((d.m_Edit.*v.member)[p], (d.m_Dev.*v.member)[p], value);
    }
  }
}

// --- rows of the unit tables and the own status

constexpr QStringView kEncoderOwnTitle = u"--          Video Input Status";  // ten blanks
// The dashes and blanks set this title apart from the one of the decoder table, where the model
// name stands before the same words.
constexpr QStringView kDecoderOwnTitle = u"--          Video Output Status";
constexpr QStringView kEncoderTable = u"NV540ENC Video Input Status";
constexpr QStringView kDecoderTable = u"NV540DEC Video Output Status";
constexpr int kMaxRows = 256;
constexpr const char* kRowKey = "%04d: DN=";
constexpr QStringView kOwnRowKey = u": DN=";  // also the tail of every row key

constexpr QStringView kMac = u", MAC=";
constexpr int kMacWidth = 17;
constexpr QStringView kGroup = u", GID=";
constexpr int kGroupWidth = 4;
constexpr QStringView kLink = u", LINK=";
constexpr QStringView kIp = u"--       IP=";
// The blank before the comma is part of the key and so stays out of the address text.
constexpr QStringView kVideoSource = u" , VA=";  // encoders: ends the address
constexpr QStringView kDecoderInput = u", IN=";  // decoders: ends the address
constexpr int kDecoderInputWidth = 4;
constexpr QStringView kAudioFormat = u", AUD=";
constexpr QStringView kAudioSource = u"--       AS=";
constexpr QStringView kWallOn = u"--       VW=";
constexpr QStringView kOff = u"OFF";

struct StreamNumber {
  QStringView key;
  int width;
  StreamValue value;
};
struct StreamFlag {
  QStringView key;
  StreamValue value;
};

// Key tables like this one are run through once while the cursor moves forward, so they have to
// list the keys in the order in which a row prints them.
constexpr StreamFlag kEncoderFlags[] = {{u", HPD=", SV_HPD}, {u", HCP=", SV_HCP}};
constexpr StreamFlag kDecoderFlags[] = {
    {u", OUT=", SV_OUT}, {u", HPD=", SV_HPD}, {u", HCP=", SV_HCP}, {u", DG=", SV_DG}};
constexpr StreamNumber kEncoderAudio[] = {{u", AV=", 2, SV_AV}, {u", AB=", 2, SV_AB}, {u", AL=", 2, SV_AL},
                                          {u", AM=", 2, SV_AM}, {u", AH=", 2, SV_AH}, {u", AD=", 2, SV_AD}};
constexpr StreamNumber kDecoderAudio[] = {{u"--       AV=", 2, SV_AV}, {u", AB=", 2, SV_AB}, {u", AL=", 2, SV_AL},
                                          {u", AM=", 2, SV_AM},        {u", AH=", 2, SV_AH}, {u", AD=", 2, SV_AD}};
constexpr StreamFlag kMute = {u", MUTE=", SV_MUTE};
// The wall geometry of a decoder row, in report order.
constexpr StreamNumber kWallGeometry[] = {
    {u", VID=", 2, SV_VID},        {u", MWH=", 2, SV_MWH}, {u", MWV=", 2, SV_MWV},        {u", MWP=", 3, SV_MWP},
    {u", SWH=", 2, SV_SWH},        {u", SWV=", 2, SV_SWV}, {u"--       SWP=", 3, SV_SWP}, {u", BWL=", 4, SV_BWL},
    {u", BHL=", 4, SV_BHL},        {u", SWL=", 4, SV_SWL}, {u", SHL=", 4, SV_SHL},        {u", MSL=", 3, SV_MSL},
    {u"--       MSR=", 3, SV_MSR}, {u", MSU=", 3, SV_MSU}, {u", MSD=", 3, SV_MSD},        {u", SUH=", 4, SV_SUH},
    {u", SUV=", 4, SV_SUV},        {u", SRR=", 1, SV_SRR},
};
// A wall's ten layout values, taken from the row that opens it.
constexpr StreamValue kWallLayout[WV_COUNT] = {SV_BWL, SV_BHL, SV_SWL, SV_SHL, SV_SUH,
                                               SV_SUV, SV_MSL, SV_MSR, SV_MSU, SV_MSD};

// Word codings differ between the table rows and the unit's own status.
constexpr QStringView kHdmi = u"HDMI";
constexpr QStringView kDvi = u"DVI";
constexpr QStringView kTwoChannelPcm = u"2CH PCM";
constexpr Word kOwnAudioFormats[] = {{u"2CH PCM", 1}, {u"DOLBY", 2}, {u"DTS", 3}, {u"HD AUDIO", 4}};  // else 0
constexpr int kRowFormatSkip = 2;
constexpr int kOwnFormatSkip = 7;

// HDMI is 0 in a table row but 1 in the unit's own status, and both end up in SV_VA. The own
// status is read last, so a list entry matched to this unit finishes with the own coding.
int RowVideoSource(const ReplyCursor& c) {
  return c.StartsWith(kHdmi) ? 0 : 1;
}
int OwnVideoSource(const ReplyCursor& c) {
  return c.StartsWith(kHdmi) ? 1 : (c.StartsWith(kDvi) ? 2 : 0);
}
int RowAudioSource(const ReplyCursor& c) {
  return c.StartsWith(kHdmi) ? 0 : 1;
}
int OwnAudioSource(const ReplyCursor& c) {
  return c.StartsWith(kHdmi) ? 1 : 2;
}

// Returns a reference, so the key readers write straight into the slot and leave its old value
// when their key is missing.
int& Stream(IODeviceInfo& e, StreamValue v) {
  return e.m_aStream[static_cast<size_t>(v)];
}

template <size_t N>
void ReadNumbers(ReplyCursor& c, IODeviceInfo& e, const StreamNumber (&keys)[N]) {
  // The result of each read is ignored on purpose: a missing key costs only its own slot, and the
  // keys after it are still tried.
  for (const StreamNumber& k : keys)
    ReadNumber(c, k.key, k.width, Stream(e, k.value));
}
template <size_t N>
void ReadFlags(ReplyCursor& c, IODeviceInfo& e, const StreamFlag (&keys)[N]) {
  for (const StreamFlag& k : keys)
    ReadOnFlag(c, k.key, Stream(e, k.value));
}

// The texts of a row, set on its entry once the row's keys have been read.
struct RowTexts {
  // These are views into the reply, valid only while its text exists; SetOn turns them into
  // strings owned by the entry.
  QStringView name, mac, group, ip;
  void SetOn(IODeviceInfo& e) const { SetRowTexts(e, name, ip, mac); }
  int GroupNumber() const { return static_cast<int>(ReadNumberField(group)); }
};

// Name, MAC, group, link and address of a row, up to and including `addressEnd`.
bool ReadRowHead(ReplyCursor& c, IODeviceInfo& e, RowTexts& t, QStringView addressEnd) {
  if (!TakeBefore(c, kMac, t.name))
    return false;
  t.mac = c.Mid(0, kMacWidth);
  c.Skip(kMacWidth);
  if (!c.Consume(kGroup))
    return false;
  t.group = c.Mid(0, kGroupWidth);
  // The chain runs in report order and stops at the first missing key. The link flag may therefore
  // already be stored when the address turns out to be missing and the head is refused.
  return ReadOnFlag(c, kLink, Stream(e, SV_LINK)) && c.Consume(kIp) && TakeBefore(c, addressEnd, t.ip);
}

// Encoder row or own status after its row key; false when a key of the head was missing.
bool ReadEncoderRow(ReplyCursor& c, IODeviceInfo& e, RowTexts& t, bool own) {
  // Only the head decides the result. Everything after it is optional, so a row cut short behind
  // the address still counts as read.
  if (!ReadRowHead(c, e, t, kVideoSource))
    return false;
  Stream(e, SV_VA) = own ? OwnVideoSource(c) : RowVideoSource(c);
  ReadFlags(c, e, kEncoderFlags);
  if (c.Consume(kAudioFormat)) {
    // In a table row the format is just 0 for two-channel PCM and 1 for the rest, while the own
    // status tells four formats apart as 1 to 4. A DTS unit is thus 1 in its row and 3 in its own
    // status.
    Stream(e, SV_AUD) = own ? WordValue(c, kOwnAudioFormats, 0) : (c.StartsWith(kTwoChannelPcm) ? 0 : 1);
    c.Skip(own ? kOwnFormatSkip : kRowFormatSkip);
  }
  if (c.Consume(kAudioSource))
    Stream(e, SV_AS) = own ? OwnAudioSource(c) : RowAudioSource(c);
  ReadNumbers(c, e, kEncoderAudio);
  ReadOnFlag(c, kMute.key, Stream(e, kMute.value));
  return true;
}

// Decoder row or own status after its row key; the id is the input shown, in a row only when
// above 0.
bool ReadDecoderRow(ReplyCursor& c, IODeviceInfo& e, RowTexts& t, bool own) {
  if (!ReadRowHead(c, e, t, kDecoderInput))
    return false;
  const int input = static_cast<int>(c.Number(kDecoderInputWidth));
  // The own status may write into an entry that already holds an id, so there a 0 replaces the old
  // input.
  if (own || input > 0)
    e.m_nId = input;
  ReadFlags(c, e, kDecoderFlags);
  ReadNumbers(c, e, kDecoderAudio);
  ReadOnFlag(c, kMute.key, Stream(e, kMute.value));
  if (c.Consume(kWallOn))
    Stream(e, SV_VW) = c.StartsWith(kOff) ? 0 : 1;
  ReadNumbers(c, e, kWallGeometry);
  return true;
}

// --- video walls from the decoder rows

struct WallState {
  int lastId = 0;  // wall id of the last wall created by this report
  int cell = 0;    // next cell of that wall, from 0
};

void AddToWall(CSDevice& d, const IODeviceInfo& row, WallState& w) {
  const int id = row.m_aStream[SV_VID];
  // The caller passes only ids above 0 and lastId starts at 0, so the first wall row opens a wall.
  // Rows of one wall have to be adjacent: ids 1, 1, 2, 2 give two walls, while a later return to 1
  // would open a third.
  if (id != w.lastId) {
    auto wall = std::make_unique<VideoWallInfo>();
    wall->m_nNumber = id;
    wall->m_strName = QString::asprintf("Video Wall %d", id);
    wall->m_nColumns = row.m_aStream[SV_MWH];
    wall->m_nRows = row.m_aStream[SV_MWV];
    // The row joins the output list only after this call, so the size plus one is its own place
    // counted from 1: with two entries listed, the wall starts at output 3.
    wall->m_nFirstOutput = static_cast<int>(d.m_Outputs.size()) + 1;
    for (int v = 0; v < WV_COUNT; ++v)
      wall->m_aValues[static_cast<size_t>(v)] = row.m_aStream[static_cast<size_t>(kWallLayout[v])];
    d.m_VideoWalls.push_back(std::move(wall));
    w.lastId = id;
    w.cell = 0;
  }
  // Calling back() on an empty vector is undefined; this covers a row with id 0, which opens no
  // wall above.
  if (d.m_VideoWalls.empty())
    return;
  VideoWallInfo& wall = *d.m_VideoWalls.back();

  const int wallColumns = row.m_aStream[SV_MWH];
  const int position = row.m_aStream[SV_MWP];
  const int columns = row.m_aStream[SV_SWH];
  const int rows = row.m_aStream[SV_SWV];
  const int subPosition = row.m_aStream[SV_SWP];
  const int c = w.cell;
  // A row with no sub-wall columns has no place in the wall, and a wall has room for 100 cells.
  if (columns <= 0 || c >= VideoWallInfo::kMaxCells)
    return;
  VideoWallCell& cell = wall.m_Cells[static_cast<size_t>(c)];
  cell.m_nNumber = c + 1;
  // Steps back from this cell to the top left cell of its sub-wall: first whole rows, then
  // columns. In a wall 4 columns wide, position 7 as part 4 of a sub-wall with 2 columns gives 7 -
  // 1 * 4 - 1 = 2. The test above keeps the divisor from being 0.
  cell.m_nBase = position - ((subPosition - 1) / columns) * wallColumns - ((subPosition - 1) % columns);
  cell.m_nWidth = columns;
  cell.m_nHeight = rows;
  cell.m_nPosition = subPosition;
  cell.m_nInput = row.m_nId;
  // Bits for the outer edges: 1 first row, 2 last column, 4 last row, 8 first column. They come
  // from the running index, not from the reported sub-position. Cells 0 to 3 of a 2 x 2 layout get
  // 9, 3, 12 and 6.
  cell.m_nEdges = (c < columns ? 1 : 0) | ((c + 1) % columns == 0 ? 2 : 0) | (c / columns == rows - 1 ? 4 : 0) |
                  (c % columns == 0 ? 8 : 0);
  ++w.cell;
}

// --- the tables

void ReadEncoderTable(CSDevice& d, QStringView table, bool unitIsEncoder) {
  d.m_Inputs.clear();
  ReplyCursor c(table);
  ReadNumberedRows(c, kRowKey, kOwnRowKey, kMaxRows, [&](int r) {
    auto entry = std::make_unique<IODeviceInfo>();
    RowTexts t;
    if (ReadEncoderRow(c, *entry, t, false)) {
      t.SetOn(*entry);
      // The index is taken before the entry is appended, so the current size is the place it is
      // about to get.
      if (unitIsEncoder && IsSameMACAddress(entry->m_strMAC, d.m_Dev.m_strMAC))
        d.m_nOwnEntry = static_cast<int>(d.m_Inputs.size());
      entry->m_nIndex = r;
      entry->m_nId = entry->m_nSystemId = t.GroupNumber();
    }
    // A row with a broken head is still counted and appended as a mostly blank entry, so the rows
    // behind it keep their places.
    d.m_nInputs = r;
    d.m_Inputs.push_back(std::move(entry));
  });
}

void ReadDecoderTable(CSDevice& d, QStringView table, bool unitIsDecoder) {
  WallState walls;
  d.m_Outputs.clear();
  // The walls are rebuilt from the table, so that reading a report again gives the same walls.
  d.m_VideoWalls.clear();
  ReplyCursor c(table);
  ReadNumberedRows(c, kRowKey, kOwnRowKey, kMaxRows, [&](int r) {
    auto entry = std::make_unique<IODeviceInfo>();
    RowTexts t;
    if (ReadDecoderRow(c, *entry, t, false)) {
      t.SetOn(*entry);
      entry->m_nIndex = r;
      entry->m_nSystemId = t.GroupNumber();
      // Has to run before the entry is moved into the list, since the move leaves the pointer
      // null.
      if (entry->m_aStream[SV_VID] > 0)
        AddToWall(d, *entry, walls);
      if (unitIsDecoder) {
        if (IsSameMACAddress(entry->m_strMAC, d.m_Dev.m_strMAC))
          d.m_nOwnEntry = r - 1;
        d.m_OwnEntry = *entry;
      }
    }
    d.m_nOutputs = r;
    d.m_Outputs.push_back(std::move(entry));
  });
}

void ReadOwnStatus(CSDevice& d, QStringView text, bool encoder) {
  auto& list = encoder ? d.m_Inputs : d.m_Outputs;
  IODeviceInfo* target = &d.m_OwnEntry;
  // Prefers the list entry that the tables matched to this unit, so that its row gains the own
  // values; without a valid index the separate own entry is filled instead.
  if (d.m_nOwnEntry >= 0 && static_cast<size_t>(d.m_nOwnEntry) < list.size() &&
      list[static_cast<size_t>(d.m_nOwnEntry)])
    target = list[static_cast<size_t>(d.m_nOwnEntry)].get();

  ReplyCursor c(text);
  if (!c.Consume(kOwnRowKey))
    return;
  RowTexts t;
  const bool whole = encoder ? ReadEncoderRow(c, *target, t, true) : ReadDecoderRow(c, *target, t, true);
  // Texts and system id are replaced only after a complete head, so a damaged own status does not
  // wipe the name and addresses from the table.
  if (whole) {
    t.SetOn(*target);
    target->m_nSystemId = t.GroupNumber();
    d.m_nOwnSystemId = target->m_nSystemId;
    // An encoder is identified by its group number. A decoder's id is the input it shows, already
    // set by ReadDecoderRow, and must not be overwritten here.
    if (encoder)
      target->m_nId = target->m_nSystemId;
  }
  // Keeps the separate copy equal to the list entry just updated.
  if (target != &d.m_OwnEntry)
    d.m_OwnEntry = *target;
}

}  // namespace

// The returned view shares the characters of the text passed in, so that text has to outlive it.
QStringView CSDevice::GetNumberAfterKey(QStringView text, QStringView key, int width, int& number) {
  ReplyCursor c(text);
  ReadNumber(c, key, width, number);
  return c.Rest();
}

QStringView CSDevice::GetOnFlagAfterKey(QStringView text, QStringView key, int& flag) {
  ReplyCursor c(text);
  ReadOnFlag(c, key, flag);
  return c.Rest();
}

void statusreport::ReadNV540Section(CSDevice& d, ReplyCursor& c, int) {
  const bool encoder = d.m_nKind == KIND_NV540ENC;
  ReadControlPorts(d, c);

  QStringView own;
  if (c.Consume(encoder ? kEncoderOwnTitle : kDecoderOwnTitle))
    own = c.Rest();
  // Find counts from the cursor, which is also where the own text begins, so the same offset cuts
  // that text off in front of the encoder table.
  const qsizetype encoders = c.Find(kEncoderTable);
  if (encoders >= 0) {
    own = MidClamped(own, 0, own.isEmpty() ? 0 : encoders);
    c.Skip(encoders + kEncoderTable.size());
    QStringView encoderTable;
    // Both tables depend on the decoder title: without it the end of the encoder table is unknown,
    // and neither list is touched. An empty table likewise leaves its old list in place.
    if (TakeBefore(c, kDecoderTable, encoderTable)) {
      const QStringView decoderTable = c.Rest();
      if (!encoderTable.isEmpty())
        ReadEncoderTable(d, encoderTable, encoder);
      if (!decoderTable.isEmpty())
        ReadDecoderTable(d, decoderTable, !encoder);
    }
  }
  // Comes last because the tables clear the lists and find the own entry; a pointer into a list
  // taken earlier would dangle.
  if (!own.isEmpty())
    ReadOwnStatus(d, own, encoder);
}
