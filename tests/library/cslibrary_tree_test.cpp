// A driver and the library in trees and pickers, printed through the recording tree.
#include "library/cslibrary.h"
#include "library/cslibrarydefinition.h"
#include "library/cslibrarymanager.h"

#include "common/fakedevicetree.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"

#include <gtest/gtest.h>

namespace {

// The driver keeps its commands in parallel lists, so one index has to reach the same command in
// commands, commandNames and commandItems; a push to just one of them would shift later lookups.
// The defaults describe a command that shows: some data, show 1 and defined 1. The item slot
// starts as null and is filled when the driver goes into a tree.
void Add(CSLibrary& d, const QString& name, int id, const QString& data = "x", int show = 1, int defined = 1) {
  CLibraryKeyData c;
  c.name = name;
  c.id = id;
  c.data = data;
  c.show = show;
  c.defined = defined;
  d.commands.push_back(c);
  d.commandNames.append(name);
  d.commandItems.push_back(nullptr);
}

// swout 0, swin 16: a custom command, an input and a standard command, in that list order,
// and three that never show.
void FillSample(CSLibrary& d) {
  // Each of the last three entries breaks one condition for showing and meets the other two: Hole
  // is not defined, Hidden has show 0 and Empty has no data. The id decides the label: 0 is a
  // custom command shown by name, 103 is 100 + 3 and prints as input 3, and 4 prints as VOLUME +.
  d.model = "Tuner";
  d.control = 1;
  Add(d, "Blink", 0);
  Add(d, "Sat", 103);
  Add(d, "VolUp", 4);
  Add(d, "Hole", 5, "x", 1, 0);
  Add(d, "Hidden", 6, "x", 0);
  Add(d, "Empty", 7, "");
}

TEST(DriverTree, OrderedAndUnordered) {
  CSLibrary d;
  FillSample(d);
  RecordingTree tree;
  LibraryTreeItem item = d.InsertIntoTree(&tree, nullptr, true, false, true, false);
  EXPECT_EQ(item, d.treeItem);
  EXPECT_EQ(tree.Print(true), "Tuner [74] +\n"
                              "  #VOLUME + (VolUp) [77]\n"
                              "  #INPUT 3 (Sat) [77]\n"
                              "  Blink [77]\n");
  // The tree item carries the address of the element inside commands, so adding a command after
  // the tree is filled may move the elements and leave that address stale.
  EXPECT_EQ(RecordingTree::N(d.commandItems[2])->data, &d.commands[2]);
  EXPECT_EQ(d.GetCommandItem("Sat"), d.commandItems[1]);
  // Hole, at index 3, gets no item but keeps its null slot, so an index still means the same
  // command in both lists.
  EXPECT_EQ(d.commandItems[3], nullptr);

  RecordingTree plain;
  // The third and fifth flags both change from the call above, and with them the mark and the
  // order. The call into an existing parent in the next test separates them: with the third false
  // and the fifth true it is sorted yet marked "-". So the fifth picks the order (standard, input,
  // custom, against plain list order) and the third the expand mark.
  d.InsertIntoTree(&plain, nullptr, false, false, false, false);
  EXPECT_EQ(plain.Print(), "Tuner -\n"
                           "  Blink\n"
                           "  #INPUT 3 (Sat)\n"
                           "  #VOLUME + (VolUp)\n");
}

TEST(DriverTree, OutputGroupsDevicesAndFlags) {
  CSLibrary d;
  FillSample(d);
  d.swout = 2;
  // An id is the output times 1000 plus the command: 2004 splits into 2 and 4, 2101 into 2 and
  // 101, 3004 into 3 and 4. C++ division truncates toward zero, so -7 gives output 0 and remainder
  // -7, which puts Neg under Common/All.
  Add(d, "Vol2", 2004);
  Add(d, "Vol3", 3004);   // no output 3: no item
  Add(d, "Neg", -7);      // a negative remainder shows as a custom command
  Add(d, "In2", 2101);
  CSDevice dev;
  dev.m_Edit.m_strName = "Rack 1";
  dev.m_nKind = 11;
  // The null entry has to be skipped: Rack 1 is the one row under Devices. The device is a local
  // variable, so the driver's list merely borrows it.
  d.devices = {&dev, nullptr};
  RecordingTree tree;
  d.InsertIntoTree(&tree, nullptr, true, false, true, false);
  // Output 1 appears although no id lies between 1000 and 1999, because the groups follow swout
  // and not the commands found.
  EXPECT_EQ(tree.Print(true), "Tuner [74] +\n"
                              "  Devices [75]\n"
                              "    Rack 1 [3]\n"
                              "  Common/All [75]\n"
                              "    #VOLUME + (VolUp) [77]\n"
                              "    #INPUT 3 (Sat) [77]\n"
                              "    Blink [77]\n"
                              "    Neg [77]\n"
                              "  Output 1 [75]\n"
                              "  Output 2 [75]\n"
                              "    #VOLUME + <2> (Vol2) [77]\n"
                              "    #INPUT 1 <2> (In2) [77]\n");
  EXPECT_EQ(d.GetCommandItem("Vol3"), nullptr);

  RecordingTree into;
  LibraryTreeItem parent = into.InsertItem("Here", 0, nullptr, nullptr);
  // With the last flag set the branches hang directly under the given parent, which is also what
  // comes back. The Tuner level and the Devices group are then left out.
  EXPECT_EQ(d.InsertIntoTree(&into, parent, false, false, true, true), parent);
  EXPECT_EQ(into.Print(), "Here -\n"
                          "  Common/All\n"
                          "    #VOLUME + (VolUp)\n"
                          "    #INPUT 3 (Sat)\n"
                          "    Blink\n"
                          "    Neg\n"
                          "  Output 1\n"
                          "  Output 2\n"
                          "    #VOLUME + <2> (Vol2)\n"
                          "    #INPUT 1 <2> (In2)\n");

  RecordingTree rootOnly;
  // The fourth flag stops after the driver's own node. treeItem now refers to this tree, since a
  // driver remembers just the tree it was last put into.
  LibraryTreeItem only = d.InsertIntoTree(&rootOnly, nullptr, true, true, true, false);
  EXPECT_EQ(rootOnly.Print(), "Tuner\n");
  EXPECT_EQ(RecordingTree::N(only)->data, &d);
  EXPECT_EQ(d.treeItem, only);

  // More outputs than groups: outputs above 255 get none.
  d.swout = 300;
  // 256004 splits into output 256 and command 4. That output is below swout, yet the groups end at
  // 255, so the command finds no branch. This Add may also move the commands, so the data pointers
  // held by the earlier trees must not be followed after it.
  Add(d, "Far", 256004);
  RecordingTree wide;
  d.InsertIntoTree(&wide, nullptr, true, false, false, false);
  EXPECT_NE(wide.Find("Output 255"), nullptr);
  EXPECT_EQ(wide.Find("Output 256"), nullptr);
  EXPECT_EQ(d.GetCommandItem("Far"), nullptr);

  // A tree that refuses items leaves the commands without one.
  RecordingTree refusing;
  refusing.failAfter = 1;
  d.InsertIntoTree(&refusing, nullptr, true, false, true, false);
  // VolUp and others had items in earlier trees, so null in the whole list also shows that a new
  // pass drops what older passes stored. Otherwise a command would point into a tree it is no
  // longer part of.
  for (LibraryTreeItem i : d.commandItems)
    EXPECT_EQ(i, nullptr);
}

TEST(DriverTree, CommandCombo) {
  CSLibrary d;
  FillSample(d);
  d.swout = 2;
  Add(d, "Custom2", 2000);
  Add(d, "Vol2", 2004);
  Add(d, "Vol3", 3004);
  Add(d, "In2", 2101);
  RecordingCombo combo;
  d.FillCommandCombo(&combo, 2);
  // The rows are grouped as in the sorted tree: standard, input, custom. Custom2 has id 2000,
  // which leaves remainder 0, so it is a custom command of output 2 and prints its bare name
  // without "<2>".
  EXPECT_EQ(combo.texts, QStringList({"#VOLUME + <2> (Vol2)", "#INPUT 1 <2> (In2)", "Custom2"}));
  EXPECT_EQ(combo.data[0], d.GetCommand("Vol2"));
  // The index counts rows within one output's list, so both numbers are needed: row 1 of output 2
  // is In2.
  EXPECT_EQ(d.GetCommandByComboIndex(1, 2), d.GetCommand("In2"));
  // VolUp belongs to output 0 and is not in the list just filled. -1 marks a command without a
  // row, since 0 is a valid row.
  EXPECT_EQ(d.GetCommand("VolUp")->comboIndex, -1);
  RecordingCombo common;
  d.FillCommandCombo(&common, 0);
  EXPECT_EQ(common.texts, QStringList({"#VOLUME + (VolUp)", "#INPUT 3 (Sat)", "Blink"}));
  RecordingCombo refusing;
  refusing.refuse = true;
  d.FillCommandCombo(&refusing, 0);
  // The fill before this one gave VolUp, Sat and Blink a row, so -1 throughout shows that a
  // refused row does not leave an old index behind.
  for (const CLibraryKeyData& c : d.commands)
    EXPECT_EQ(c.comboIndex, -1);
}

TEST(DriverTree, PairData) {
  // The data is a frequency in brackets, then pairs "a-b", each closed by a blank. 38000 / 1000 is
  // 38, hex 26; 342 and 171 become 0156 and 00AB. A 65535 ends the sequence: it prints as 0000
  // without a trailing comma and stays out of the sum, so 342 + 171 + 21 = 534. Without the
  // closing blank the whole text is refused, while a frequency with no pairs is accepted and gives
  // "26:". 300000 gives 300, hex 12C, of which the low byte 2C is kept.
  struct Case {
    const char* data;
    const char* hex;
    int sum, pairs;
  } cases[] = {
      {"[38000]342-171 21-65535 ", "26:0156-00AB,0015-0000", 534, 2},
      {"[38000]342-171 ", "26:0156-00AB,", 513, 1},
      {"", "", 0, 0},
      {"38000]1-2 ", "", 0, 0},
      {"[]1-2 ", "", 0, 0},
      {"[38000 1-2 ", "", 0, 0},
      {"[38000]1 2 ", "", 0, 0},
      {"[38000]1-2", "", 0, 0},
      {"[38000]-2 ", "", 0, 0},
      {"[38000]", "26:", 0, 0},
      {"[300000]70000-1 ", "2C:1170-0001,", (70000 + 1) & 0xFFFF, 1},
      {"[40000] -1-5 ", "28:0000-0001,", 1, 1},  // the blank before the first "-" reads as 0
  };
  for (const Case& c : cases) {
    CLibraryKeyData k;
    k.data = c.data;
    // A start value other than 0 shows that refused input also resets the sum instead of leaving
    // the caller's old value.
    uint16_t sum = 77;
    EXPECT_EQ(CSLibrary::PairDataToHex(&k, &sum), c.hex) << c.data;
    EXPECT_EQ(sum, c.sum) << c.data;
    EXPECT_EQ(CSLibrary::CountPairs(&k), c.pairs) << c.data;
  }
  uint16_t sum = 9;
  EXPECT_EQ(CSLibrary::PairDataToHex(nullptr, &sum), "");
  EXPECT_EQ(sum, 0);
  CSLibrary d;
  Add(d, "Pairs", 12, "[38000]342-171 21-65535 ");
  EXPECT_EQ(d.GetPairDataHexById(12, &sum), "26:0156-00AB,0015-0000");
  EXPECT_EQ(d.CountPairsById(12), 2);
  EXPECT_EQ(d.GetPairDataHexById(13, &sum), "");
  EXPECT_EQ(d.CountPairsById(13), 0);
  // The last number is replaced by the end mark 65535, here the second 21. Text without a usable
  // pair answers an empty string rather than coming back unchanged.
  EXPECT_EQ(CSLibrary::EndPairSequence("[38000]342-171 21-21 "), "[38000]342-171 21-65535 ");
  EXPECT_EQ(CSLibrary::EndPairSequence("ab"), "");
  EXPECT_EQ(CSLibrary::EndPairSequence("-abc"), "");
  EXPECT_EQ(CSLibrary::DecimalToHex4("255"), "00FF");
  EXPECT_EQ(CSLibrary::DecimalToHex4("70000"), "1170");
  EXPECT_EQ(CSLibrary::DecimalToHex4("x12"), "0000");
  // The low 16 bits are kept, so 70000 - 65536 = 4464 prints as 1170. This number is too large for
  // 32 bits and saturates first: plain wrapping would give E7FF, not FFFF.
  EXPECT_EQ(CSLibrary::DecimalToHex4("99999999999"), "FFFF");
}

Json::Value SatFixture() {
  Json::Value v;
  // EXPECT is used because ASSERT needs a function returning void. If parsing fails the value
  // stays null, and the loading done by the callers then refuses it.
  EXPECT_TRUE(ParseJson(ReadFixture("library/fixtures/library_sat.js"), v));
  return v;
}

TEST(LibraryTree, BuildByBrandAndByType) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  RecordingTree tree;
  LibraryTreeItem last = lib.BuildTree(&tree, nullptr, true, false);
  EXPECT_EQ(tree.Print(true), "Sat Boxes [71] +\n"
                              "  Nordvik [72] -\n"
                              "    SetTopBox [73] -\n"
                              "      NV-100 [74] +\n"
                              "      NV-200 [74] +\n"
                              "    Matrix [73] +\n"
                              "      NV-M4 [74] +\n"
                              "    QX-Tar8x8 [73] +\n"
                              "      NV-T8 [74] +\n"
                              "  Halcyon [72] +\n"
                              "    SetTopBox [73] -\n"
                              "      HC-1 [74] +\n");
  EXPECT_EQ(last, lib.brands[1]->treeItem);
  EXPECT_EQ(RecordingTree::N(lib.brands[0]->treeItem)->data, lib.brands[0].get());
  EXPECT_EQ(lib.brands[0]->entries[1]->treeItem, lib.types[1]->treeItem);
  // SetTopBox is drawn under both brands but has one treeItem, so the later node wins. Counting
  // nodes from 0 in printed order, node 10 is the one below Halcyon. Code that needs the node
  // below a given brand must use the entry's treeItem.
  EXPECT_EQ(lib.types[0]->treeItem, tree.nodes[10].get()) << "a shared type keeps its last node";

  RecordingTree byType;
  LibraryTreeItem parent = byType.InsertItem("Under", 0, nullptr, nullptr);
  // With a parent given there is no library root, and types now stand above brands. The result is
  // again the last top-level node, here QX-Tar8x8.
  last = lib.BuildTree(&byType, parent, false, true);
  EXPECT_EQ(byType.Print(), "Under\n"
                            "  SetTopBox -\n"
                            "    Nordvik -\n"
                            "      NV-100\n"
                            "      NV-200\n"
                            "    Halcyon +\n"
                            "      HC-1\n"
                            "  Matrix +\n"
                            "    Nordvik -\n"
                            "      NV-M4\n"
                            "  QX-Tar8x8 +\n"
                            "    Nordvik -\n"
                            "      NV-T8\n");
  EXPECT_EQ(last, lib.types[2]->treeItem);
  EXPECT_EQ(lib.types[0]->entries[1]->treeItem, lib.brands[1]->treeItem);

  struct {
    const char* name;
    const char* text;
  } names[] = {{"Sat Boxes.js", "Sat Boxes"}, {"Sat Boxes.JSON", "Sat Boxes."}, {"abcd", ""}, {"ab", ""}};
  for (const auto& n : names) {
    CSLibraryManager empty;
    empty.name = n.name;
    RecordingTree t;
    LibraryTreeItem made = empty.BuildTree(&t, nullptr, true, false);
    EXPECT_EQ(made, t.GetFirstRoot());
    EXPECT_EQ(t.Print(), QString(n.text) + " +\n") << n.name;
  }
}

TEST(LibraryTree, BrandTypeAndModelSubtrees) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  RecordingTree tree;
  LibraryTreeItem b = lib.InsertBrandIntoTree(&tree, nullptr, "Nordvik");
  EXPECT_EQ(lib.treeItem, b);
  // Matrix is listed as QX-LU4x4E here because its dtid 12 names that row; SetTopBox has dtid 0
  // and keeps its own name.
  EXPECT_EQ(tree.Print(true), "Nordvik [0] +\n"
                              "  SetTopBox [0]\n"
                              "    NV-100 [74] -\n"
                              "    NV-200 [74] -\n"
                              "  QX-LU4x4E [3]\n"
                              "    NV-M4 [74] -\n"
                              "  QX-Tar8x8 [3]\n"
                              "    NV-T8 [74] -\n");
  EXPECT_EQ(lib.InsertBrandIntoTree(&tree, nullptr, "Nobody"), nullptr);
  // A failed search clears treeItem, so the node of the earlier brand is not taken for the answer.
  EXPECT_EQ(lib.treeItem, nullptr);

  RecordingTree types;
  LibraryTreeItem t = lib.InsertTypeIntoTree(&types, nullptr, "SetTopBox");
  EXPECT_EQ(lib.treeItem, t);
  EXPECT_EQ(types.Print(), "SetTopBox +\n"
                           "  Nordvik\n"
                           "    NV-100 -\n"
                           "    NV-200 -\n"
                           "  Halcyon\n"
                           "    HC-1 -\n");
  EXPECT_EQ(lib.InsertTypeIntoTree(&types, nullptr, "Nothing"), nullptr);
  EXPECT_EQ(lib.treeItem, nullptr);

  CSLibrary* hc = lib.drivers[4].get();
  Add(*hc, "Sat", 103);
  Add(*hc, "VolUp", 4);
  RecordingTree models;
  LibraryTreeItem under = models.InsertItem("Device", 0, nullptr, nullptr);
  // The commands go straight under the given node and the result is null even on success, so it
  // cannot tell a hit from a miss. The printed tree does: an empty library name matches, "other"
  // adds nothing, and the two commands appear once.
  EXPECT_EQ(lib.InsertModelIntoTree(&models, under, "HC-1", ""), nullptr);
  EXPECT_EQ(lib.InsertModelIntoTree(&models, under, "HC-1", "other"), nullptr);
  EXPECT_EQ(models.Print(), "Device +\n"
                            "  #VOLUME + (VolUp)\n"
                            "  #INPUT 3 (Sat)\n");

  // The reference shows its bound driver's branch.
  CSLibraryDefinition ref;
  ref.driver = hc;
  RecordingTree refTree;
  EXPECT_NE(ref.InsertIntoTree(&refTree, nullptr, false, true), nullptr);
  EXPECT_EQ(refTree.Print(), "HC-1 -\n"
                             "  #VOLUME + (VolUp)\n"
                             "  #INPUT 3 (Sat)\n");
  EXPECT_EQ(ref.GetCommandItem("Sat"), hc->commandItems[0]);
}

TEST(LibraryTree, SortedRootsAndModelTree) {
  CSLibraryManager lib;
  RecordingTree tree;
  EXPECT_NE(lib.InsertRootSorted(&tree, "beta", 1, 0), nullptr);
  EXPECT_EQ(tree.Print(), "beta\n");
  RecordingTree four;
  for (const char* t : {"Header", "alpha", "Gamma"})
    four.InsertItem(t, 0, nullptr, nullptr);
  // Sorting starts at root 1, which keeps Header on top. Case is ignored: compared by character
  // code, "Gamma" would sort before "beta" and beta would end up last. A start beyond the last
  // root, as with 9 below, appends.
  lib.InsertRootSorted(&four, "beta", 1, 0);
  EXPECT_EQ(four.Print(), "Header\nalpha\nbeta\nGamma\n");
  lib.InsertRootSorted(&four, "Alpha", 0, 0);
  EXPECT_EQ(four.Print(), "Alpha\nHeader\nalpha\nbeta\nGamma\n");
  lib.InsertRootSorted(&four, "zeta", 9, 0);
  EXPECT_EQ(four.Print(), "Alpha\nHeader\nalpha\nbeta\nGamma\nzeta\n");

  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  RecordingTree roots;
  roots.InsertItem("(All)", 0, nullptr, nullptr);
  lib.FillBrandRoots(&roots, nullptr, "All Types");
  EXPECT_EQ(roots.Print(), "(All)\nHalcyon\nNordvik\n");
  EXPECT_EQ(RecordingTree::N(lib.brands[1]->treeItem)->data, lib.brands[1].get());
  RecordingTree typeRoots;
  typeRoots.InsertItem("(All)", 0, nullptr, nullptr);
  lib.FillTypeRoots(&typeRoots, nullptr, "Halcyon");
  EXPECT_EQ(typeRoots.Print(), "(All)\nSetTopBox\n");
  RecordingTree brandRoots;
  lib.FillBrandRoots(&brandRoots, nullptr, "SetTopBox");
  // Sorting skips the first root, whatever it is. Without an "(All)" row the first brand inserted
  // takes that place, so callers wanting a sorted list need the heading row first.
  EXPECT_EQ(brandRoots.Print(), "Nordvik\nHalcyon\n") << "the first root keeps its place";

  RecordingTree flat;
  LibraryTreeItem first = lib.FillModelTree(&flat, nullptr, "All Brands", "All Types");
  EXPECT_EQ(flat.Print(true), "HC-1 [0]\nNV-100 [0]\nNV-200 [0]\nNV-M4 [3]\nNV-T8 [3]\n");
  // The rows are sorted but the returned item belongs to the first driver in library order,
  // NV-100, which is the second row.
  EXPECT_EQ(first, lib.drivers[0]->treeItem);
  EXPECT_EQ(RecordingTree::N(first)->text, "NV-100");
  // A named brand whose first entry has no drivers answers null, however many follow.
  CSLibraryManager gap;
  Json::Value v;
  ASSERT_TRUE(ParseJson(R"({"libraryName":"g","libraries":[{"brand":"B","deviceTypes":[{"dtype":"T1","models":[]},)"
                        R"({"dtype":"T2","models":[{"model":"m2"},{"model":"m1"}]}]}]})", v));
  ASSERT_TRUE(gap.LoadJson(v, "", false, false, false));
  RecordingTree named;
  EXPECT_EQ(gap.FillModelTree(&named, nullptr, "B", "All Types"), nullptr);
  EXPECT_EQ(named.Print(), "m1\nm2\n");
  EXPECT_EQ(RecordingTree::N(gap.drivers[0]->treeItem)->data, gap.drivers[0].get());
}

TEST(LibraryTree, Combos) {
  CSLibraryManager lib;
  ASSERT_TRUE(lib.LoadJson(SatFixture(), "sat", false, false, false));
  struct Case {
    int which;  // 0 brand, 1 type, 2 model
    const char* brand;
    const char* type;
    // Combos keep library order, unlike the sorted trees above: Nordvik comes before Halcyon.
    QStringList texts;
  } cases[] = {
      {0, "", "All Types", {"Nordvik", "Halcyon"}},
      {0, "", "SetTopBox", {"Nordvik", "Halcyon"}},
      {0, "", "Matrix", {"Nordvik"}},
      {0, "", "Nothing", {}},
      {1, "All Brands", "", {"SetTopBox", "Matrix", "QX-Tar8x8"}},
      {1, "Halcyon", "", {"SetTopBox"}},
      {2, "All Brands", "All Types", {"NV-100", "NV-200", "NV-M4", "NV-T8", "HC-1"}},
      {2, "All Brands", "SetTopBox", {"NV-100", "NV-200", "HC-1"}},
      {2, "Nordvik", "All Types", {"NV-100", "NV-200", "NV-M4", "NV-T8"}},
      {2, "Nordvik", "Matrix", {"NV-M4"}},
      {2, "Halcyon", "Matrix", {}},
  };
  for (const Case& c : cases) {
    RecordingCombo combo;
    if (c.which == 0)
      lib.FillBrandCombo(&combo, c.type);
    else if (c.which == 1)
      lib.FillTypeCombo(&combo, c.brand);
    else
      lib.FillModelCombo(&combo, c.brand, c.type);
    EXPECT_EQ(combo.texts, c.texts) << c.which << " " << c.brand << " " << c.type;
    // Empty results have neither a first row nor a first text to compare.
    if (c.which == 2 && !combo.data.empty()) {
      EXPECT_EQ(static_cast<CSLibrary*>(combo.data[0])->model, c.texts[0]);
    }
  }
  RecordingCombo withType;
  EXPECT_EQ(lib.FillModelComboWithType(&withType), 5);
  EXPECT_EQ(withType.texts[2], "Matrix->NV-M4");
  EXPECT_EQ(withType.data[4], lib.drivers[4].get());
}

}  // namespace
