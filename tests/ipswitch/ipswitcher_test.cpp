// The IP switcher model: building and editing the entry lists and walls, the passes that tell
// the bound units their new ids (through a link that records every call), previews and the
// video-wall settings record.
#include "device/commthread.h"
#include "device/hc_controller.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitchfakes.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::unique_ptr<IODeviceInfo>>;

QStringList Names(const Entries& list) {
  QStringList out;
  for (const auto& e : list)
    out << e->m_strName;
  return out;
}

// For an input this id follows its position. For an output it names the input routed to it, so
// several outputs may share one value.
std::vector<int> Ids(const Entries& list) {
  std::vector<int> out;
  for (const auto& e : list)
    out.push_back(e->m_nId);
  return out;
}

// The entry's own number on the network, counted from the starting id for inputs and outputs
// alike. An output's system id is therefore unrelated to its m_nId.
std::vector<int> SystemIds(const Entries& list) {
  std::vector<int> out;
  for (const auto& e : list)
    out.push_back(e->m_nSystemId);
  return out;
}

// `first` is a one-based output number: a 2 by 1 wall at 3 covers outputs 3 and 4. The cells stay
// unset here; the model fills them when it accepts the wall.
std::unique_ptr<VideoWallInfo> NewWall(int nh, int nv, int first) {
  auto w = std::make_unique<VideoWallInfo>();
  w->m_nColumns = nh;
  w->m_nRows = nv;
  w->m_nFirstOutput = first;
  return w;
}

class IPSwitcherTest : public ::testing::Test {
protected:
  void SetUp() override {
    host.link = &link;
    host.alive.insert(&sw);
    sw.SetOwner(&owner);
  }

  // Rebuilds the same device, so a test may call it again for another case. The kind must be set
  // first because CreateIPSwitcher picks the file extension by it. Pointers to earlier entries
  // must not be kept across a call.
  CSDevice& Make(int kind, int inputs, int outputs, int start = 1) {
    sw.m_nKind = kind;
    model.CreateIPSwitcher(sw, QStringLiteral("Lobby"), inputs, outputs, start);
    return sw;
  }
  // Binds entry `position` to unit `index` of the found units or the records: the entry takes
  // the MAC that unit carries (one is made for a unit without one), as binding goes by it.
  void Bind(Entries& list, int position, int index) {
    // Told apart by address, so `list` has to be one of sw's own two lists; a copy of the inputs
    // would be taken for outputs.
    const bool input = &list == &sw.m_Inputs;
    QString* mac = nullptr;
    // The index is checked while still signed, so -1 finds no unit instead of turning into a huge
    // size_t. The entry then keeps its MAC but still takes the index and the bound state.
    const auto at = [index](auto& table) { return index >= 0 && index < static_cast<int>(table.size()); };
    if (sw.m_nKind == KIND_NV540_SWITCHER) {
      auto& units = input ? host.encoders : host.decoders;
      if (at(units))
        mac = &units[static_cast<size_t>(index)]->m_Dev.m_strMAC;
    } else if (input && at(host.engine.Transmitters)) {
      mac = &host.engine.Transmitters[static_cast<size_t>(index)].MACAddress;
    } else if (!input && at(host.engine.Receivers)) {
      mac = &host.engine.Receivers[static_cast<size_t>(index)].MACAddress;
    }
    IODeviceInfo& e = *list[static_cast<size_t>(position)];
    if (mac) {
      // The made address goes back into the unit through the pointer, so both sides hold the same
      // text. Input unit 0 gets 00:1A:2B:00:01:01 and output unit 1 gets 00:1A:2B:00:02:02; the
      // fifth byte keeps inputs and outputs from colliding.
      if (mac->isEmpty())
        *mac = QString::asprintf("00:1A:2B:00:%02X:%02X", input ? 1 : 2, index + 1);
      e.m_strMAC = *mac;
    }
    e.m_nIndex = index;
    e.m_nState = 1;
  }

  // Declaration order matters: owner points to link, model to host, and sw to owner. Members go in
  // reverse order, so sw is destroyed while its owner and the link still exist.
  RecordingLink link;
  UnitOwner owner{&link};
  FakeIPSwitcherHost host;
  CIPSwitcher model{&host};
  CSDevice sw;
};

// ===== building and editing

TEST_F(IPSwitcherTest, CreateGivesNumberedDefaultEntriesAndTheKindsExtension) {
  Make(KIND_NV540_SWITCHER, 2, 3, 101);
  EXPECT_EQ(sw.m_strSwitcherFile, "Lobby.qsw");
  EXPECT_EQ(Names(sw.m_Inputs), QStringList({"Input 1", "Input 2"}));
  EXPECT_EQ(Ids(sw.m_Inputs), std::vector<int>({101, 102}));
  EXPECT_EQ(SystemIds(sw.m_Inputs), std::vector<int>({101, 102}));
  EXPECT_EQ(Names(sw.m_Outputs), QStringList({"Output 1", "Output 2", "Output 3"}));
  // A new output is routed to the first input, whose id is the starting id 101, while its own
  // system id counts up from the same start.
  EXPECT_EQ(Ids(sw.m_Outputs), std::vector<int>({101, 101, 101}));
  EXPECT_EQ(SystemIds(sw.m_Outputs), std::vector<int>({101, 102, 103}));
  for (const auto* list : {&sw.m_Inputs, &sw.m_Outputs})
    for (const auto& e : *list) {
      EXPECT_EQ(e->m_strMAC, "00:00:00:00:00:00");
      EXPECT_EQ(e->m_strHost, "0.0.0.0");
      EXPECT_EQ(e->m_nIndex, -1);
    }
  EXPECT_EQ(sw.m_nInputs, 2);
  EXPECT_EQ(sw.m_bModified, 1);

  CSDevice other;
  other.m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(other, QStringLiteral("Lobby"), 1, 1, 1);
  EXPECT_EQ(other.m_strSwitcherFile, "Lobby.swt");
}

TEST_F(IPSwitcherTest, AddingRenumbersDefaultNamesAndIdsButKeepsBoundNames) {
  Make(KIND_IP_SWITCHER, 2, 1);
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  EXPECT_EQ(Names(sw.m_Inputs), QStringList({"Input 1", "Input 2", "Input 3"}));
  EXPECT_EQ(Ids(sw.m_Inputs), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(sw.m_nInputs, 3);

  Bind(sw.m_Inputs, 1, 0);  // bound: keeps "Input 2" wherever it goes
  // The bound entry moves from position 1 to 2 with its name, and the unbound one that lands at
  // position 1 is renamed by position. "Input 2" thus appears twice: names are not unique, so
  // nothing may look an entry up by name.
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  EXPECT_EQ(Names(sw.m_Inputs), QStringList({"Input 1", "Input 2", "Input 2", "Input 4"}));
  EXPECT_EQ(sw.m_Inputs[2]->m_nId, 3);
  ASSERT_TRUE(model.AddIPInput(sw, 99));  // out of range appends
  EXPECT_EQ(sw.m_Inputs.back()->m_strName, "Input 5");

  Make(KIND_IP_SWITCHER, 1, 3);
  // "Output 5" has the default form of word, space and number and is renamed by position.
  // "Output5" lacks the space, counts as the user's own name and stays.
  sw.m_Outputs[1]->m_strName = "Output 5";
  sw.m_Outputs[2]->m_strName = "Output5";
  model.RenameDefaultOutputs(sw);
  EXPECT_EQ(Names(sw.m_Outputs), QStringList({"Output 1", "Output 2", "Output5"}));
  sw.m_Outputs[1]->m_strName = "Output 5";
  // Once bound, even a name of the default form is kept.
  Bind(sw.m_Outputs, 1, 0);
  model.RenameDefaultOutputs(sw);
  EXPECT_EQ(sw.m_Outputs[1]->m_strName, "Output 5");
}

TEST_F(IPSwitcherTest, EntriesAreFullUpToTheFileLimit) {
  Make(KIND_IP_SWITCHER, ipswitch::kMaxEntries, 1);
  EXPECT_FALSE(model.AddIPInput(sw, 0));
  EXPECT_EQ(sw.m_Inputs.size(), size_t(ipswitch::kMaxEntries));
}

TEST_F(IPSwitcherTest, MovesLandInFrontOfTheTargetOrAreRefused) {
  // `from` and `to` are zero-based positions in the list as it stands before the move.
  struct Case {
    int from, to;
    bool moved;
    QStringList order;
  };
  // A target above the source is taken as it is: 3 to 1 puts D at 1. A target at or below the
  // source ends one place earlier, as taking the entry out shifts the rest: 1 to 3 puts B at 2,
  // and 2 to 2 puts C at 1. For 0 to 0 no such place exists, and 4 and -1 lie outside the list.
  const Case cases[] = {
      {3, 1, true, {"A", "D", "B", "C"}},  {1, 3, true, {"A", "C", "B", "D"}},
      {2, 2, true, {"A", "C", "B", "D"}},  {0, 0, false, {"A", "B", "C", "D"}},
      {0, 4, false, {"A", "B", "C", "D"}}, {-1, 2, false, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 -> %2").arg(c.from).arg(c.to).toStdString());
    Make(KIND_IP_SWITCHER, 4, 1, 10);
    // Letters are not default names, so renumbering leaves them alone and they show which entry
    // went where. The ids belong to the positions and read 10 to 13 after each case.
    for (int i = 0; i < 4; ++i)
      sw.m_Inputs[static_cast<size_t>(i)]->m_strName = QString(QChar('A' + i));
    // CreateIPSwitcher has already set the flag, so it is cleared to let the last check see the
    // move alone.
    sw.m_bModified = 0;
    EXPECT_EQ(model.MoveIPInput(sw, c.from, c.to), c.moved);
    EXPECT_EQ(Names(sw.m_Inputs), c.order);
    EXPECT_EQ(Ids(sw.m_Inputs), std::vector<int>({10, 11, 12, 13}));
    EXPECT_EQ(sw.m_bModified, c.moved ? 1 : 0);
  }
}

TEST_F(IPSwitcherTest, RemovingTheOnlyInputFreesItsEndpoint) {
  Make(KIND_IP_SWITCHER, 1, 1);
  host.engine.TransmitterCount = 1;
  host.engine.Transmitters[0].BindingState = 1;
  Bind(sw.m_Inputs, 0, 0);
  // With one input, position 1 is past the end. The refusal must leave both the entry and its
  // transmitter bound for the next step.
  EXPECT_FALSE(model.RemoveIPInput(sw, 1));
  ASSERT_TRUE(model.RemoveIPInput(sw, 0));
  EXPECT_TRUE(sw.m_Inputs.empty());
  EXPECT_EQ(sw.m_nInputs, 0);
  EXPECT_EQ(host.engine.Transmitters[0].BindingState, 0);

  Make(KIND_NV540_SWITCHER, 1, 1);
  CSDevice& decoder = host.AddUnit(true, 4);
  // Both flags are set to show that removal clears the in-use bit alone and leaves the other in
  // place.
  decoder.m_nFlags = CSDevice::kFlagInUse | CSDevice::kFlagInSwitcher;
  Bind(sw.m_Outputs, 0, 0);
  ASSERT_TRUE(model.RemoveIPOutput(sw, 0));
  EXPECT_EQ(decoder.m_nFlags, CSDevice::kFlagInSwitcher);
  EXPECT_EQ(sw.m_nOutputs, 0);
}

TEST_F(IPSwitcherTest, WallsInsertOrAppendTheOutputsTheyCover) {
  struct Case {
    int outputs, existingFirst;  // 0: no wall yet
    int nh, nv, first;
    bool accepted;
    int outputsAfter, existingFirstAfter, position;
  };
  // In the first case the wall needs outputs 3 to 6, but only 3 and 4 are free before the wall at
  // 5. Two outputs are inserted, giving 8, and that wall shifts to 7. In the second, outputs 3 and
  // 4 suffice and nothing moves. In the third, 7 + 4 - 1 = 10 outputs are needed and six are
  // appended. In the last, 1022 + 4 - 1 = 1025 is refused with nothing changed.
  const Case cases[] = {
      {6, 5, 2, 2, 3, true, 8, 7, 0},     // in front: two outputs before output 5
      {6, 5, 2, 1, 3, true, 6, 5, 0},     // in front, room for it already
      {4, 0, 2, 2, 7, true, 10, 0, 0},    // appended: outputs 5 to 10
      {4, 1, 2, 2, 1022, false, 4, 1, 0}, // would make 1025 outputs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1x%2 at %3").arg(c.nh).arg(c.nv).arg(c.first).toStdString());
    Make(KIND_NV540_SWITCHER, 1, c.outputs);
    // The device is reused from case to case, and a wall left from the last one would change where
    // the new wall goes.
    sw.m_VideoWalls.clear();
    if (c.existingFirst)
      sw.m_VideoWalls.push_back(NewWall(2, 1, c.existingFirst));
    EXPECT_EQ(model.SendVideoWallCommands(sw, NewWall(c.nh, c.nv, c.first)), c.accepted);
    EXPECT_EQ(sw.m_Outputs.size(), size_t(c.outputsAfter));
    EXPECT_EQ(sw.m_nOutputs, c.outputsAfter);
    if (c.existingFirst) {
      // An accepted wall goes in front and pushes the existing one to index 1; a refused wall
      // leaves it at 0.
      const size_t existing = c.accepted ? 1 : 0;
      EXPECT_EQ(sw.m_VideoWalls[existing]->m_nFirstOutput, c.existingFirstAfter);
    }
    // Wall numbers follow list order from 1, so inserting in front renumbers the walls behind it.
    for (size_t i = 0; i < sw.m_VideoWalls.size(); ++i)
      EXPECT_EQ(sw.m_VideoWalls[i]->m_nNumber, int(i) + 1);
    if (c.accepted) {
      EXPECT_EQ(sw.m_VideoWalls[size_t(c.position)]->m_nFirstOutput, c.first);
    }
    EXPECT_EQ(Names(sw.m_Outputs).back(), QString("Output %1").arg(c.outputsAfter));
  }
  EXPECT_TRUE(link.calls.isEmpty());  // not linked

  EXPECT_FALSE(model.SendVideoWallCommands(sw, nullptr));
  // Four outputs would be enough for a 2 by 2 wall, so the refusal comes from the kind.
  Make(KIND_IP_SWITCHER, 1, 4);
  EXPECT_FALSE(model.SendVideoWallCommands(sw, NewWall(2, 2, 1)));
}

TEST_F(IPSwitcherTest, TreeItemsFallBackToTheLastEntryThenTheGroup) {
  Make(KIND_IP_SWITCHER, 3, 0);
  // The handles are opaque to the lookup, so addresses of plain ints can stand for tree items;
  // nothing reads through them.
  int items[3];
  for (int i = 0; i < 3; ++i)
    sw.m_Inputs[size_t(i)]->m_hItem = &items[i];
  int group = 0;
  sw.m_hInputsItem = sw.m_hOutputsItem = &group;
  EXPECT_EQ(CIPSwitcher::GetInputTreeItem(sw, 1), &items[1]);
  EXPECT_EQ(CIPSwitcher::GetInputTreeItem(sw, 5), &items[2]);
  EXPECT_EQ(CIPSwitcher::GetOutputTreeItem(sw, 0), &group);
}

TEST_F(IPSwitcherTest, LookupsCompareMacsAsNumbers) {
  Make(KIND_NV540_SWITCHER, 2, 2);
  // Lower case and leading zeros differ from the text searched for below, but the six byte values
  // are equal, which a plain string compare would miss.
  sw.m_Inputs[1]->m_strMAC = "00:1a:2b:00:10:05";
  sw.m_Inputs[1]->m_nState = 3;
  EXPECT_EQ(CIPSwitcher::FindInputByMAC(sw, "0:1A:2B:0:10:5"), 1);
  EXPECT_EQ(CIPSwitcher::FindOutputByMAC(sw, "0:1A:2B:0:10:5"), -1);
  CSDevice unit;
  unit.m_Dev.m_strMAC = "00:1A:2B:00:10:05";
  EXPECT_EQ(CIPSwitcher::GetEndpointStateByDevice(sw, unit), 3);
  EXPECT_EQ(CIPSwitcher::FindOutput(sw, sw.m_Outputs[1].get()), 1);
  EXPECT_EQ(CIPSwitcher::FindInput(sw, sw.m_Outputs[1].get()), -1);
}

// ===== the system-id passes

class SystemIdPassTest : public IPSwitcherTest {
protected:
  // A linked kind-39 switcher whose inputs 0 and 1 stand for encoders on 127.0.0.2 and .3.
  void MakeLinkedEncoders() {
    // The encoders start with ids 1 and 2, the ones their entries have, so at first there is
    // nothing to tell them. The selected device gets an address here but is selected only when a
    // test puts it in host.selected.
    Make(KIND_NV540_SWITCHER, 2, 1);
    host.AddUnit(false, 2, 1);
    host.AddUnit(false, 3, 2);
    Bind(sw.m_Inputs, 0, 0);
    Bind(sw.m_Inputs, 1, 1);
    sw.m_bLinked = 1;
    selected.SetOwner(&owner);
    selected.m_Dev.m_strIP = "127.0.0.9";
    selected.m_Dev.m_strTcpPort = "23";
  }
  CSDevice selected;
};

TEST_F(SystemIdPassTest, OnlyEncodersWhoseIdChangedAreToldLastToFirstThenTheLinkGoesBack) {
  MakeLinkedEncoders();
  host.selected = &selected;
  // The new entry takes position 1 and pushes the second encoder to position 2, so its id goes
  // from 2 to 3 and it alone gets a text.
  ASSERT_TRUE(model.AddIPInput(sw, 1));  // the first encoder keeps id 1
  EXPECT_EQ(link.Sent(), QStringList({"text SPCSID0003\r\n"}));

  link.calls.clear();
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  // The ids go from 1 and 3 to 2 and 4. Going last to first matters when ids are adjacent: with 1
  // and 2 becoming 2 and 3, the second encoder must leave 2 before the first takes it, or two
  // units would share an id.
  EXPECT_EQ(link.calls, QStringList({"reset", "connect 127.0.0.3:23", "text SPCSID0004\r\n", "pause 50", "reset",
                                     "connect 127.0.0.2:23", "text SPCSID0002\r\n", "pause 50", "reset",
                                     "connect 127.0.0.9:23"}));
  EXPECT_EQ(SystemIds(sw.m_Inputs), std::vector<int>({1, 2, 3, 4}));
  EXPECT_EQ(Ids(sw.m_Inputs), std::vector<int>({1, 2, 3, 4}));
  EXPECT_EQ(host.encoders[1]->m_nSentSystemId, 4);
  EXPECT_EQ(host.encoders[1]->m_nSystemIdToSend, 4);
  EXPECT_FALSE(model.IsPassRunning());
}

TEST_F(SystemIdPassTest, WithNothingSelectedEveryUnitResetsTheLinkAndNoneTakesItBack) {
  MakeLinkedEncoders();
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  // The doubled reset in the middle is the end of one unit's turn and the start of the next. With
  // a device selected, a single reset stands between units and the spare step is the final connect
  // back.
  EXPECT_EQ(link.calls, QStringList({"reset", "connect 127.0.0.3:23", "text SPCSID0003\r\n", "pause 50", "reset",
                                     "reset", "connect 127.0.0.2:23", "text SPCSID0002\r\n", "pause 50", "reset"}));
}

TEST_F(SystemIdPassTest, UnlinkedTheModelIsRenumberedAndNothingSent) {
  MakeLinkedEncoders();
  sw.m_bLinked = 0;
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  EXPECT_TRUE(link.calls.isEmpty());
  EXPECT_EQ(SystemIds(sw.m_Inputs), std::vector<int>({1, 2, 3}));
  // The entry now has id 2 while the encoder still holds 1. Keeping the sent id apart from the
  // entry's lets that difference be seen.
  EXPECT_EQ(host.encoders[0]->m_nSentSystemId, 1);
}

TEST_F(SystemIdPassTest, ReconnectsWaitOnTheTickWhileTheLinkIsBusy) {
  MakeLinkedEncoders();
  host.selected = &selected;
  link.busy = true;
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  // The first reset goes out at once, but the connect must wait for the link to be free, so the
  // pass is parked on the timer.
  EXPECT_EQ(link.calls, QStringList({"reset"}));
  EXPECT_TRUE(host.timer);
  model.OnPassTick();
  EXPECT_EQ(link.calls.size(), 1);
  link.busy = false;
  model.OnPassTick();
  // One tick on a free link runs the nine remaining calls, and the pass then stops its timer.
  EXPECT_EQ(link.calls.size(), 10);
  EXPECT_FALSE(host.timer);
  // A device that went meanwhile is not taken back to.
  link.calls.clear();
  link.busy = true;
  // The encoder on .3 goes from id 3 to 1 and the one on .2 from 2 to 3, so the pass has texts to
  // send and is still waiting when the selection is cleared.
  model.MoveIPInput(sw, 2, 0);
  host.selected = nullptr;
  link.busy = false;
  model.OnPassTick();
  EXPECT_FALSE(link.calls.last().startsWith("connect 127.0.0.9"));
}

TEST_F(SystemIdPassTest, AnUnroutedDecoderGetsItsIdAndRouteInOneText) {
  Make(KIND_NV540_SWITCHER, 4, 2);
  CSDevice& decoder = host.AddUnit(true, 4, 2);
  Bind(sw.m_Outputs, 1, 0);
  // The inputs have ids 1 to 4, so 9 routes to none of them. The pass falls back to the first
  // input, and the id is sent along although the decoder already has 2.
  sw.m_Outputs[1]->m_nId = 9;
  sw.m_bLinked = 1;
  model.SendOutputSystemIds(sw);
  EXPECT_EQ(link.Sent(), QStringList({"text SPCSID0002\r\nSPO0002SI0001\r\n"}));
  EXPECT_EQ(sw.m_Outputs[1]->m_nId, 1);
  EXPECT_EQ(decoder.m_nSentSystemId, 2);
  // Id and route are now settled, so a second pass finds nothing to send.
  link.calls.clear();
  model.SendOutputSystemIds(sw);
  EXPECT_TRUE(link.calls.isEmpty());
}

TEST_F(SystemIdPassTest, KindFortyQueuesGroupIdsAndSelectsTheSelectedRecordAgain) {
  Make(KIND_IP_SWITCHER, 2, 2);
  CIPCommandEngine& e = host.engine;
  e.TransmitterCount = 2;
  e.Transmitters[0].IPAddress = "127.000.000.020";
  e.Transmitters[0].GroupID = 1;
  e.Transmitters[1].IPAddress = "127.0.0.21";
  e.Transmitters[1].GroupID = 2;
  e.SelectedTx = 1;
  e.ReceiverCount = 2;
  e.Receivers[0].IPAddress = "127.0.0.30";
  e.Receivers[0].GroupID = 5;
  e.Receivers[1].GroupID = 1;  // already the starting group id
  for (int i = 0; i < 2; ++i) {
    Bind(sw.m_Inputs, i, i);
    Bind(sw.m_Outputs, i, i);
  }
  sw.m_bLinked = 1;
  ASSERT_TRUE(model.AddIPInput(sw, 0));
  ASSERT_TRUE(model.AddIPOutput(sw, -1));
  // The inserted input moves the transmitters from 1 and 2 to 2 and 3, which makes two commands.
  // Of the receivers, the first goes from 5 to 1 and the second already has 1, which makes one
  // more.
  ASSERT_EQ(e.QueuedCount(), 3);
  const auto is = [](const IPCommandInfo& r, const char* address, const char* value, const char* target) {
    return r.Address == address && r.CommandCode == ipswitch::kGroupIdRequest && r.Value1 == value &&
           r.Value2.isEmpty() && r.Target == target;
  };
  EXPECT_TRUE(is(e.QueuedAt(0), "127.0.0.21", "3", "TX"));  // last to first
  EXPECT_TRUE(is(e.QueuedAt(1), "127.0.0.20", "2", "TX"));
  EXPECT_TRUE(is(e.QueuedAt(2), "127.0.0.30", "1", "RX"));
  // The user's until the units' Done.
  EXPECT_EQ(e.Transmitters[1].PendingGroupID, 3);
  EXPECT_EQ(e.Transmitters[1].GroupID, 2);
  EXPECT_EQ(e.Receivers[0].PendingGroupID, 1);
  EXPECT_EQ(e.Receivers[0].GroupID, 5);
  EXPECT_EQ(host.reselected, QStringList({"TX 1"}));
  EXPECT_TRUE(link.calls.isEmpty());
}

// ===== video walls on the units

TEST_F(SystemIdPassTest, WallRecordGoldenBytes) {
  IODeviceInfo out;
  out.m_aStream[SV_VID] = 1;
  out.m_aStream[SV_MWH] = 2;
  out.m_aStream[SV_MWV] = 2;
  out.m_aStream[SV_MWP] = 3;
  const std::string r = CIPSwitcher::BuildVideoWallRecord(260, out);
  // The output id takes two bytes, low byte first: 260 is 0x0104 and appears as 04 01 after the
  // three letters. The four stream values set above follow in order; the fields left unset show
  // the entry's defaults.
  EXPECT_EQ(QByteArray::fromStdString(r).toHex(' ').toUpper(),
            "53 56 57 04 01 01 02 02 03 01 01 01 01 00 01 00 01 00 01 00 00 00 00 00 00 00 00 00 01 00 01 00 00 EA FF "
            "0D");
  ASSERT_EQ(r.size(), size_t(CIPSwitcher::kWallRecordBytes));
}

TEST_F(SystemIdPassTest, WallsReachTheDecodersAndLeaveThemAgain) {
  Make(KIND_NV540_SWITCHER, 1, 2);
  CSDevice& d0 = host.AddUnit(true, 4, 1);
  CSDevice& d1 = host.AddUnit(true, 5, 2);
  d1.m_OwnEntry.m_aStream[SV_BWL] = 300;  // the decoder's own bezel stays its own
  Bind(sw.m_Outputs, 0, 0);
  Bind(sw.m_Outputs, 1, 1);
  sw.m_bLinked = 1;
  ASSERT_TRUE(model.SendVideoWallCommands(sw, NewWall(2, 1, 1)));
  const QStringList sent = link.Sent();
  ASSERT_EQ(sent.size(), 2);  // appended: no wall commands, each decoder its record
  EXPECT_EQ(sent[0], "raw " + QByteArray::fromStdString(CIPSwitcher::BuildVideoWallRecord(2, *sw.m_Outputs[1]))
                                  .toHex(' ')
                                  .toUpper());
  // Output 2 comes first, as the units are served last to first. Its bezel of 300 is 0x012C and
  // goes out as 2C 01, taken from the decoder's own entry and not from the wall.
  EXPECT_TRUE(sent[0].startsWith("raw 53 56 57 02 00 01 02 01 02 01 01 01 2C 01"));
  EXPECT_TRUE(sent[1].startsWith("raw 53 56 57 01 00 01 02 01 01"));
  EXPECT_EQ(d1.m_OwnEntry.m_aStream[SV_MWP], 2);
  EXPECT_EQ(d1.m_OwnEntry.m_aStream[SV_VW], 1);
  EXPECT_EQ(sw.m_Outputs[1]->m_aStream[SV_BWL], 300);

  link.calls.clear();
  ASSERT_TRUE(model.DisableVideoWallOutputs(sw, 0));
  // Two rounds go out: the wall's display commands in output order with ids of at least two
  // digits, then each bound decoder's own text, last to first, with four digits.
  EXPECT_EQ(link.Sent(), QStringList({"text SPO01VWD\r\n", "text SPO02VWD\r\n", "text SPO0002VWD\r\n",
                                      "text SPO0001VWD\r\n"}));
  EXPECT_EQ(d0.m_OwnEntry.m_aStream[SV_VID], 0);
  EXPECT_EQ(sw.m_Outputs[0]->m_aStream[SV_VW], 0);
  // The wall has left the list, so index 0 is out of range now.
  EXPECT_FALSE(model.DisableVideoWallOutputs(sw, 0));
}

TEST_F(SystemIdPassTest, AWallInFrontSendsItsDisplayCommandsWithWideIds) {
  Make(KIND_NV540_SWITCHER, 1, 6, 100);
  // The later wall is what makes the new one an insertion, and so brings out the display commands.
  // No output is bound, so no decoder records mix with them.
  sw.m_VideoWalls.push_back(NewWall(2, 1, 5));
  sw.m_bLinked = 1;
  ASSERT_TRUE(model.SendVideoWallCommands(sw, NewWall(2, 1, 3)));
  // Output 3 has id 100 + 3 - 1 = 102, printed with three digits since two is just the minimum
  // width. The route is input id 100, the starting id.
  EXPECT_EQ(link.Sent(), QStringList({"text SPO102SWH02\r\n", "text SPO102SWV01\r\n", "text SPO102SWP01\r\n",
                                      "text SPO102SI100\r\n", "text SPO102VWE\r\n", "text SPO103SWH02\r\n",
                                      "text SPO103SWV01\r\n", "text SPO103SWP02\r\n", "text SPO103SI100\r\n",
                                      "text SPO103VWE\r\n"}));
  const VideoWallInfo& w = *sw.m_VideoWalls[0];
  EXPECT_EQ(w.m_Cells[0].m_bEnabled, 1);
  // In this one-row wall both cells carry bits 1 and 4; bit 8 marks the left cell and bit 2 the
  // right one.
  EXPECT_EQ(w.m_Cells[0].m_nEdges, 1 | 4 | 8);
  EXPECT_EQ(w.m_Cells[1].m_nEdges, 1 | 2 | 4);
  EXPECT_EQ(w.m_Cells[1].m_nWidth, 2);
}

// ===== previews

TEST_F(IPSwitcherTest, PreviewsGoRoundTheInputsThroughTheCommandDevice) {
  Make(KIND_NV540_SWITCHER, 3, 1, 10);
  EXPECT_EQ(model.RequestNextPreview(sw), 0);  // no command device
  // A request without a command device does not use up a turn: the cursor stays before the first
  // input.
  EXPECT_EQ(CIPSwitcher::GetPreviewCursor(sw), -1);

  CSDevice& encoder = host.AddUnit(false, 2);
  encoder.m_pController = std::make_unique<CControllerLink>(&encoder, KIND_NV540ENC);
  sw.m_pLinkedUnit = &encoder;
  std::vector<int> got;
  for (int i = 0; i < 4; ++i)
    got.push_back(model.RequestNextPreview(sw));
  EXPECT_EQ(got, std::vector<int>({10, 11, 12, 10}));
  // A queued word holds the input id in the high byte and the request code 126 in the low one: 10
  // * 256 + 126 = 2686.
  EXPECT_EQ(encoder.m_pController->QueuedWords(),
            std::vector<int>({10 * 256 + 126, 11 * 256 + 126, 12 * 256 + 126, 10 * 256 + 126}));

  encoder.m_pComm = std::make_unique<CCommThread>();  // on USB: nothing is asked
  EXPECT_EQ(model.RequestNextPreview(sw), 0);
  // The four requests left the cursor at 0 after wrapping. Unlike the case without a device, this
  // one moves it on to 1 although it returns 0 and queues nothing.
  EXPECT_EQ(CIPSwitcher::GetPreviewCursor(sw), 1);
  EXPECT_EQ(encoder.m_pController->QueuedWords().size(), 4u);
}

}  // namespace
