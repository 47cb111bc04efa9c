// The per-model status report behind the separator of a device's status dump: the entry that
// finds it, the table of section readers by kind, and the sections of the plain matrices. The
// other families' sections have a file each beside this one.
//
// A section reader gets the working text, which starts behind the separator and only moves
// forward. Numbers outside the range of their member are ignored, missing keys skip their
// port, and no count or number from the report indexes past a per-port array.
#pragma once

#include "device/csdevice.h"
#include "device/replytext.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <span>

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

// --- shared by the section readers

// A key that carries a port number, from its printf format.
inline QString PortKey(const char* format, int port) { return QString::asprintf(format, port); }

// The entry of port p (counted from 1) when it lies in the per-port arrays, else null.
inline int* PortEntry(MatrixInts& a, int port) {
  return IsMatrixIndex(port - 1) ? &a[static_cast<size_t>(port - 1)] : nullptr;
}

// Stores v (plus offset) in the entry of port p when v lies in lo..hi.
inline void StoreInRange(MatrixInts& a, int port, uint32_t v, uint32_t lo, uint32_t hi, int offset = 0) {
  int* e = PortEntry(a, port);
  if (e && v >= lo && v <= hi)
    *e = static_cast<int>(v) + offset;
}

inline void SetPortValue(MatrixInts& a, int port, int value) {
  if (int* e = PortEntry(a, port))
    *e = value;
}

inline void SetFlag(MatrixInts& a, int port, bool on) { SetPortValue(a, port, on ? 1 : 0); }

// Every port loop stops at the per-port arrays' size, whatever count a kind, a device or a
// table row claims.
inline int PortLimit(int ports) { return std::clamp(ports, 0, kMatrixSize); }

// A device count as the upper end of a range of port numbers (0 when negative).
inline uint32_t CountRange(int count) { return static_cast<uint32_t>(std::max(count, 0)); }

// A table row's name, address and MAC on its entry: the name without its trailing blanks, and
// every control character of the three replaced, since the trees, panels and log show them.
void SetRowTexts(IODeviceInfo& entry, QStringView name, QStringView host, QStringView mac);

// The text of `c` before `key`, and `c` moved behind the key; false (nothing moved) without it.
bool TakeBefore(ReplyCursor& c, QStringView key, QStringView& before);

// Rows 1 to maxRows of a table, each behind its own key (`format` with the row number) and
// read by read(r). A row whose key is missing is passed over; the rows end where no `tail`
// (the end of every row key) is left, as the rows behind could not be found either.
template <class ReadRow>
void ReadNumberedRows(ReplyCursor& c, const char* format, QStringView tail, int maxRows, ReadRow read) {
  for (int r = 1; r <= maxRows; ++r) {
    if (c.Find(tail) < 0)
      break;
    if (c.Consume(PortKey(format, r)))
      read(r);
  }
}

// The input number in the field (at most `width` characters) before `key`, stored in the
// entry of `port` when in 1..inputs, and `c` moved behind the key; false (nothing moved)
// without the key.
bool ReadInputBefore(ReplyCursor& c, QStringView key, int width, MatrixInts& a, int port, uint32_t inputs);

// An audio DSP value: its key, the member it goes to and its top value (the bottom is 0).
struct DspValue {
  QStringView key;
  MatrixInts CSDevice::*member;
  uint32_t top;
};
constexpr int kDspValueWidth = 2;
// Each key found, in table order, is consumed and its two digits stored in range.
void ReadDspValues(CSDevice& d, ReplyCursor& c, int port, std::span<const DspValue> values);

// Kinds 5 and 6: "Video Output : Input = " and the input of output 1, in 1..ports.
void ReadSingleOutputSection(CSDevice& device, ReplyCursor& text, int ports);
// Kinds 7 and 8: "Video Output 0%d : IN = " per output.
void ReadVideoOutputSection(CSDevice& device, ReplyCursor& text, int ports);
// Kinds 12 and 13: EDID choices, HDMI outputs, audio outputs.
void ReadHdmiMatrixSection(CSDevice& device, ReplyCursor& text, int ports);
// Kinds 1, 2 and 33: the output lines behind "Video Output Status"; ports from the device.
void ReadControlMatrixSection(CSDevice& device, ReplyCursor& text, int ports);

// The other families, each in a file of its own:
// kind 3 multiviewer and kind 4 video-wall processor (statusmultiview.cpp);
void ReadMultiviewerSection(CSDevice& device, ReplyCursor& text, int ports);
void ReadWallProcessorSection(CSDevice& device, ReplyCursor& text, int ports);
// kinds 9 and 10, pro matrices with external and control ports (statuspromatrix.cpp);
void ReadProMatrixSection(CSDevice& device, ReplyCursor& text, int ports);
// kind 11, audio matrix (statusaudiomatrix.cpp);
void ReadAudioMatrixSection(CSDevice& device, ReplyCursor& text, int ports);
// kinds 32 and 34, the controller's transmitter and receiver tables (statusiptables.cpp);
void ReadControllerTablesSection(CSDevice& device, ReplyCursor& text, int ports);
// kinds 37 and 38, NV540 control ports, own status and tables (statusnv540.cpp).
void ReadNV540Section(CSDevice& device, ReplyCursor& text, int ports);

}  // namespace statusreport
