// The records a device owns: its inputs and outputs (or a video-over-IP unit's streams)
// and its video walls.
#pragma once

#include <QString>
#include <array>

using TreeItemHandle = void*;

// The stream values of the video-over-IP status report, in report order.
enum StreamValue : int {
  SV_AV, SV_AB, SV_AL, SV_AM, SV_AH, SV_AD, SV_MUTE, SV_LINK, SV_VA, SV_AS, SV_AUD, SV_HPD,
  SV_HCP, SV_OUT, SV_DG, SV_VW, SV_VID, SV_MWH, SV_MWV, SV_MWP, SV_SWH, SV_SWV, SV_SWP, SV_BWL,
  SV_BHL, SV_SWL, SV_SHL, SV_SUH, SV_SUV, SV_MSL, SV_MSR, SV_MSU, SV_MSD, SV_SRR,
  SV_COUNT
};
static_assert(SV_COUNT == 34);

// One input or output of a switcher, or one stream of a video-over-IP unit.
struct IODeviceInfo {
  IODeviceInfo();
  IODeviceInfo(const IODeviceInfo& other) { *this = other; }
  IODeviceInfo& operator=(const IODeviceInfo& other);  // everything but the tree item

  QString m_strName;
  QString m_strHost;   // IP address of the assigned unit
  QString m_strMAC;    // "xx:xx:xx:xx:xx:xx"
  int m_nIndex = -1;   // assigned position; -1 none
  int m_nId = 0;       // group id of the stream
  int m_nSystemId = 0;
  int m_nState = 0;    // state bits of the assigned unit
  std::array<int, SV_COUNT> m_aStream{};
  TreeItemHandle m_hItem = nullptr;
};

struct VideoWallCell {
  int m_nNumber = 1;
  int m_nBase = 0;
  int m_nWidth = 1;
  int m_nHeight = 1;
  int m_nPosition = 0;
  int m_nInput = 1;
  int m_nEdges = 255;  // 1 top, 2 right, 4 bottom, 8 left
  int m_bEnabled = 0;  // set for each display of a wall the switcher inserted
};

// The bezel, stretch and screen-move values read from NV540 decoders.
enum WallValue : int { WV_BWL, WV_BHL, WV_SWL, WV_SHL, WV_SUH, WV_SUV, WV_MSL, WV_MSR, WV_MSU, WV_MSD, WV_COUNT };

struct VideoWallInfo {
  static constexpr int kMaxCells = 100;
  VideoWallInfo();
  // Everything but the tree item, which the copy gets anew; the copy shows expanded.
  void CopyFrom(const VideoWallInfo& source);

  QString m_strName = QStringLiteral("Video Wall");
  int m_nNumber = 1;
  int m_nColumns = 2;
  int m_nRows = 2;
  int m_nFirstOutput = 1;
  std::array<VideoWallCell, kMaxCells> m_Cells;
  std::array<int, WV_COUNT> m_aValues{};
  TreeItemHandle m_hItem = nullptr;
  int m_bExpanded = 1;
};
