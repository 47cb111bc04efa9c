// The per-model status report and the sections of the plain matrix switchers.
#include "device/statusparser.h"

#include "core/nettext.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytext.h"

#include <algorithm>

using namespace statusreport;

namespace {

constexpr int kFieldWidth = 2;  // every port number in these sections is two digits

constexpr QStringView kSingleOutputKey = u"Video Output : Input = ";
constexpr const char* kVideoOutputKey = "Video Output 0%d : IN = ";
constexpr const char* kHdmiInputKey = "HDMI Input 0%d  : EDID = ";  // two blanks before the colon
constexpr const char* kHdmiOutputKey = "HDMI Output 0%d : IN = ";
constexpr const char* kAudioOutputKey = "Audio Output 0%d : IN = ";
constexpr const char* kOutputLineKey = "%02d: Input = ";
constexpr QStringView kEdidDefault = u"DEFAULT ";
constexpr QStringView kEdidOutput = u"Output ";
constexpr int kEdidOutputSkip = 8;      // the word and one column more
constexpr int kBuiltInEdidCount = 14;
// The offset keeps two kinds of EDID apart in one field: a copy from output 3 is stored as 3,
// built-in EDID 3 as 19. Outputs reach 8 at most here, and built-in ones cover 17 to 30.
constexpr int kBuiltInEdidOffset = 16;  // built-in EDID k is stored as k + 16
constexpr QStringView kOutState = u", OUT = ";
constexpr QStringView kOff = u"OFF";
constexpr QStringView kBalanced = u", Balanced = ";
constexpr QStringView kEnabled = u"Enabled";
constexpr QStringView kPcm = u"PCM = ";
constexpr int kAfterInputField = 2;     // the flags follow the two-digit input
constexpr QStringView kInputStatus = u"Video Input Status";
constexpr QStringView kOutputStatus = u"Video Output Status";
constexpr QStringView kModeKey = u", Mode = ";

// Readers that take their port counts from the device have 0 here.
constexpr Section kSections[] = {
    {KIND_VEL6X6NT, ReadControlMatrixSection, 0},
    {KIND_VEL8X8NT, ReadControlMatrixSection, 0},
    {KIND_QRN4X2, ReadMultiviewerSection, 0},
    {KIND_ZQ4X4VEL, ReadWallProcessorSection, 0},
    {KIND_VEL2X1, ReadSingleOutputSection, 2},
    {KIND_VEL4X1, ReadSingleOutputSection, 4},
    {KIND_4X4PAQ, ReadVideoOutputSection, 4},
    {KIND_8X8PAQ, ReadVideoOutputSection, 8},
    {KIND_VEL6X6R, ReadProMatrixSection, 0},
    {KIND_VEL8X8R, ReadProMatrixSection, 0},
    {KIND_TAR8X8, ReadAudioMatrixSection, 0},
    {KIND_LU4X4E, ReadHdmiMatrixSection, 4},
    {KIND_LU8X8E, ReadHdmiMatrixSection, 8},
    {KIND_RL300, ReadControllerTablesSection, 0},
    {KIND_8X8SLIM, ReadControlMatrixSection, 0},
    {KIND_HC4100, ReadControllerTablesSection, 0},
    {KIND_NV540ENC, ReadNV540Section, 0},
    {KIND_NV540DEC, ReadNV540Section, 0},
};

}  // namespace

// The result points into a static table, so it stays valid and is not to be freed. An unlisted
// kind gives null, which callers have to test.
const Section* statusreport::SectionOfKind(int kind) {
  for (const Section& s : kSections)
    if (s.kind == kind)
      return &s;
  return nullptr;
}

void statusreport::ReadSingleOutputSection(CSDevice& d, ReplyCursor& c, int ports) {
  if (c.Consume(kSingleOutputKey) && c.Size() >= kFieldWidth)
    StoreInRange(d.m_aVideoInput, 1, c.Number(kFieldWidth), 1, static_cast<uint32_t>(PortLimit(ports)));
}

void statusreport::ReadVideoOutputSection(CSDevice& d, ReplyCursor& c, int ports) {
  // The matrix is square, so one number serves as the count of outputs and as the highest input.
  // An output whose line is missing keeps its earlier value.
  const int n = PortLimit(ports);
  for (int o = 1; o <= n; ++o)
    if (c.Consume(PortKey(kVideoOutputKey, o)))
      StoreInRange(d.m_aVideoInput, o, c.Number(kFieldWidth), 1, static_cast<uint32_t>(n));
}

void statusreport::ReadHdmiMatrixSection(CSDevice& d, ReplyCursor& c, int ports) {
  const int n = PortLimit(ports);
  const auto top = static_cast<uint32_t>(n);
  // Inputs, video outputs and audio outputs are read in three passes, in the order of the report,
  // because the cursor only moves forward.
  for (int i = 1; i <= n; ++i) {
    if (!c.Consume(PortKey(kHdmiInputKey, i)))
      continue;
    if (c.StartsWith(kEdidDefault)) {
      c.Skip(kEdidDefault.size());
      StoreInRange(d.m_aEDID, i, c.Number(kFieldWidth), 1, kBuiltInEdidCount, kBuiltInEdidOffset);
    } else if (c.StartsWith(kEdidOutput)) {
      c.Skip(kEdidOutputSkip);
      StoreInRange(d.m_aEDID, i, c.Number(kFieldWidth), 1, top);
    }
  }
  for (int o = 1; o <= n; ++o) {
    if (!c.Consume(PortKey(kHdmiOutputKey, o)))
      continue;
    StoreInRange(d.m_aVideoInput, o, c.Number(kFieldWidth), 1, top);
    // Number has not moved the cursor, so the state is looked for exactly two columns on. A key
    // search would run ahead and could give this output the state of a later line.
    if (c.Mid(kAfterInputField, kOutState.size()) == kOutState) {
      c.Skip(kAfterInputField + kOutState.size());
      SetFlag(d.m_aOutputOn, o, !c.StartsWith(kOff));
    }
  }
  for (int o = 1; o <= n; ++o) {
    if (!c.Consume(PortKey(kAudioOutputKey, o)))
      continue;
    StoreInRange(d.m_aAudioInput, o, c.Number(kFieldWidth), 1, top);
    // Compared in place for the same reason as the output state. Without this text the PCM flag is
    // not looked for either.
    if (c.Mid(kAfterInputField, kBalanced.size()) != kBalanced)
      continue;
    c.Skip(kAfterInputField + kBalanced.size());
    // The balanced flag shares its storage with the DSP balance, the PCM flag with the
    // multiview mode: the kinds that read those have no audio lines.
    SetFlag(d.m_aBalance, o, c.StartsWith(kEnabled));
    if (c.Consume(kPcm))
      SetFlag(d.m_aMultiview, o, c.StartsWith(kEnabled));
  }
}

void statusreport::ReadControlMatrixSection(CSDevice& d, ReplyCursor& c, int) {
  // Both titles are required, although the input block itself is not read: they carry the cursor
  // past it to the output lines.
  if (!c.Consume(kInputStatus) || !c.Consume(kOutputStatus))
    return;
  const int n = PortLimit(d.m_nOutputs);
  const uint32_t inputs = CountRange(d.m_nInputs);
  for (int o = 1; o <= n; ++o) {
    if (!c.Consume(PortKey(kOutputLineKey, o)))
      continue;
    ReadInputBefore(c, kModeKey, kFieldWidth, d.m_aVideoInput, o, inputs);
  }
}

void statusreport::SetRowTexts(IODeviceInfo& entry, QStringView name, QStringView host, QStringView mac) {
  // Only the name loses its trailing blanks; all three texts are copied, so the entry does not
  // depend on the reply afterwards.
  entry.m_strName = ReplaceControlCharacters(TrimRightBlanks(name.toString()));
  entry.m_strHost = ReplaceControlCharacters(host.toString());
  entry.m_strMAC = ReplaceControlCharacters(mac.toString());
}

bool statusreport::TakeBefore(ReplyCursor& c, QStringView key, QStringView& before) {
  // When the key is missing, neither the cursor nor the output view changes, so callers can try
  // another key or treat a still empty view as a missing block. On success the key itself is
  // consumed but not part of the view.
  const qsizetype at = c.Find(key);
  if (at < 0)
    return false;
  before = c.Mid(0, at);
  c.Skip(at + key.size());
  return true;
}

bool statusreport::ReadInputBefore(ReplyCursor& c, QStringView key, int width, MatrixInts& a, int port,
                                   uint32_t inputs) {
  const qsizetype at = c.Find(key);
  if (at < 0)
    return false;
  // The field ends at the key even when it is shorter than its width: with "3, Mode = " the key is
  // at 1, so only "3" is read and not the comma.
  StoreInRange(a, port, ReadNumberField(c.Mid(0, std::min<qsizetype>(at, width))), 1, inputs);
  c.Skip(at + key.size());
  return true;
}

void statusreport::ReadDspValues(CSDevice& d, ReplyCursor& c, int port, std::span<const DspValue> values) {
  // The values are tried in table order, which has to match the report. A missing key leaves that
  // setting of the port unchanged.
  for (const DspValue& v : values)
    if (c.Consume(v.key))
      StoreInRange(d.*v.member, port, c.Number(kDspValueWidth), 0, v.top);
}

void CSDevice::ParseStatusReport(const QString& reply) {
  if (reply.size() < kMinLength)
    return;
  const qsizetype sep = reply.indexOf(kSeparator);
  // Covers both a missing separator (-1) and one at the very start (0), where no text stands
  // before it.
  if (sep < 1)
    return;
  const Section* section = SectionOfKind(m_nKind);
  if (!section || !section->read)
    return;
  // The section starts right behind the separator. The reader gets the port count from the table,
  // and a 0 there means that it does not use this argument.
  ReplyCursor c(reply, sep + kSeparator.size());
  section->read(*this, c, section->ports);
}
