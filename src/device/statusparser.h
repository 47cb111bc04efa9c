// The per-model status report behind the separator of a device's status dump: the entry that
// finds it, the table of section readers by kind, and the sections of the plain matrices.
//
// A section reader gets the working text, which starts behind the separator and only moves
// forward. Numbers outside the range of their member are ignored, missing keys skip their
// port, and no count or number from the report indexes past a per-port array.
#pragma once

#include <QStringView>

class CSDevice;
class ReplyCursor;

namespace statusreport {

constexpr QStringView kSeparator = u"------\r";
constexpr int kMinLength = 100;  // shorter texts are not reports

using SectionReader = void (*)(CSDevice& device, ReplyCursor& text, int ports);

struct Section {
  int kind;
  SectionReader read;  // null: this kind's section is read elsewhere or not at all
  int ports;           // the section's port count (or input range) for this kind
};

// The section of a kind, or null when the kind has none.
const Section* SectionOfKind(int kind);

// Kinds 5 and 6: "Video Output : Input = " and the input of output 1, in 1..ports.
void ReadSingleOutputSection(CSDevice& device, ReplyCursor& text, int ports);
// Kinds 7 and 8: "Video Output 0%d : IN = " per output.
void ReadVideoOutputSection(CSDevice& device, ReplyCursor& text, int ports);
// Kinds 12 and 13: EDID choices, HDMI outputs, audio outputs.
void ReadHdmiMatrixSection(CSDevice& device, ReplyCursor& text, int ports);
// Kinds 1, 2 and 33: the output lines behind "Video Output Status"; ports from the device.
void ReadControlMatrixSection(CSDevice& device, ReplyCursor& text, int ports);

}  // namespace statusreport
