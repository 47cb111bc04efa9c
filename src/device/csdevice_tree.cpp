// The device as the IP System pane shows it: the device, its inputs, its outputs and the
// video walls that group outputs, each input and output coloured by the state of its unit.
#include "device/csdevice.h"
#include "device/devicetree.h"

#include "core/texthelpers.h"

#include <algorithm>
#include <cstdint>

namespace {

// Tree selection codes: the group in the high bits, the position in the low twelve.
constexpr int kSelectInputs = 1;
constexpr int kSelectOutputs = 2;
// The group takes two bits and the index twelve: 0x2005 is the output at index 5, shown as number
// 06. The codes 1 and 2 have no group bits and stand for the Inputs and Outputs headings
// themselves.
constexpr int kSelectGroupMask = 0x3000;
constexpr int kSelectIndexMask = 0x0FFF;
constexpr int kSelectInput = 0x1000;
constexpr int kSelectOutput = 0x2000;
constexpr int kSelectWall = 0x3000;

constexpr int kStateImageDevice = 6;
constexpr int kStateImageGroup = 2;   // Inputs, Outputs and video walls
constexpr int kStateImageEntry = 0;

constexpr int kUnitError = 0x10;
constexpr int kUnitRunning = 0x01;

bool IsSelected(int code, int group, int index) {
  return (code & kSelectGroupMask) == group && (code & kSelectIndexMask) == index;
}

QString RecordLabel(const IODeviceInfo* record, int showAddresses) {
  if (!record)
    return {};
  // Only the value 1 adds addresses; any other value gives the bare name.
  if (showAddresses != 1)
    return record->m_strName;
  // The first eight characters of the MAC text are dropped; a text no longer than that adds
  // nothing after the slash.
  return QStringLiteral("(") + FormatIPLastOctets(record->m_strHost) + QStringLiteral(" / ") +
         record->m_strMAC.mid(8) + QStringLiteral(") - ") + record->m_strName;
}

// One past the wall's last output, reckoned wide: the geometry comes from device replies.
int64_t WallEnd(const VideoWallInfo& wall) {
  // Both factors are widened before multiplying, so large values cannot overflow int. A 2x2 wall
  // starting at output 3 ends at 7 and covers outputs 3 to 6.
  return static_cast<int64_t>(wall.m_nFirstOutput) +
         static_cast<int64_t>(wall.m_nColumns) * static_cast<int64_t>(wall.m_nRows);
}

}  // namespace

TreeItemHandle CSDevice::AddToTree(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) {
  using namespace DeviceTreeColors;
  // All handles are cleared before the early returns, so a call that builds nothing leaves no
  // handle to a deleted item. A device without inputs gets no tree item, even if it has outputs.
  m_hTreeSelectItem = nullptr;
  m_hItem = m_hInputsItem = m_hOutputsItem = nullptr;
  // Items of an earlier build are gone; a record not shown this time must not keep one.
  for (auto* list : {&m_Inputs, &m_Outputs})
    for (auto& record : *list)
      if (record)
        record->m_hItem = nullptr;
  for (auto& wall : m_VideoWalls)
    if (wall)
      wall->m_hItem = nullptr;
  if (!tree || m_nInputs <= 0)
    return nullptr;

  m_hItem = tree->InsertItem(m_Edit.m_strName, TREE_IMAGE_DEVICE, parent, this);
  if (!m_hItem)
    return nullptr;
  tree->SetItemColor(m_hItem, m_bModified ? kGreen : kBlack);
  tree->SetItemStateImage(m_hItem, kStateImageDevice);

  const auto recordColor = [this](const IODeviceInfo* record) {
    // The order of tests sets the priority: a missing record, state 0 or the error bit is red even
    // when the device is not linked, and state 0x11 is red although its running bit is set.
    if (!record || record->m_nState == 0 || (record->m_nState & kUnitError))
      return kRed;
    if (!m_bLinked)
      return kBlue;
    return (record->m_nState & kUnitRunning) ? kGreen : kBlack;
  };
  const auto addEntry = [&](const QString& number, int image, TreeItemHandle under, IODeviceInfo* record) {
    // A missing record still gets an item, with its number, no name and null as data, so the
    // numbering keeps matching the positions.
    TreeItemHandle item = tree->InsertItem(number + RecordLabel(record, showAddresses), image, under, record);
    tree->SetItemStateImage(item, kStateImageEntry);
    if (record)
      record->m_hItem = item;
    tree->SetItemColor(item, recordColor(record));
    return item;
  };
  const auto addGroup = [&](const QString& text, int image, TreeItemHandle under, void* data) {
    TreeItemHandle item = tree->InsertItem(text, image, under, data);
    tree->SetItemColor(item, kBlack);
    tree->SetItemStateImage(item, kStateImageGroup);
    return item;
  };

  m_hInputsItem = addGroup(QStringLiteral("Inputs"), TREE_IMAGE_INPUTS, m_hItem, this);
  if (m_nTreeSelectCode == kSelectInputs)
    m_hTreeSelectItem = m_hInputsItem;
  // The reported count may exceed the records held; the smaller of the two keeps the index below
  // inside the list.
  const int inputs = std::min<int64_t>(m_nInputs, static_cast<int64_t>(m_Inputs.size()));
  for (int i = 0; i < inputs; ++i) {
    TreeItemHandle item = addEntry(QString::asprintf("%02d. ", i + 1), TREE_IMAGE_INPUT, m_hInputsItem,
                                   m_Inputs[i].get());
    if (IsSelected(m_nTreeSelectCode, kSelectInput, i))
      m_hTreeSelectItem = item;
  }
  tree->Expand(m_hInputsItem, m_bInputsExpanded != 0);

  if (m_nOutputs > 0) {
    m_hOutputsItem = addGroup(QStringLiteral("Outputs"), TREE_IMAGE_OUTPUTS, m_hItem, this);
    if (m_nTreeSelectCode == kSelectOutputs)
      m_hTreeSelectItem = m_hOutputsItem;
    size_t wallIndex = 0;
    // Walls are taken strictly in list order and an output is tested against the current one only,
    // so the list must be sorted by first output, without overlaps. A null entry ends the
    // grouping.
    VideoWallInfo* wall = m_VideoWalls.empty() ? nullptr : m_VideoWalls[0].get();
    int inWall = 0;  // outputs shown under the current wall so far
    const int outputs = std::min<int64_t>(m_nOutputs, static_cast<int64_t>(m_Outputs.size()));
    for (int o = 0; o < outputs; ++o) {
      TreeItemHandle under = m_hOutputsItem;
      // Wall outputs count from 1 while o counts from 0. For a 2x2 wall starting at 3 this holds
      // for o = 2 to 5.
      if (wall && o + 1 >= wall->m_nFirstOutput && o + 1 < WallEnd(*wall)) {
        // The wall's item is created at its first output, which places it among the ungrouped
        // outputs in number order.
        if (!wall->m_hItem) {
          wall->m_hItem = addGroup(QString::asprintf("VW (%dx%d) - ", wall->m_nColumns, wall->m_nRows) +
                                       wall->m_strName,
                                   TREE_IMAGE_VIDEOWALL, m_hOutputsItem, wall);
          if (IsSelected(m_nTreeSelectCode, kSelectWall, static_cast<int>(wallIndex)))
            m_hTreeSelectItem = wall->m_hItem;
        }
        if (wall->m_hItem) {
          ++inWall;
          under = wall->m_hItem;
        }
      }
      // The second output of a wall starting at 3 reads "04/vw02. "; an output outside a wall
      // reads "04. ".
      const QString number = inWall > 0 ? QString::asprintf("%02d/vw%02d. ", o + 1, inWall)
                                        : QString::asprintf("%02d. ", o + 1);
      TreeItemHandle item = addEntry(number, TREE_IMAGE_OUTPUT, under, m_Outputs[o].get());
      if (IsSelected(m_nTreeSelectCode, kSelectOutput, o))
        m_hTreeSelectItem = item;
      // True at the wall's last output: with an end of 7 that is o = 5, output 6. Its item has
      // been added by now, so the wall can be expanded and the next one taken up.
      if (wall && static_cast<int64_t>(o) + 2 == WallEnd(*wall)) {
        if (wall->m_hItem)
          tree->Expand(wall->m_hItem, wall->m_bExpanded != 0);
        ++wallIndex;
        wall = wallIndex < m_VideoWalls.size() ? m_VideoWalls[wallIndex].get() : nullptr;
        if (wall)
          wall->m_hItem = nullptr;
        inWall = 0;
      }
    }
    tree->Expand(m_hOutputsItem, m_bOutputsExpanded != 0);
  }
  tree->Expand(m_hItem, true);
  return m_hItem;
}
