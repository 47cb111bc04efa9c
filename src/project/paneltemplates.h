// The control-panel template of each device kind: the ".qcp" file in the program folder's
// res/ that the canvas loads when the device is shown. Rows are tried in order; the first
// row naming the kind wins.
#pragma once

#include <QString>
#include <array>

struct PanelTemplateRow {
  std::array<int, 2> kinds;  // -1 pads a row of one kind
  const char* file;
};

inline constexpr std::array<PanelTemplateRow, 14> kPanelTemplates = {{
    {{34, 32}, "IP_Switcher.qcp"},        // HC4100, RL300
    {{2, 33}, "8x8NT_Switcher.qcp"},      // Vel8x8NT, 8x8SLIM
    {{10, -1}, "8x8R_Switcher.qcp"},      // Vel8x8R
    {{1, -1}, "6x6NT_Switcher.qcp"},      // Vel6x6NT
    {{9, -1}, "6x6R_Switcher.qcp"},       // Vel6x6R
    {{40, -1}, "IP_Switcher.qcp"},        // IP switcher of the video-over-IP units
    {{39, -1}, "NV540_Switcher.qcp"},     // NV540 IP switcher
    {{8, 13}, "8x8_Switcher.qcp"},        // 8x8PAQ, LU8x8E
    {{11, -1}, "8x8_AudioSwitcher.qcp"},  // Tar8x8
    {{7, 12}, "4x4_Switcher.qcp"},        // 4x4PAQ, LU4x4E
    {{6, -1}, "4x1_Switcher.qcp"},        // Vel4x1
    {{5, -1}, "2x1_Switcher.qcp"},        // Vel2x1
    {{3, -1}, "4x2_MultiViewer.qcp"},     // QRN4x2
    {{4, -1}, "4x4_VideoWall.qcp"},       // ZQ4x4VEL
}};

// The template file name of the kind; empty when the kind has none.
inline QString PanelTemplateName(int kind) {
  for (const PanelTemplateRow& row : kPanelTemplates)
    for (int k : row.kinds)
      if (k >= 0 && k == kind)
        return QString::fromLatin1(row.file);
  return {};
}
