/*
 * Builds the device tree into a recording fake and checks the items that CSDevice::AddToTree
 * makes. The device item comes first, then an Inputs and an Outputs group with numbered entries,
 * and a video wall forms a further level that gathers the outputs it covers. The fake keeps nodes
 * in the order they were added, so tests can use positions as well as texts. The device and its
 * records keep handles to their items, and these must be renewed or cleared on each build because
 * a handle is good only for the tree that made it.
 */
#include "device/csdevice.h"
#include "device/devicetree.h"
#include "common/fakedevicetree.h"

#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <vector>

namespace {

using namespace DeviceTreeColors;

std::unique_ptr<IODeviceInfo> Record(const QString& name, int state) {
  auto r = std::make_unique<IODeviceInfo>();
  r->m_strName = name;
  r->m_nState = state;
  return r;
}

// A switcher with `inputs` and `outputs` records, each named by its side and number.
void Fill(CSDevice& d, int inputs, int outputs, int state = 1) {
  // The counts are set apart from the lists because AddToTree looks at both; some tests change a
  // count afterwards to make the two disagree.
  d.m_Edit.m_strName = "Switcher";
  d.m_nInputs = inputs;
  d.m_nOutputs = outputs;
  for (int i = 0; i < inputs; ++i)
    d.m_Inputs.push_back(Record(QString("In%1").arg(i + 1), state));
  for (int o = 0; o < outputs; ++o)
    d.m_Outputs.push_back(Record(QString("Out%1").arg(o + 1), state));
}

// The first output counts from one, and the wall covers columns times rows outputs from there on.
std::unique_ptr<VideoWallInfo> Wall(int first, int columns, int rows, const QString& name = "Video Wall") {
  auto w = std::make_unique<VideoWallInfo>();
  w->m_nFirstOutput = first;
  w->m_nColumns = columns;
  w->m_nRows = rows;
  w->m_strName = name;
  return w;
}

// The inputs decide whether a device appears at all: four outputs alone add no item. A null tree
// likewise returns null.
TEST(DeviceTree, NoInputsAddsNothingEvenWithOutputs) {
  CSDevice d;
  Fill(d, 0, 4);
  RecordingTree tree;
  EXPECT_EQ(d.AddToTree(&tree, 0, nullptr), nullptr);
  EXPECT_TRUE(tree.nodes.empty());
  EXPECT_EQ(d.m_hItem, nullptr);
  EXPECT_EQ(d.AddToTree(nullptr, 0, nullptr), nullptr);
}

TEST(DeviceTree, DeviceAndGroupItems) {
  CSDevice d;
  Fill(d, 1, 1);
  RecordingTree tree;
  // The parent is an opaque handle that is only passed through, so the address of a local will do.
  int parent = 0;
  d.m_bOutputsExpanded = 0;
  TreeItemHandle item = d.AddToTree(&tree, 0, &parent);
  // The nodes in order are the device, Inputs, In1, Outputs and Out1, which is why the entries are
  // read at positions 2 and 4 below.
  ASSERT_EQ(tree.nodes.size(), 5u);
  const auto* dev = tree.nodes[0].get();
  EXPECT_EQ(item, dev);
  EXPECT_EQ(dev->text, "Switcher");
  EXPECT_EQ(dev->parent, static_cast<void*>(&parent));
  EXPECT_EQ(dev->data, &d);
  EXPECT_EQ(dev->image, TREE_IMAGE_DEVICE);
  EXPECT_EQ(dev->stateImage, 6);
  EXPECT_EQ(dev->color, kBlack);
  EXPECT_EQ(dev->expanded, 1);
  const auto* inputs = tree.Find("Inputs");
  const auto* outputs = tree.Find("Outputs");
  ASSERT_TRUE(inputs && outputs);
  EXPECT_EQ(inputs->parent, dev);
  EXPECT_EQ(outputs->parent, dev);
  EXPECT_EQ(inputs->image, TREE_IMAGE_INPUTS);
  EXPECT_EQ(outputs->image, TREE_IMAGE_OUTPUTS);
  EXPECT_EQ(inputs->stateImage, 2);
  EXPECT_EQ(outputs->stateImage, 2);
  EXPECT_EQ(inputs->expanded, 1);
  EXPECT_EQ(outputs->expanded, 0);
  EXPECT_EQ(d.m_hInputsItem, inputs);
  EXPECT_EQ(d.m_hOutputsItem, outputs);
  EXPECT_EQ(tree.nodes[2]->text, "01. In1");
  EXPECT_EQ(tree.nodes[2]->image, TREE_IMAGE_INPUT);
  EXPECT_EQ(tree.nodes[2]->stateImage, 0);
  EXPECT_EQ(tree.nodes[2]->data, d.m_Inputs[0].get());
  EXPECT_EQ(d.m_Inputs[0]->m_hItem, tree.nodes[2].get());
  EXPECT_EQ(tree.nodes[4]->text, "01. Out1");
  EXPECT_EQ(tree.nodes[4]->image, TREE_IMAGE_OUTPUT);

  d.m_bModified = 1;
  RecordingTree again;
  d.AddToTree(&again, 0, nullptr);
  EXPECT_EQ(again.nodes[0]->color, kGreen);
}

// The checks have an order. A missing record, state 0 or the 0x10 bit gives red whatever else is
// set; then an unlinked device gives blue; only on a linked one do 0x01 and 0x02 differ, as green
// and black.
TEST(DeviceTree, EntryColoursFollowTheUnitState) {
  struct Case {
    bool record;
    int state;
    int linked;
    QRgb color;
  } cases[] = {
      {false, 1, 1, kRed},   // no record
      {true, 0, 1, kRed},    // no unit
      {true, 0x11, 1, kRed}, // error bit wins over running
      {true, 0x10, 0, kRed},
      {true, 0x01, 0, kBlue},
      {true, 0x02, 0, kBlue},
      {true, 0x01, 1, kGreen},
      {true, 0x02, 1, kBlack},
  };
  for (const Case& c : cases) {
    CSDevice d;
    d.m_nInputs = 1;
    d.m_nOutputs = 1;
    d.m_bLinked = c.linked;
    d.m_Inputs.push_back(c.record ? Record("In", c.state) : nullptr);
    d.m_Outputs.push_back(c.record ? Record("Out", c.state) : nullptr);
    RecordingTree tree;
    d.AddToTree(&tree, 0, nullptr);
    ASSERT_EQ(tree.nodes.size(), 5u);
    EXPECT_EQ(tree.nodes[2]->color, c.color) << "input state " << c.state << " linked " << c.linked;
    EXPECT_EQ(tree.nodes[4]->color, c.color) << "output state " << c.state << " linked " << c.linked;
    if (!c.record) {
      // Without a record the entry is still listed, with its number and an empty name, so later
      // entries keep their places.
      EXPECT_EQ(tree.nodes[2]->text, "01. ");
    }
  }
}

// The smaller of count and list size wins. Five inputs with three records give three entries, and
// two outputs with three records give two.
TEST(DeviceTree, CountAndRecordsBoundTheEntries) {
  CSDevice d;
  Fill(d, 3, 3);
  d.m_nInputs = 5;   // more than the records
  d.m_nOutputs = 2;  // fewer than the records
  RecordingTree tree;
  d.AddToTree(&tree, 0, nullptr);
  EXPECT_TRUE(tree.Find("03. In3"));
  EXPECT_FALSE(tree.Find("04. "));
  EXPECT_TRUE(tree.Find("02. Out2"));
  EXPECT_FALSE(tree.Find("03. Out3"));
  EXPECT_EQ(d.m_Outputs[2]->m_hItem, nullptr);
}

TEST(DeviceTree, WallGroupsItsOutputs) {
  CSDevice d;
  Fill(d, 1, 7);
  // This wall starts at output 2 and has 2 * 2 cells, so it covers 2 to 5; the next starts at 6
  // and covers 6 and 7. Output 1 belongs to no wall and stays directly under Outputs.
  d.m_VideoWalls.push_back(Wall(2, 2, 2));
  d.m_VideoWalls.push_back(Wall(6, 1, 2, "Lobby"));
  d.m_VideoWalls[1]->m_bExpanded = 0;
  RecordingTree tree;
  d.AddToTree(&tree, 0, nullptr);
  const auto* outputs = tree.Find("Outputs");
  const auto* wall = tree.Find("VW (2x2) - Video Wall");
  const auto* lobby = tree.Find("VW (1x2) - Lobby");
  ASSERT_TRUE(outputs && wall && lobby);
  EXPECT_EQ(wall->parent, outputs);
  EXPECT_EQ(wall->image, TREE_IMAGE_VIDEOWALL);
  EXPECT_EQ(wall->stateImage, 2);
  EXPECT_EQ(wall->color, kBlack);
  EXPECT_EQ(wall->data, d.m_VideoWalls[0].get());
  EXPECT_EQ(wall->expanded, 1);
  EXPECT_EQ(lobby->expanded, 0);
  EXPECT_EQ(d.m_VideoWalls[0]->m_hItem, wall);

  // The vw number is the place within the wall, output minus first plus one: output 5 in the wall
  // that starts at 2 is 5 - 2 + 1 = 4.
  struct Want {
    const char* text;
    const RecordingTree::Node* parent;
  } wants[] = {
      {"01. Out1", outputs},      {"02/vw01. Out2", wall}, {"03/vw02. Out3", wall}, {"04/vw03. Out4", wall},
      {"05/vw04. Out5", wall},    {"06/vw01. Out6", lobby}, {"07/vw02. Out7", lobby},
  };
  for (const Want& w : wants) {
    const auto* node = tree.Find(w.text);
    ASSERT_TRUE(node) << w.text;
    EXPECT_EQ(node->parent, w.parent) << w.text;
  }
  // Each wall item comes before its first output.
  const auto position = [&](const RecordingTree::Node* n) {
    for (size_t i = 0; i < tree.nodes.size(); ++i)
      if (tree.nodes[i].get() == n)
        return i;
    // An item that is not in the tree gets the position past the end.
    return tree.nodes.size();
  };
  EXPECT_LT(position(wall), position(tree.Find("02/vw01. Out2")));
  EXPECT_GT(position(wall), position(tree.Find("01. Out1")));
  EXPECT_LT(position(lobby), position(tree.Find("06/vw01. Out6")));
}

// Wall geometry comes from device replies: extreme values are reckoned without overflow.
TEST(DeviceTree, ExtremeWallGeometryIsReckonedWithoutOverflow) {
  // The products exceed an int, as INT_MAX * 2 does. A negative or zero size covers nothing. For a
  // wall starting at INT_MIN the place is counted from the first real output, so output 3 is vw03
  // rather than some huge number.
  struct Case {
    int first, columns, rows;
    const char* third;  // how output 3 shows
  } cases[] = {
      {INT_MAX, INT_MAX, INT_MAX, "03. Out3"},  // starts beyond the outputs
      {1, -3, 2, "03. Out3"},                   // no outputs
      {1, 0, 0, "03. Out3"},
      {INT_MIN, INT_MAX, 2, "03/vw03. Out3"},   // covers them all
      {2, INT_MAX, INT_MAX, "03/vw02. Out3"},
  };
  for (const Case& c : cases) {
    CSDevice d;
    Fill(d, 1, 3);
    d.m_VideoWalls.push_back(Wall(c.first, c.columns, c.rows));
    RecordingTree tree;
    d.AddToTree(&tree, 0, nullptr);
    EXPECT_TRUE(tree.Find(c.third)) << c.first << " " << c.columns << " " << c.rows;
  }
}

// Codes 1 and 2 name the groups. From 0x1000, 0x2000 and 0x3000 the rest is a zero-based index of
// an input, output or wall, so 0x1001 is the second input. An output is found even when it sits
// under a wall.
TEST(DeviceTree, SelectionCodePicksTheItem) {
  CSDevice d;
  Fill(d, 3, 6);
  d.m_VideoWalls.push_back(Wall(5, 1, 2));
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {1, "Inputs"}, {2, "Outputs"}, {0x1001, "02. In2"}, {0x2003, "04. Out4"},
      {0x3000, "VW (1x2) - Video Wall"}, {0x2004, "05/vw01. Out5"}, {0x3001, nullptr}, {0x1003, nullptr},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    d.m_nTreeSelectCode = c.code;
    RecordingTree tree;
    d.AddToTree(&tree, 0, nullptr);
    // The device is reused between cases, so a code that matches nothing must clear the item found
    // before: 0x3001 follows a hit on output 5 and has to end at null.
    EXPECT_EQ(d.m_hTreeSelectItem, c.text ? tree.Find(c.text) : nullptr) << std::hex << c.code;
  }
}

TEST(DeviceTree, AddressFormShowsHostAndMac) {
  CSDevice d;
  Fill(d, 1, 0);
  d.m_Inputs[0]->m_strHost = "192.168.1.23";
  d.m_Inputs[0]->m_strMAC = "00:11:22:aa:bb:cc";
  for (auto [show, text] : {std::pair{1, "01. (.001.023 / :aa:bb:cc) - In1"}, {0, "01. In1"}, {2, "01. In1"}}) {
    RecordingTree tree;
    d.AddToTree(&tree, show, nullptr);
    EXPECT_TRUE(tree.Find(text)) << show;
  }
  RecordingTree tree;
  d.AddToTree(&tree, 1, nullptr);
  EXPECT_EQ(tree.Find("Outputs"), nullptr);  // no outputs: no Outputs item
}

// A rebuild leaves no record holding an item of the earlier tree.
TEST(DeviceTree, RebuildForgetsItemsOfTheEarlierTree) {
  CSDevice d;
  Fill(d, 3, 4);
  d.m_VideoWalls.push_back(Wall(1, 2, 1));
  d.m_VideoWalls.push_back(Wall(3, 2, 1));
  d.m_nTreeSelectCode = 0x1002;
  {
    // This tree ends with the block, and its nodes with it, so handles kept from it would dangle
    // in the second build.
    RecordingTree tree;
    d.AddToTree(&tree, 0, nullptr);
    EXPECT_NE(d.m_Inputs[2]->m_hItem, nullptr);
    EXPECT_NE(d.m_VideoWalls[1]->m_hItem, nullptr);
  }
  // The records stay while the counts shrink. Input 3, which code 0x1002 selects, and the wall
  // over outputs 3 and 4 are no longer shown, so a build that reset only the items it visits would
  // miss them.
  d.m_nInputs = 1;
  d.m_nOutputs = 2;
  RecordingTree tree;
  d.AddToTree(&tree, 0, nullptr);
  EXPECT_EQ(d.m_Inputs[2]->m_hItem, nullptr);
  EXPECT_EQ(d.m_Outputs[3]->m_hItem, nullptr);
  EXPECT_EQ(d.m_VideoWalls[1]->m_hItem, nullptr);
  EXPECT_EQ(d.m_hTreeSelectItem, nullptr);

  // A tree that cannot make the device item: nothing, and nothing remembered.
  RecordingTree full;
  // With 0 the very first item fails. The handles of the previous build must be gone even though
  // this one stops at once.
  full.failAfter = 0;
  EXPECT_EQ(d.AddToTree(&full, 0, nullptr), nullptr);
  EXPECT_EQ(d.m_hInputsItem, nullptr);
  EXPECT_EQ(d.m_Inputs[0]->m_hItem, nullptr);
}

}  // namespace
