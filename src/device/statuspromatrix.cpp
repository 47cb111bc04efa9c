// Status section of the pro matrices (kinds 9 and 10: 6 x 6 and 8 x 8 HDMI matrices with a
// CAT5 side on every output, two relays, eight external control ports and an audio DSP per
// output). Port counts come from the device and stop at the per-port arrays.
#include "device/csdevice.h"
#include "device/replytext.h"
#include "device/statusparser.h"

using namespace statusreport;

namespace {

constexpr int kFieldWidth = 2;
constexpr int kExternalPorts = 8;

// External ports; the title is spelled so by the devices.
constexpr QStringView kExternalStatus = u"Extenal I/O Status";
constexpr QStringView kRelay1 = u"-- RELAY1 = ";
constexpr QStringView kRelay2 = u",  RELAY2 = ";  // two blanks after the comma
constexpr const char* kExternalKey = "-- %02d: I/O TYPE = ";
constexpr QStringView kSource = u", SRC = ";

// Blocks.
constexpr QStringView kInputStatus = u"Video Input Status";
constexpr QStringView kOutputStatus = u"Video Output Status";
constexpr QStringView kDspStatus = u"Audio Output DSP Status";

// Inputs.
constexpr const char* kEdidKey = "%02d: EDID = ";
constexpr QStringView kLink = u", Link = ";
constexpr QStringView kEdidDefault = u"DEFAULT";
constexpr QStringView kInputChain[] = {u", HDCP = ", u", Video = ", u"("};
constexpr QStringView kControlLine = u"--     Control I/O TYPE = ";  // five blanks after the dashes

// Outputs.
constexpr const char* kOutputKey = "%02d: Input = ";
constexpr QStringView kMode = u", Mode = ";
constexpr QStringView kVideoMute = u", VM = ";
constexpr QStringView kUnmuted = u"UNMUTED";
constexpr QStringView kOutputState = u", Output = ";
constexpr QStringView kCat5 = u"--  CAT5=";  // two blanks after the dashes
constexpr QStringView kArc = u", ARC = ";
constexpr QStringView kLrm = u"--     LRM = ";
constexpr int kFixedCat5Type = 3;  // outputs 1 and 5 have a fixed CAT5 control type
bool HasFixedCat5(int output) {
  return output == 1 || output == 5;
}

// Audio DSP.
constexpr const char* kDspKey = "-- %02d: IN=";
constexpr QStringView kDspMute = u", MUTE=";
constexpr QStringView kDisable = u"DISABLE";

constexpr QStringView kOn = u"ON";
constexpr QStringView kOff = u"OFF";

// Control types: "IR" 0, "RS232" 1, anything else 2.
constexpr QStringView kTypeIR = u"IR";
constexpr QStringView kTypeRS232 = u"RS232";
int ControlType(const ReplyCursor& c) {
  return c.StartsWith(kTypeIR) ? 0 : (c.StartsWith(kTypeRS232) ? 1 : 2);
}

// Port references: group x 256 + port number; the port number is the two characters behind
// the group word's bracket.
constexpr int kGroupSize = 256;
constexpr QStringView kSourceGroups[] = {u"External I/O[", u"HDMI Input[", u"HDMI Output[", u"CAT5 Output["};

// Reads the source word at `c` into `member` of `port`: no group word gives 0, a port number
// outside 1 to the input count keeps the member.
void ReadSource(const ReplyCursor& c, MatrixInts& member, int port, uint32_t inputs) {
  for (int group = 0; group < static_cast<int>(std::size(kSourceGroups)); ++group) {
    const QStringView word = kSourceGroups[group];
    if (!c.StartsWith(word))
      continue;
    const uint32_t number = c.Number(kFieldWidth, word.size());
    if (number >= 1 && number <= inputs)
      SetPortValue(member, port, group * kGroupSize + static_cast<int>(number));
    return;
  }
  SetPortValue(member, port, 0);
}

// The DSP values: each key, when found, is consumed and its two digits stored in range.
constexpr DspValue kDspValues[] = {
    {u", V=", &CSDevice::m_aVolume, 99}, {u", B=", &CSDevice::m_aBalance, 40}, {u", L=", &CSDevice::m_aBass, 24},
    {u", M=", &CSDevice::m_aMid, 24},    {u", T=", &CSDevice::m_aTreble, 24},  {u", LP=", &CSDevice::m_aLipSync, 99},
};

// A control port: its type at `c`, then its source behind the source key.
void ReadControlPort(ReplyCursor& c, MatrixInts& type, MatrixInts& source, int port, uint32_t inputs) {
  SetPortValue(type, port, ControlType(c));
  if (c.Consume(kSource))
    ReadSource(c, source, port, inputs);
}

// The block of `c` up to `closing`, and `c` moved behind it; empty (nothing moved) without it.
QStringView TakeBlock(ReplyCursor& c, QStringView closing, bool& found) {
  const qsizetype at = found ? c.Find(closing) : -1;
  if (at < 0) {
    found = false;
    return {};
  }
  const QStringView block = c.Mid(0, at);
  c.Skip(at + closing.size());
  return block;
}

void ReadExternalPorts(CSDevice& d, const ReplyCursor& text, uint32_t inputs) {
  const qsizetype at = text.Find(kExternalStatus);
  if (at < 0)
    return;
  ReplyCursor c(text.Rest(), at + kExternalStatus.size());  // the working text stays put
  if (c.Consume(kRelay1))
    d.m_aRelay[0] = c.StartsWith(kOff) ? 0 : 1;
  if (c.Consume(kRelay2))
    d.m_aRelay[1] = c.StartsWith(kOff) ? 0 : 1;
  for (int e = 1; e <= kExternalPorts; ++e) {
    if (!c.Consume(PortKey(kExternalKey, e)))
      continue;
    ReadControlPort(c, d.m_aCtrlTypeExt, d.m_aCtrlSrcExt, e, inputs);
  }
}

void ReadInputs(CSDevice& d, QStringView block, uint32_t inputs) {
  ReplyCursor c(block);
  const int n = PortLimit(d.m_nInputs);
  for (int i = 1; i <= n; ++i) {
    if (!c.Consume(PortKey(kEdidKey, i)))
      continue;
    const qsizetype link = c.Find(kLink);
    if (link >= 0) {
      const QStringView edid = c.Mid(0, link);
      if (edid.startsWith(kEdidDefault))
        StoreInRange(d.m_aEDID, i, ReadNumberField(MidClamped(edid, kEdidDefault.size(), kFieldWidth)), 1, inputs);
      c.Skip(link + kLink.size());
      bool chain = true;
      for (QStringView key : kInputChain)
        chain = chain && c.Consume(key);
      if (chain)
        SetFlag(d.m_aInputFlag, i, c.StartsWith(kOn));
    }
    if (c.Consume(kControlLine))
      ReadControlPort(c, d.m_aCtrlTypeInput, d.m_aCtrlSrcInput, i, inputs);
  }
}

void ReadOutputs(CSDevice& d, QStringView block, uint32_t inputs) {
  ReplyCursor c(block);
  const int n = PortLimit(d.m_nOutputs);
  for (int o = 1; o <= n; ++o) {
    if (!c.Consume(PortKey(kOutputKey, o)))
      continue;
    if (!ReadInputBefore(c, kMode, kFieldWidth, d.m_aVideoInput, o, inputs))
      continue;

    if (c.Consume(kVideoMute))
      SetFlag(d.m_aVideoMute, o, !c.StartsWith(kUnmuted));
    if (c.Consume(kOutputState))
      SetFlag(d.m_aOutputOn, o, c.StartsWith(kOn));
    if (c.Consume(kControlLine))
      ReadControlPort(c, d.m_aCtrlTypeOutput, d.m_aCtrlSrcOutput, o, inputs);

    const qsizetype cat5 = c.Find(kCat5);
    if (cat5 < 0)
      continue;
    const QStringView hdmi = c.Mid(0, cat5);
    const qsizetype arc = hdmi.indexOf(kArc);
    if (arc >= 0)
      SetFlag(d.m_aARC, o, !MidClamped(hdmi, arc + kArc.size()).startsWith(kOff));
    c.Skip(cat5 + kCat5.size());

    if (HasFixedCat5(o)) {
      SetPortValue(d.m_aCtrlTypeCat5Out, o, kFixedCat5Type);
      if (c.Consume(kLrm))
        SetFlag(d.m_aLRM, o, !c.StartsWith(kOff));
    } else if (c.Find(kControlLine) >= 0) {
      SetFlag(d.m_aLRM, o, false);
      c.Consume(kControlLine);
      SetPortValue(d.m_aCtrlTypeCat5Out, o, ControlType(c));
    }
    if (c.Consume(kSource))
      ReadSource(c, d.m_aCtrlSrcCat5Out, o, inputs);
    if (HasFixedCat5(o) && c.Consume(kArc))
      SetFlag(d.m_aARC, o, !c.StartsWith(kOff));
  }
}

void ReadDsp(CSDevice& d, QStringView block) {
  ReplyCursor c(block);
  const int n = PortLimit(d.m_nOutputs);
  for (int o = 1; o <= n; ++o) {
    if (!c.Consume(PortKey(kDspKey, o)))
      continue;
    ReadDspValues(d, c, o, kDspValues);
    if (c.Consume(kDspMute))
      SetFlag(d.m_aMute, o, !c.StartsWith(kDisable));
  }
}

}  // namespace

void statusreport::ReadProMatrixSection(CSDevice& d, ReplyCursor& c, int) {
  const uint32_t inputs = CountRange(d.m_nInputs);
  ReadExternalPorts(d, c, inputs);

  c.Consume(kInputStatus);
  bool found = true;
  const QStringView inputBlock = TakeBlock(c, kOutputStatus, found);
  const QStringView outputBlock = TakeBlock(c, kDspStatus, found);
  const QStringView dspBlock = found ? c.Rest() : QStringView();
  ReadInputs(d, inputBlock, inputs);
  ReadOutputs(d, outputBlock, inputs);
  if (!dspBlock.isEmpty())
    ReadDsp(d, dspBlock);
}
