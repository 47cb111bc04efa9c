// Status sections of the multiviewer (kind 3: four inputs, two outputs with quad or full-screen
// views) and of the video-wall processor (kind 4: four inputs, four outputs as a matrix or a
// wall layout).
#include "device/csdevice.h"
#include "device/replytext.h"
#include "device/statusparser.h"

using namespace statusreport;

namespace {

constexpr int kPorts = 4;  // both models have four inputs
constexpr int kMultiviewOutputs = 2;
constexpr int kFieldWidth = 2;

// Block titles.
constexpr QStringView kInputStatus = u"Video Input Status";
constexpr QStringView kOutputStatus = u"Video Output Status";
constexpr QStringView kAudioStatus = u"Audio Output Status";
constexpr QStringView kMultiviewStatus = u"Multiview Mode Status";
constexpr QStringView kScreenModeKey = u"Predefined Screen Mode = ";

// The input block is cut into one part per input at these keys (input 1's part comes first).
constexpr QStringView kInputCuts[] = {u"02: EDID", u"03: EDID", u"04: EDID"};
constexpr QStringView kMultiviewVga = u"Video = VGA";
constexpr QStringView kWallVga = u"A/V Source = VGA";

constexpr QStringView kOutputKeys[] = {u"01: Input = ", u"02: Input = "};
constexpr QStringView kTwoKMultiview = u"2K Multiview Mode";

// The screen-mode words, seven characters each, blanks included.
constexpr int kScreenWordWidth = 7;
constexpr int kQuadScreen = 0;
constexpr int kQuadMultiview = 1;
struct ScreenWord {
  QStringView word;
  int mode;
};
constexpr ScreenWord kScreenWords[] = {
    {u"QUAD   ", kQuadScreen}, {u"DOWN   ", 1}, {u"UP     ", 2}, {u"RIGHT  ", 3}, {u"LEFT   ", 4},
    {u"MANUAL1", 5},           {u"MANUAL2", 6}, {u"MANUAL3", 7}, {u"MANUAL4", 8},
};

// Multiview modes from the view names of an output's part, tested in this order.
struct ViewName {
  QStringView name;
  int mode;
};
constexpr ViewName kViewNames[] = {
    {u"2K Quad Preview", 10},
    {u"2K Full Screen", 11},
    {u"4K Quad Preview", 9},
};

// The video-wall processor's outputs: video input at the key, audio input 7 columns on.
constexpr QStringView kOutputModeKey = u"Output Mode = ";
constexpr QStringView kWallOutputKeys[] = {u"01: Input = MS(", u"02: Input = MS(", u"03: Input = MS(",
                                           u"04: Input = MS("};
constexpr int kWallAudioColumn = 7;
constexpr int kWallLineMinimum = 9;  // a line with 9 characters or fewer after its key is not read

// Layout names found in the mode text; every name found sets the mode, the last one wins.
// The numbers do not follow the order of the table.
constexpr ViewName kLayouts[] = {
    {u"4x4 Matrix Switch", 0},           {u"2Vx2H Video Wall", 1},
    {u"1Vx2H Horizontal Video Wall", 2}, {u"2Vx1H Horizontal Video Wall", 3},
    {u"3Vx1H Horizontal Video Wall", 5}, {u"1Vx3H Horizontal Video Wall", 4},
    {u"4Vx1H Horizontal Video Wall", 7}, {u"1Vx4H Horizontal Video Wall", 6},
    {u"1Vx4HR Vertical Video Wall", 8},
};

// The VGA flags of inputs 1 to 4 from their parts of the input block; a missing cut key stops.
void ReadVgaFlags(CSDevice& d, QStringView block, QStringView vgaWord) {
  ReplyCursor c(block);
  int input = 1;
  for (QStringView cut : kInputCuts) {
    QStringView part;
    if (!TakeBefore(c, cut, part))
      return;
    SetFlag(d.m_aVgaFlag, input++, part.contains(vgaWord));
  }
  SetFlag(d.m_aVgaFlag, input, c.Rest().contains(vgaWord));
}

void ApplyViewNames(CSDevice& d, int output, QStringView part) {
  for (const ViewName& v : kViewNames) {
    if (part.contains(v.name)) {
      SetPortValue(d.m_aMultiview, output, v.mode);
      return;
    }
  }
}

void ReadMultiviewOutputs(CSDevice& d, QStringView block) {
  if (block.contains(kTwoKMultiview))
    return;
  d.m_nScreenMode = kQuadScreen;
  ReplyCursor c(block);
  if (!c.Consume(kOutputKeys[0]))
    return;
  StoreInRange(d.m_aVideoInput, 1, c.Number(kFieldWidth), 1, kPorts);
  QStringView first;
  if (!TakeBefore(c, kOutputKeys[1], first))
    return;
  StoreInRange(d.m_aVideoInput, 2, c.Number(kFieldWidth), 1, kPorts);
  ApplyViewNames(d, 1, first);
  ApplyViewNames(d, 2, c.Rest());
}

void ReadMultiviewAudio(CSDevice& d, QStringView block) {
  ReplyCursor c(block);
  for (int o = 1; o <= kMultiviewOutputs; ++o) {
    if (!c.Consume(kOutputKeys[o - 1]))
      return;
    // Stored as the device sends it: no range is given for these two.
    SetPortValue(d.m_aAudioInput, o, static_cast<int>(c.Number(kFieldWidth)));
  }
}

}  // namespace

void statusreport::ReadMultiviewerSection(CSDevice& d, ReplyCursor& c, int) {
  QStringView inputs, outputs, audio;
  c.Consume(kInputStatus);
  const bool split = TakeBefore(c, kOutputStatus, inputs) && TakeBefore(c, kAudioStatus, outputs) &&
                     TakeBefore(c, kMultiviewStatus, audio);
  if (split && c.Consume(kScreenModeKey)) {
    const QStringView word = c.Mid(0, kScreenWordWidth);
    for (const ScreenWord& w : kScreenWords) {
      if (word != w.word)
        continue;
      if (w.mode == kQuadScreen)
        for (int o = 1; o <= kMultiviewOutputs; ++o)
          SetPortValue(d.m_aMultiview, o, kQuadMultiview);
      d.m_nScreenMode = w.mode;
      break;
    }
  }
  if (!inputs.isEmpty())
    ReadVgaFlags(d, inputs, kMultiviewVga);
  if (!outputs.isEmpty())
    ReadMultiviewOutputs(d, outputs);
  if (!audio.isEmpty())
    ReadMultiviewAudio(d, audio);
}

void statusreport::ReadWallProcessorSection(CSDevice& d, ReplyCursor& c, int) {
  int& currentOutput = d.m_nSelectedOutput;
  if (currentOutput <= 0)
    currentOutput = 1;

  QStringView inputs;
  if (!c.Consume(kInputStatus) || !TakeBefore(c, kOutputStatus, inputs))
    return;
  if (!inputs.isEmpty())
    ReadVgaFlags(d, inputs, kWallVga);

  c.Consume(kOutputModeKey);
  const qsizetype modeEnd = c.Find(kWallOutputKeys[0]);
  const QStringView modeText = modeEnd < 0 ? QStringView() : c.Mid(0, modeEnd);
  for (int o = 1; o <= kPorts; ++o) {
    if (!c.Consume(kWallOutputKeys[o - 1]))
      break;
    if (c.Size() <= kWallLineMinimum)
      continue;
    StoreInRange(d.m_aVideoInput, o, c.Number(kFieldWidth), 1, kPorts);
    c.Skip(kWallAudioColumn);
    StoreInRange(d.m_aAudioInput, o, c.Number(kFieldWidth), 1, kPorts);
  }
  for (const ViewName& layout : kLayouts)
    if (modeText.contains(layout.name))
      d.m_nScreenMode = layout.mode;
}
