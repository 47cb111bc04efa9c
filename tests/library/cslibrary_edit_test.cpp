/*
 * Tests the editing calls of CSLibrary: inserting, updating, removing, copying and naming
 * commands. The cases start either from a small driver loaded from JSON or from an empty one whose
 * lists are filled by hand. After an edit, shared checks compare three parallel lists, commands,
 * commandNames and commandItems, and the selection. Much of the ground covered is the id rule: a
 * standard id given up by a command comes back as a placeholder, and one taken by a command
 * removes its placeholder. The last test mixes edits at random and then checks that the result
 * survives copying.
 */
#include "library/cslibrary.h"

#include "core/jsonfile.h"
#include "library/drivervocabulary.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// A loaded driver: "Play" (12), "Vol" (5), "Custom" (0), "Out vol" (1005) and the placeholders.
std::unique_ptr<CSLibrary> Loaded(int swin = 2) {
  // "Custom" has no "id" and so loads as 0. The ids 5 and 12 are taken, which leaves 98 of the 100
  // standard ids to placeholders; with swin 2 there are two input placeholders as well, so the
  // list holds 4 + 98 + 2 = 104 entries.
  Json::Value v;
  const std::string text = R"({"model": "TV", "swout": 1, "swin": )" + std::to_string(swin) +
                           R"(, "extkeys": {"Play": {"id": 12, "data": "P"}, "Vol": {"id": 5, "data": "V"},
      "Custom": {"data": "C"}, "Out vol": {"id": 1005, "data": "OV"}}})";
  EXPECT_TRUE(ParseJson(text, v));
  auto lib = std::make_unique<CSLibrary>();
  EXPECT_TRUE(lib->LoadJson(v, 0, false, false));
  return lib;
}

// Builds the values to hand to InsertCommand or UpdateCommand. The data text is derived from the
// name, so a test can tell whether an entry received the values of this source.
CLibraryKeyData Source(const char* name, int id, int defined = 1) {
  CLibraryKeyData c;
  c.name = name;
  c.id = id;
  c.defined = defined;
  c.data = QString("data of ") + name;
  c.again = 9;  // not taken over
  return c;
}

// The three lists are matched by index only, so an edit that touches one must touch the others at
// the same position. The sizes are asserted first because the loop indexes commandNames with
// positions taken from commands.
void ExpectListsInStep(const CSLibrary& lib) {
  ASSERT_EQ(lib.commandNames.size(), static_cast<qsizetype>(lib.commands.size()));
  ASSERT_EQ(lib.commandItems.size(), lib.commands.size());
  for (size_t i = 0; i < lib.commands.size(); ++i)
    ASSERT_EQ(lib.commandNames[static_cast<qsizetype>(i)], lib.commands[i].name) << i;
}

// Adds the selection rule: an empty selectedName goes with index -1, and otherwise the index must
// be the one FindCommand gives for that name.
void ExpectConsistent(const CSLibrary& lib) {
  ExpectListsInStep(lib);
  if (lib.selectedName.isEmpty())
    EXPECT_EQ(lib.selectedIndex, -1);
  else
    EXPECT_EQ(lib.selectedIndex, lib.FindCommand(lib.selectedName, false));
}

// Counts defined commands and placeholders alike, so a result of 1 shows that an id is not held
// twice.
int CountId(const CSLibrary& lib, int id) {
  return static_cast<int>(
      std::count_if(lib.commands.begin(), lib.commands.end(), [id](const CLibraryKeyData& c) { return c.id == id; }));
}

TEST(DriverEdit, RemoveFreesStandardIdsAndMovesTheSelection) {
  // A placeholder comes back only for a positive id that is not a multiple of 1000. So 5, 105 and
  // 1005 return, while the block bases 0 and 1000 and the negative -5 leave nothing behind.
  const struct {
    int id;
    bool placeholderAppended;
  } cases[] = {{5, true}, {0, false}, {1000, false}, {1005, true}, {105, true}, {-5, false}};
  for (const auto& c : cases) {
    // The lists are filled by hand, one entry in each per command, because RemoveCommand erases by
    // position from all of them. "Y" has id 0 and only serves to receive the selection.
    CSLibrary lib;
    CLibraryKeyData cmd = Source("X", c.id);
    lib.commands.push_back(cmd);
    lib.commandNames.append("X");
    lib.commandItems.push_back(nullptr);
    lib.commands.push_back(Source("Y", 0));
    lib.commandNames.append("Y");
    lib.commandItems.push_back(nullptr);
    ASSERT_TRUE(lib.RemoveCommand("X", false)) << c.id;
    EXPECT_EQ(lib.selectedName, "Y");  // position 0 removed: the new first entry
    EXPECT_EQ(lib.selectedIndex, 0);
    // Two entries are "Y" and the new placeholder, which is appended at the end and does not take
    // the place of "X".
    ASSERT_EQ(lib.commands.size(), c.placeholderAppended ? 2u : 1u) << c.id;
    if (c.placeholderAppended) {
      EXPECT_EQ(lib.commands.back().id, c.id);
      EXPECT_EQ(lib.commands.back().defined, 0);
      EXPECT_EQ(lib.commands.back().name, CSLibrary::GetStandardName(c.id));
    }
    ExpectConsistent(lib);
  }

  auto lib = Loaded();
  EXPECT_FALSE(lib->RemoveCommand("Nope", false));
  // With true as the second argument only a placeholder qualifies, so a defined command is refused
  // even though the name exists.
  EXPECT_FALSE(lib->RemoveCommand("Play", true));  // not a placeholder
  ASSERT_TRUE(lib->RemoveCommand("Vol", false));
  EXPECT_EQ(lib->selectedName, lib->commandNames[lib->selectedIndex]);
  EXPECT_EQ(lib->commands.back().name, "VOLUME -");

  CSLibrary single;
  // Removing a placeholder itself does not create another one for the same id. The list can
  // therefore become empty, and the selection must then be cleared too.
  single.AddPlaceholder(13);
  ASSERT_TRUE(single.RemoveCommand("STOP", true));
  EXPECT_TRUE(single.commands.empty());
  EXPECT_TRUE(single.selectedName.isEmpty());
  EXPECT_EQ(single.selectedIndex, -1);
}

TEST(DriverEdit, InsertTakesAFreeIdOrFallsBackToTheBlockBase) {
  // The block base is the id with its last three digits set to zero: 7 falls back to 0, and 2007
  // to 2000. The fallback applies only when a defined command holds the id; a placeholder gives
  // way instead, and this holds for -5 as well.
  const struct {
    int sourceId;
    bool holderDefined;
    int expectedId;
    bool holderRemoved;
  } cases[] = {
      {7, false, 7, true},         // a placeholder holds 7: it goes
      {7, true, 0, false},         // a command holds 7: back to the common block
      {2007, true, 2000, false},   // ... or to its output's block
      {2007, false, 2007, true},
      {2000, false, 2000, false},  // a block base is never looked up
      {-5, false, -5, true},
  };
  for (const auto& c : cases) {
    CSLibrary lib;
    // The holder carries the same id as the source, and its defined flag alone decides which of
    // the two gives way.
    lib.commands.push_back(Source("Holder", c.sourceId, c.holderDefined ? 1 : 0));
    lib.commandNames.append("Holder");
    lib.commandItems.push_back(nullptr);
    const CLibraryKeyData source = Source("New", c.sourceId);
    ASSERT_TRUE(lib.InsertCommand("New", &source, 0)) << c.sourceId;
    ExpectConsistent(lib);
    const CLibraryKeyData* added = lib.GetCommand("New");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->id, c.expectedId) << c.sourceId;
    EXPECT_EQ(added->data, "data of New");
    // The source has 9 here, so 0 shows that this field starts fresh in the new entry.
    EXPECT_EQ(added->again, 0);
    EXPECT_EQ(added->defined, 1);
    EXPECT_EQ(lib.GetCommand("Holder") == nullptr, c.holderRemoved) << c.sourceId;
    EXPECT_EQ(lib.selectedName, "New");
  }

  auto lib = Loaded();
  const CLibraryKeyData source = Source("Play", 3);
  EXPECT_FALSE(lib->InsertCommand("Play", &source, 0));         // the name exists
  EXPECT_FALSE(lib->InsertCommand("POWER TOGGLE", &source, 0)); // so does a placeholder's
  // The size itself is a valid position and means the end; one more is out of range and is
  // refused.
  EXPECT_FALSE(lib->InsertCommand("Z", &source, static_cast<int>(lib->commands.size()) + 1));
  EXPECT_FALSE(lib->InsertCommand("Z", nullptr, 0));
  // -1 appends; the placeholder of 3 is taken away.
  const CLibraryKeyData z = Source("Z", 3);
  ASSERT_TRUE(lib->InsertCommand("Z", &z, -1));
  EXPECT_EQ(lib->commands.back().name, "Z");
  // The stored position must be worked out after the placeholder of 3 has gone, or it would be one
  // too high.
  EXPECT_EQ(lib->commands.back().position, static_cast<int>(lib->commands.size()) - 1);
  EXPECT_EQ(CountId(*lib, 3), 1);
  ExpectConsistent(*lib);
}

TEST(DriverEdit, InsertAtTheEndWhenThePlaceholderRemovalShortensTheList) {
  auto lib = Loaded();
  // The position is taken before the edit. Removing "POWER ON" shortens the 104 entries to 103, so
  // 104 would then lie past the end; it has to be lowered to 103 before inserting, which brings
  // the size back to 104.
  const int end = static_cast<int>(lib->commands.size());
  const CLibraryKeyData source = Source("Power", 1);  // "POWER ON" stands before the end
  ASSERT_TRUE(lib->InsertCommand("Power", &source, end));
  EXPECT_EQ(lib->commands.back().name, "Power");
  EXPECT_EQ(lib->commands.back().id, 1);
  EXPECT_EQ(lib->commands.size(), static_cast<size_t>(end));
  ExpectConsistent(*lib);

  // A source that is an entry of the same list is read before the list grows (and moves).
  lib->commands.shrink_to_fit();
  // The pointer leads into lib->commands. With no spare capacity the insertion moves the entries
  // to new memory, and a source read after that would be a dangling pointer.
  ASSERT_TRUE(lib->InsertCommand("Play 2", lib->GetCommand("Play"), 0));
  EXPECT_EQ(lib->commands[0].data, "P");
  EXPECT_EQ(lib->commands[0].id, 0);  // "Play" itself holds 12
  EXPECT_EQ(lib->commandNames[0], "Play 2");
}

TEST(DriverEdit, UpdateMovesTheStandardIdAndKeepsTheTarget) {
  // 5 -> 7 with 7 held by a placeholder: a placeholder for 5 appears, the one for 7 goes.
  auto lib = Loaded();
  const CLibraryKeyData source = Source("Vol", 7);
  // UpdateCommand has to append one entry and erase another while it works on a target inside the
  // same vector, so the tests look the target up again by name afterwards.
  ASSERT_TRUE(lib->UpdateCommand(lib->GetCommand("Vol"), &source));
  const CLibraryKeyData* vol = lib->GetCommand("Vol");
  EXPECT_EQ(vol->id, 7);
  EXPECT_EQ(vol->data, "data of Vol");
  EXPECT_EQ(vol->again, 0);  // kept
  EXPECT_EQ(CountId(*lib, 7), 1);
  EXPECT_EQ(lib->commands.back().id, 5);
  EXPECT_EQ(lib->commands.back().name, "VOLUME -");
  ExpectConsistent(*lib);

  // 7 held by a defined command: the target falls back to the block base.
  const CLibraryKeyData toPlay = Source("Custom", 12);
  // "Play" is defined and keeps 12, so "Custom" gets 12 with the last three digits cleared, which
  // is 0, the id it had before.
  ASSERT_TRUE(lib->UpdateCommand(lib->GetCommand("Custom"), &toPlay));
  EXPECT_EQ(lib->GetCommand("Custom")->id, 0);
  // A rename follows into the name list.
  const CLibraryKeyData renamed = Source("Renamed", 0);
  // The name is stored twice, in the command and in commandNames; ExpectConsistent below fails if
  // only one of them changes.
  ASSERT_TRUE(lib->UpdateCommand(lib->GetCommand("Custom"), &renamed));
  EXPECT_EQ(lib->GetCommand("Custom"), nullptr);
  EXPECT_NE(lib->GetCommand("Renamed"), nullptr);
  ExpectConsistent(*lib);

  EXPECT_FALSE(lib->UpdateCommand(nullptr, &source));
  EXPECT_FALSE(lib->UpdateCommand(lib->GetCommand("Play"), nullptr));
}

TEST(DriverEdit, UpdateWithThePlaceholderBeforeTheTarget) {
  // The target stands after the placeholder that holds the source's id: removing the
  // placeholder moves the target one place up, and it must still get the values.
  auto lib = Loaded();
  const CLibraryKeyData input = Source("Inputs", 0);
  // Appended with -1 so that the target is the last entry, behind all placeholders.
  ASSERT_TRUE(lib->InsertCommand("Inputs", &input, -1));
  const size_t before = lib->commands.size();
  const CLibraryKeyData source = Source("Inputs", 101);  // "INPUT 1" stands before it
  ASSERT_TRUE(lib->UpdateCommand(lib->GetCommand("Inputs"), &source));
  const CLibraryKeyData* target = lib->GetCommand("Inputs");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->id, 101);
  EXPECT_EQ(target->data, "data of Inputs");
  EXPECT_EQ(lib->GetCommand("INPUT 1"), nullptr);
  // One entry less: "INPUT 1" goes, and the old id 0 is a block base, for which no placeholder is
  // added.
  EXPECT_EQ(lib->commands.size(), before - 1);
  ExpectConsistent(*lib);
}

TEST(DriverEdit, UpdatingAPlaceholderToABlockBaseNeverRemovesItself) {
  auto lib = Loaded();
  const size_t before = lib->commands.size();
  CLibraryKeyData* placeholder = lib->GetCommand("STOP");  // id 13
  // Source sets defined to 1, so the update also turns the placeholder into a real command.
  const CLibraryKeyData source = Source("Stop now", 0);
  ASSERT_TRUE(lib->UpdateCommand(placeholder, &source));
  const CLibraryKeyData* target = lib->GetCommand("Stop now");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->id, 0);
  EXPECT_EQ(target->defined, 1);
  // "Custom" (id 0, defined) already holds 0: the target stays at 0 beside it; 13 is free again.
  EXPECT_EQ(lib->commands.back().id, 13);
  // Nothing is removed, since 0 is not held by another placeholder, and the freed 13 adds one
  // entry.
  EXPECT_EQ(lib->commands.size(), before + 1);
  ExpectConsistent(*lib);

  // Alone with block base 0: the holder found is the target itself.
  CSLibrary alone;
  alone.AddPlaceholder(13);
  // The source is itself undefined, so after the update the target looks just like a placeholder
  // that holds 0. A search for such a holder must not lead to the target being erased.
  const CLibraryKeyData still = Source("STOP", 0, 0);
  ASSERT_TRUE(alone.UpdateCommand(&alone.commands[0], &still));
  ASSERT_EQ(alone.commands.size(), 2u);
  EXPECT_EQ(alone.commands[0].name, "STOP");
  EXPECT_EQ(alone.commands[0].id, 0);
  EXPECT_EQ(alone.commands[1].id, 13);
  ExpectConsistent(alone);
}

// Names are checked against commandNames alone, so this test fills only that list. A suggested
// name is not reserved: it stays free until it is appended.
TEST(DriverEdit, UniqueCopyNames) {
  CSLibrary lib;
  const auto take = [&lib](const QString& name) { lib.commandNames.append(name); };
  EXPECT_EQ(lib.MakeUniqueCommandName("N"), "N");
  take("N");
  EXPECT_EQ(lib.MakeUniqueCommandName("N"), "N_copy01");
  take("N_copy01");
  EXPECT_EQ(lib.MakeUniqueCommandName("N"), "N_copy02");
  take("M_copy05");
  // A taken name that already ends in a counter is counted on, 05 to 06, and does not get a second
  // suffix.
  EXPECT_EQ(lib.MakeUniqueCommandName("M_copy05"), "M_copy06");
  EXPECT_EQ(lib.MakeUniqueCommandName("M_copy 5"), "M_copy 5");
  take("M_copy 5");
  // The blank before the 5 still reads as the number 5, so the next name has 06, written with two
  // digits.
  EXPECT_EQ(lib.MakeUniqueCommandName("M_copy 5"), "M_copy06");
  take("M_copyab");
  // "ab" is not a number, so the whole name serves as the stem and gets a suffix of its own.
  EXPECT_EQ(lib.MakeUniqueCommandName("M_copyab"), "M_copyab_copy01");

  // Counter at 100: the stem becomes the current result followed by "_copy".
  CSLibrary full;
  // "K" and K_copy01 to K_copy99 are all taken, which uses up the two-digit counters.
  full.commandNames.append("K");
  for (int i = 1; i < 100; ++i)
    full.commandNames.append(QString::asprintf("K_copy%02d", i));
  EXPECT_EQ(full.MakeUniqueCommandName("K"), "K_copy01_copy01");
  full.commandNames.append("K_copy01_copy01");
  EXPECT_EQ(full.MakeUniqueCommandName("K"), "K_copy01_copy02");
}

TEST(DriverEdit, FreeNamesAndDoneMarks) {
  auto lib = Loaded();
  QStringList names;
  lib->ListFreeNames(names, 0);
  // One for "CUSTOM", 98 standard names, because 5 and 12 are in use, and two inputs.
  ASSERT_EQ(names.size(), 1 + 98 + 2);
  EXPECT_EQ(names.front(), "CUSTOM");
  EXPECT_EQ(names[1], "POWER ON");
  EXPECT_FALSE(names.contains("VOLUME -"));
  EXPECT_EQ(names.back(), "INPUT 2");
  names.clear();
  // 1013 is standard id 13 in the block of output 1, so its name is that of 13 followed by the
  // output number.
  lib->AddPlaceholder(1013);
  lib->ListFreeNames(names, 1);
  EXPECT_EQ(names, QStringList({"CUSTOM", "STOP <1>"}));

  // A fresh driver read back: "CUSTOM", the 100 standard names and the inputs, in list order.
  CSLibrary fresh;
  Json::Value v(Json::objectValue);
  fresh.SaveJson(v, -1);
  CSLibrary back;
  ASSERT_TRUE(back.LoadJson(v, 0, false, false));
  names.clear();
  back.ListFreeNames(names, 0);
  // A new driver has 16 inputs: 1 + 100 + 16 = 117. "CUSTOM" stands at 0, so the standard name of
  // id n is at index n and input n at 100 + n.
  ASSERT_EQ(names.size(), 117);
  EXPECT_EQ(names[100], "SOURCE");
  EXPECT_EQ(names[116], "INPUT 16");

  // Of the four defined commands three stay shown. Placeholders do not count, nor does a hidden
  // command count as pending.
  lib->commands[static_cast<size_t>(lib->FindCommand("Custom", false))].show = 0;
  EXPECT_EQ(lib->CountShownCommands(), 3);
  EXPECT_EQ(lib->CountPendingCommands(), 3);
  lib->MarkDoneByName("Out vol");
  lib->MarkDoneById(12);
  // An id that no command holds is ignored, so the count below drops by two, not three.
  lib->MarkDoneById(424242);
  EXPECT_EQ(lib->CountPendingCommands(), 1);
  EXPECT_EQ(lib->NextPendingCommand()->name, "Vol");
  lib->MarkDoneByName("Vol");
  EXPECT_EQ(lib->NextPendingCommand(), nullptr);
  lib->ClearDoneMarks();
  EXPECT_EQ(lib->CountPendingCommands(), 3);

  // No object stands at this address. The device list may store and compare the pointer, but must
  // not read through it.
  CSDevice* a = reinterpret_cast<CSDevice*>(0x10);
  EXPECT_TRUE(lib->AddDevice(a));
  EXPECT_FALSE(lib->AddDevice(a));
  EXPECT_TRUE(lib->RemoveDevice(a));
  EXPECT_FALSE(lib->RemoveDevice(a));
  lib->SetChecked(true);
  EXPECT_EQ(lib->checked, 1);
  lib->spareIndices[2] = 4;
  lib->ResetSpareIndices();
  EXPECT_EQ(lib->spareIndices[2], -1);
}

TEST(DriverEdit, CopiesGoThroughTheDriverObject) {
  auto lib = Loaded();
  lib->libraryName = "lib";
  lib->checked = 1;
  lib->flowcntr = "Hardware";
  lib->level = 3.5;
  lib->comment = "c";
  lib->SelectCommand("Vol");
  lib->AddDevice(reinterpret_cast<CSDevice*>(0x10));
  // Set to show what a clone leaves out: these bytes are not saved with the command.
  lib->GetCommand("Play")->requestBytes = {1, 2, 3};

  // Clone keeps the commands, the settings that IsSameAs compares and the selection. State of the
  // running object, such as checked and devices, starts anew.
  const std::unique_ptr<CSLibrary> clone = lib->Clone();
  EXPECT_TRUE(clone->IsSameAs(lib.get()));
  EXPECT_EQ(clone->selectedName, "Vol");
  EXPECT_EQ(clone->selectedIndex, lib->selectedIndex);
  EXPECT_TRUE(clone->libraryName.isEmpty());
  EXPECT_EQ(clone->checked, 0);
  EXPECT_TRUE(clone->devices.empty());
  EXPECT_EQ(clone->GetCommand("Play")->requestLength(), 0);  // not part of the driver object

  // Request bytes are owned: copies carry their own, and a rebuilt list keeps them.
  CLibraryKeyData copy = *lib->GetCommand("Play");
  // Changes the original after the copy was made; a shared buffer would make the copy's length 1
  // instead of 3.
  lib->GetCommand("Play")->requestBytes.assign(1, 9);
  EXPECT_EQ(copy.requestLength(), 3);
  // Id 0 keeps placeholders out of this, so the 50 insertions at the front only grow the list and
  // shift "Play" again and again.
  const CLibraryKeyData front = Source("Front", 0);
  for (int i = 0; i < 50; ++i)
    lib->InsertCommand(lib->MakeUniqueCommandName("Front"), &front, 0);
  EXPECT_EQ(lib->GetCommand("Play")->requestBytes, std::vector<uint8_t>{9});

  CSLibrary other;
  EXPECT_FALSE(other.CopyFrom(nullptr));
  ASSERT_TRUE(other.CopyFrom(clone.get()));
  EXPECT_EQ(other.selectedName, "Vol");
  EXPECT_TRUE(other.IsSameAs(clone.get()));
  // Resetting the target first would wipe the source here, as both are the same object.
  ASSERT_TRUE(other.CopyFrom(&other));  // itself: read before it is reset
  EXPECT_TRUE(other.IsSameAs(clone.get()));
  EXPECT_EQ(other.selectedName, "Vol");

  // IsSameAs ignores model, port and comment; one placeholder more makes a difference.
  other.model = "x";
  other.port = 1;
  other.comment = "y";
  EXPECT_TRUE(other.IsSameAs(clone.get()));
  other.AddPlaceholder(1013);
  EXPECT_FALSE(other.IsSameAs(clone.get()));
  EXPECT_FALSE(other.IsSameAs(nullptr));

  // MergeFrom with keysOnly adds what it lacks and keeps its settings.
  CSLibrary merged;
  // Both values differ from those of the source, so a setting that was merged by mistake would
  // show.
  merged.swin = 0;
  merged.baudrate = "1200";
  ASSERT_TRUE(merged.MergeFrom(clone.get(), true));
  EXPECT_EQ(merged.baudrate, "1200");
  EXPECT_NE(merged.GetCommand("Out vol"), nullptr);
  EXPECT_FALSE(merged.MergeFrom(nullptr, false));

  // The header: flowcntr and level are not copied.
  const std::unique_ptr<CSLibrary> header = lib->CloneHeader();
  EXPECT_EQ(header->flowcntr, "None");
  EXPECT_EQ(header->level, -5.0);
  EXPECT_EQ(header->libraryName, "lib");
  EXPECT_EQ(header->comment, "c");
  EXPECT_TRUE(header->commands.empty());
  CSLibrary into;
  // Set to 0 beforehand, so the 1 expected below can only come from the copy.
  into.extendedFormat = 0;
  EXPECT_FALSE(into.CopyHeaderFrom(nullptr));
  ASSERT_TRUE(into.CopyHeaderFrom(lib.get()));
  EXPECT_EQ(into.model, "TV");
  EXPECT_EQ(into.extendedFormat, 1);
  EXPECT_EQ(into.flowcntr, "None");
}

TEST(DriverEdit, CopyCommandAndLookups) {
  auto lib = Loaded();
  EXPECT_EQ(lib->CopyCommand("Nope"), nullptr);
  // The same combo index may occur once per output. Asked for index 4, 0 gives "Vol" with id 5, 1
  // gives "Out vol" with id 1005, and 2 finds nothing.
  lib->GetCommand("Vol")->comboIndex = 4;
  lib->GetCommand("Out vol")->comboIndex = 4;
  const std::unique_ptr<CLibraryKeyData> copy = lib->CopyCommand("Vol");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->id, 5);
  // The copy records where the original stands, so it can be inserted at that place again; its
  // combo index is reset.
  EXPECT_EQ(copy->position, lib->FindCommand("Vol", false));
  EXPECT_EQ(copy->comboIndex, -1);
  EXPECT_EQ(lib->GetCommandByComboIndex(4, 0)->name, "Vol");
  EXPECT_EQ(lib->GetCommandByComboIndex(4, 1)->name, "Out vol");
  EXPECT_EQ(lib->GetCommandByComboIndex(4, 2), nullptr);
  EXPECT_EQ(lib->GetCommandData("Play"), "P");
  EXPECT_EQ(lib->GetCommandData("Nope"), "");
  int item = 0;
  // Items are found through the index of the command, so the pointer has to be stored at the same
  // position.
  lib->commandItems[static_cast<size_t>(lib->FindCommand("Play", false))] = &item;
  EXPECT_EQ(lib->GetCommandItem("Play"), &item);
  EXPECT_EQ(lib->GetCommandItem("Nope"), nullptr);
}

TEST(DriverEdit, RandomEditsKeepTheListsInStep) {
  // The fixed seed gives the same edits on each run, so a failing step number can be reproduced.
  std::mt19937 rng(4242);
  auto lib = Loaded(3);
  // A mix of block bases, standard ids, inputs, output ids and a negative one, so that clashes and
  // fallbacks come up often.
  const int ids[] = {0, 1, 5, 7, 12, 100, 101, 103, 1000, 1005, 1101, 2000, 2007, -5};
  for (int step = 0; step < 1200; ++step) {
    // Gives 0 to n - 1. n must not be 0, which is why uses of count are guarded for an empty list.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int count = static_cast<int>(lib->commands.size());
    const QString existing = count ? lib->commandNames[pick(count)] : QString("none");
    switch (pick(5)) {
      case 0: {
        // About one source in four is undefined and so acts like a placeholder.
        CLibraryKeyData source = Source("", ids[pick(std::size(ids))], pick(4) ? 1 : 0);
        source.name = lib->MakeUniqueCommandName(QString("C%1").arg(pick(40)));
        // The position runs from -1 to count + 1: with 10 entries that is -1 to 11, where -1
        // appends and 11 must be refused without changing a list.
        lib->InsertCommand(source.name, &source, pick(count + 3) - 1);
        break;
      }
      case 1: lib->RemoveCommand(existing, pick(2) == 0); break;
      case 2: {
        CLibraryKeyData source = Source("", ids[pick(std::size(ids))], pick(4) ? 1 : 0);
        // The target may be a placeholder or a command, and is null when the list is empty.
        CLibraryKeyData* target = count ? &lib->commands[static_cast<size_t>(pick(count))] : nullptr;
        source.name = target && pick(2) ? target->name : lib->MakeUniqueCommandName("U");
        lib->UpdateCommand(target, &source);
        break;
      }
      case 3: lib->AddPlaceholder(ids[pick(std::size(ids))]); break;
      case 4: {
        const std::unique_ptr<CLibraryKeyData> copy = lib->CopyCommand(existing);
        // CopyCommand gives null when the name is not found, as with "none" for an empty list.
        if (copy) {
          copy->name = lib->MakeUniqueCommandName(copy->name);
          lib->InsertCommand(copy->name, copy.get(), copy->position);
        }
        break;
      }
    }
    // An ASSERT inside a helper only leaves the helper; this wrapper ends the test at the first
    // bad step.
    ASSERT_NO_FATAL_FAILURE(ExpectListsInStep(*lib)) << "step " << step;
    // Only the range is checked here: -1 for no selection, otherwise a position inside the list.
    ASSERT_GE(lib->selectedIndex, -1);
    ASSERT_LT(lib->selectedIndex, static_cast<int>(lib->commands.size()));
  }
  // Whatever the edits left, its driver object reads back into a driver that copies unchanged.
  const std::unique_ptr<CSLibrary> once = lib->Clone();
  // The first copy may differ from the edited driver, because saving and loading build the
  // placeholders anew. From then on nothing may change, so the two copies are compared with each
  // other and not with lib.
  const std::unique_ptr<CSLibrary> twice = once->Clone();
  EXPECT_TRUE(twice->IsSameAs(once.get()));
  Json::Value a(Json::objectValue), b(Json::objectValue);
  once->SaveJson(a, -1);
  twice->SaveJson(b, -1);
  // Comparing the saved JSON also covers fields that IsSameAs leaves out, such as model, port and
  // comment.
  EXPECT_EQ(a, b);
}

}  // namespace
