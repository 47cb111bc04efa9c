/*
 * Gives stream and video wall records their starting values and copies their data member by
 * member, so that a tree handle never passes from one record to another.
 */
#include "device/iorecords.h"

IODeviceInfo::IODeviceInfo() {
  m_aStream.fill(0);
  m_aStream[SV_AB] = 20;
  for (int i = SV_MWH; i <= SV_SUV; ++i)  // the 18th to the 29th value
    m_aStream[static_cast<size_t>(i)] = 1;
}

IODeviceInfo& IODeviceInfo::operator=(const IODeviceInfo& other) {
  if (this == &other)
    return *this;
  // A new member must be listed here too; the copy constructor also runs through this assignment,
  // which leaves the copy's m_hItem null.
  m_strName = other.m_strName;
  m_strHost = other.m_strHost;
  m_strMAC = other.m_strMAC;
  m_nIndex = other.m_nIndex;
  m_nId = other.m_nId;
  m_nSystemId = other.m_nSystemId;
  m_nState = other.m_nState;
  m_aStream = other.m_aStream;
  return *this;  // the tree item stays: it belongs to this record's own tree
}

VideoWallInfo::VideoWallInfo() {
  for (int c = 0; c < kMaxCells; ++c) {
    VideoWallCell& cell = m_Cells[static_cast<size_t>(c)];
    cell.m_nNumber = c + 1;
    cell.m_nBase = c;
  }
  m_aValues.fill(0);
  for (int i = WV_BWL; i <= WV_SUV; ++i)
    m_aValues[static_cast<size_t>(i)] = 1;
}

void VideoWallInfo::CopyFrom(const VideoWallInfo& source) {
  m_strName = source.m_strName;
  m_nNumber = source.m_nNumber;
  m_nColumns = source.m_nColumns;
  m_nRows = source.m_nRows;
  m_nFirstOutput = source.m_nFirstOutput;
  m_Cells = source.m_Cells;
  m_aValues = source.m_aValues;
  // Plain assignment would leave two walls holding the same tree item.
  m_hItem = nullptr;
  m_bExpanded = 1;
}
