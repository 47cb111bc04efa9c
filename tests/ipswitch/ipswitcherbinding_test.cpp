// Binding switcher entries to the found units by MAC address, and the two switchers a scan
// rebuilds from what it found.
#include "core/texthelpers.h"
#include "core/unitvalue.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitchfakes.h"

#include <gtest/gtest.h>

namespace {

class BindingTest : public ::testing::Test {
protected:
  void SetUp() override {
    host.link = &link;
    host.engine.Transmitters.resize(8);
    host.engine.Receivers.resize(8);
  }
  CSDevice& Make(int kind, int inputs, int outputs, const char* name = "Lobby") {
    sw.m_nKind = kind;
    sw.m_strModel = DeviceModelText(kind);
    model.CreateIPSwitcher(sw, QString::fromLatin1(name), inputs, outputs, 1);
    return sw;
  }
  IPTransmitterInfo& Tx(const char* ip, const char* mac, int group = 0, const char* name = "Cam") {
    IPTransmitterInfo& r = host.engine.Transmitters[static_cast<size_t>(host.engine.TransmitterCount++)];
    r.IPAddress = QString::fromLatin1(ip);
    r.MACAddress = QString::fromLatin1(mac);
    r.GroupID = r.PendingGroupID = group;  // as a read leaves it
    r.Name = QString::fromLatin1(name);
    return r;
  }
  IPReceiverInfo& Rx(const char* ip, const char* mac, int group = 0, const char* name = "TV") {
    IPReceiverInfo& r = host.engine.Receivers[static_cast<size_t>(host.engine.ReceiverCount++)];
    r.IPAddress = QString::fromLatin1(ip);
    r.MACAddress = QString::fromLatin1(mac);
    r.GroupID = r.PendingGroupID = group;
    r.Name = QString::fromLatin1(name);
    return r;
  }
  QStringList Queued() {
    QStringList out;
    for (int i = 0; i < host.engine.QueuedCount(); ++i) {
      const IPCommandInfo c = host.engine.QueuedAt(i);
      out << QStringLiteral("%1 %2 %3 %4").arg(c.Address).arg(c.CommandCode).arg(c.Value1, c.Target);
    }
    return out;
  }

  RecordingLink link;
  FakeIPSwitcherHost host;
  CIPSwitcher model{&host};
  CSDevice sw{nullptr};
};

}  // namespace

// Re-binding compares MAC addresses as numbers, a panel update as exact text.
TEST_F(BindingTest, NumericMatchWhenRebindingExactTextInPanelUpdates) {
  Make(KIND_IP_SWITCHER, 1, 0);
  sw.m_bLinked = 0;
  sw.m_Inputs[0]->m_strMAC = "0:1c:91:0:0:a";
  IPTransmitterInfo& t = Tx("127.0.0.5", "00:1C:91:00:00:0A", 1);
  model.SyncIPSwitcher(sw);
  EXPECT_EQ(sw.m_Inputs[0]->m_nIndex, 0);
  EXPECT_EQ(sw.m_Inputs[0]->m_nState & 1, 1);
  EXPECT_EQ(t.BindingState & 1, 1);
  EXPECT_FALSE(model.SetInputStateByDevice(sw, t, 0));
  sw.m_Inputs[0]->m_strMAC = t.MACAddress;
  const QString name = sw.m_Inputs[0]->m_strName, host = sw.m_Inputs[0]->m_strHost;
  t.PendingName = "Stage";
  t.PendingIPAddress = "127.000.000.006";
  EXPECT_TRUE(model.SetInputStateByDevice(sw, t, 0));
  // What the user typed is the entry's only once the unit took it.
  EXPECT_EQ(sw.m_Inputs[0]->m_strName, name);
  EXPECT_EQ(sw.m_Inputs[0]->m_strHost, host);
}

TEST_F(BindingTest, TwoReceiversWithOneMACTheLaterBindsBothMarked) {
  Make(KIND_IP_SWITCHER, 0, 1);
  sw.m_bLinked = 0;
  sw.m_Outputs[0]->m_strMAC = "00:1C:91:00:00:20";
  IPReceiverInfo& a = Rx("127.0.0.20", "00:1C:91:00:00:20");
  IPReceiverInfo& b = Rx("127.0.0.21", "00:1c:91:00:00:20");
  model.SyncIPSwitcher(sw);
  EXPECT_EQ(sw.m_Outputs[0]->m_nIndex, 1);
  EXPECT_EQ(a.BindingState & 1, 1);
  EXPECT_EQ(b.BindingState & 1, 1);
}

// Linked: the transmitter is sent the input's id (one request), the entry takes its name and
// address. The id is the user's until the unit's Done (see the next test).
TEST_F(BindingTest, GroupIdPushedOnlyWhileLinked) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked);
    host.engine.TransmitterCount = 0;
    host.engine.ResetRequestRing();
    Make(KIND_IP_SWITCHER, 3, 0);
    sw.m_Inputs[2]->m_strMAC = "00:1C:91:00:00:05";
    IPTransmitterInfo& t = Tx("127.000.000.005", "00:1C:91:00:00:05", 7, "Podium");
    t.BindingState = 0;
    host.engine.SelectedTx = 0;
    host.reselected.clear();
    sw.m_bLinked = linked ? 1 : 0;
    const CIPSwitcher::SyncOutcome outcome = model.SyncIPSwitcher(sw);
    ASSERT_EQ(sw.m_Inputs[2]->m_nId, 3);
    EXPECT_EQ(outcome.queued, linked ? 1 : 0);
    EXPECT_EQ(outcome.refused, 0);
    if (linked) {
      EXPECT_EQ(Queued(), QStringList{"127.0.0.5 5 3 TX"});
      EXPECT_EQ(t.GroupID, 7);
      EXPECT_EQ(t.PendingGroupID, 3);
      EXPECT_EQ(host.reselected, QStringList{"TX 0"});
      EXPECT_EQ(sw.m_Inputs[2]->m_strName, "Podium");
      EXPECT_EQ(sw.m_bModified, 1);
      EXPECT_EQ(host.filled, 1);
    } else {
      EXPECT_TRUE(Queued().isEmpty());
      EXPECT_EQ(t.GroupID, 7);
      EXPECT_EQ(sw.m_Inputs[2]->m_strName, "Input 3");
    }
    host.filled = 0;
  }
  // A unit the ring cannot address ("0.0.0.0") is counted as refused.
  host.engine.ResetRequestRing();
  host.engine.Transmitters[0].IPAddress = "0.0.0.0";
  sw.m_bLinked = 1;
  const CIPSwitcher::SyncOutcome refused = model.SyncIPSwitcher(sw);
  EXPECT_EQ(refused.queued, 0);
  EXPECT_EQ(refused.refused, 1);
  EXPECT_EQ(host.engine.Transmitters[0].GroupID, 7) << "the record shows a group that was never sent";
}

// The switcher's group reaches a unit as the unit's own Done says: queued, the group is the
// user's (the record's pending copy, listed for the close's question) and the unit's copy stays.
// A second Link or a panel's update while the change waits sends nothing; once the unit took
// it nothing more goes; after "Failed", no answer or no reach the unit's copy is unchanged, the
// group stays the user's, and the next Link sends it again. Inputs and outputs alike.
struct GroupOutcome {
  const char* what;
  bool reachable;
  int status;  // the unit's answer on its connection; -1 none
  bool taken;
};

class GroupOutcomeTest : public BindingTest, public ::testing::WithParamInterface<GroupOutcome> {};

TEST_P(GroupOutcomeTest, TheGroupIsTheUnitsOnlyOnItsDone) {
  const GroupOutcome& o = GetParam();
  Make(KIND_IP_SWITCHER, 1, 1);
  sw.m_bLinked = 1;
  sw.m_Inputs[0]->m_strMAC = "00:1C:91:00:00:02";
  sw.m_Outputs[0]->m_strMAC = "00:1C:91:00:00:04";
  sw.m_Outputs[0]->m_nId = 1;
  IPTransmitterInfo& t = Tx("127.0.0.2", "00:1C:91:00:00:02", 7, "Camera");
  IPReceiverInfo& r = Rx("127.0.0.4", "00:1C:91:00:00:04", 3, "Screen");
  host.sockets.sendSucceeds = o.reachable;

  const CIPSwitcher::SyncOutcome first = model.SyncIPSwitcher(sw);
  EXPECT_EQ(first.queued, 2);
  EXPECT_EQ(Queued(), (QStringList{"127.0.0.2 5 1 TX", "127.0.0.4 5 1 RX"}));
  EXPECT_EQ(t.GroupID, 7) << "nothing is taken when it is queued";
  EXPECT_EQ(r.GroupID, 3);
  EXPECT_EQ(t.PendingGroupID, 1);
  EXPECT_EQ(r.PendingGroupID, 1);
  EXPECT_EQ(host.noted, (QStringList{"TX 0", "RX 0"}));

  // Again while queued, then while sent and awaited: nothing more.
  EXPECT_EQ(model.SyncIPSwitcher(sw).queued, 0);
  model.RebuildIPInputs(sw, sw.m_Inputs[0].get());
  for (int i = 0; i < 4 && host.engine.QueuedCount() > 0; ++i)
    host.engine.OnCommandTimer();
  ASSERT_EQ(host.engine.QueuedCount(), 0);
  // Sent, it is awaited until its answer; a send that reached no unit is a failure already.
  EXPECT_EQ(model.SyncIPSwitcher(sw).queued, o.reachable ? 0 : 2);
  if (o.reachable)
    EXPECT_EQ(host.sockets.sent.size(), 2u) << "each sent once";

  if (o.status >= 0)
    for (const uint32_t unit : {Address(127, 0, 0, 2), Address(127, 0, 0, 4)}) {
      const auto p = ReplyPacket(unit, 6, {static_cast<uint8_t>(o.status)});
      host.sockets.ring.Store(p.data(), p.size(), unit, 9001, Via::Connection);
      host.engine.OnIPCommandData();
    }
  for (int i = 0; i <= CIPCommandEngine::kSetReplyWaitTicks; ++i)
    host.engine.OnCommandTimer();
  ASSERT_FALSE(host.engine.HasRequestsFor("127.0.0.2"));
  ASSERT_FALSE(host.engine.HasRequestsFor("127.0.0.4"));
  EXPECT_EQ(t.GroupID, o.taken ? 1 : 7);
  EXPECT_EQ(r.GroupID, o.taken ? 1 : 3);
  EXPECT_EQ(t.PendingGroupID, 1);
  EXPECT_EQ(r.PendingGroupID, 1);
  if (o.reachable && o.status < 0) {
    // Unanswered, the group is in doubt: a Link sends nothing until what the unit has is read
    // back; a read-back nobody answers leaves it lost, and the next Link sends it again.
    EXPECT_EQ(model.SyncIPSwitcher(sw).queued, 0);
    for (int i = 0; i < 4 * CIPCommandEngine::kSetReplyWaitTicks; ++i)
      host.engine.OnCommandTimer();
    EXPECT_EQ(t.GroupID, 7);
    EXPECT_EQ(r.GroupID, 3);
  }
  const CIPSwitcher::SyncOutcome again = model.SyncIPSwitcher(sw);
  EXPECT_EQ(again.queued, o.taken ? 0 : 2);
  EXPECT_EQ(Queued(), o.taken ? QStringList() : (QStringList{"127.0.0.2 5 1 TX", "127.0.0.4 5 1 RX"}));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, GroupOutcomeTest,
                         ::testing::Values(GroupOutcome{"Done", true, 0, true}, GroupOutcome{"Failed", true, 1, false},
                                           GroupOutcome{"NoAnswer", true, -1, false},
                                           GroupOutcome{"NotReached", false, -1, false}),
                         [](const ::testing::TestParamInfo<GroupOutcome>& info) {
                           return std::string(info.param.what);
                         });

// A full ring refuses a linked switcher's group change: the record keeps the group the unit
// has, and the log says the change was not sent.
TEST_F(BindingTest, AGroupChangeTheRingRefusesSaysSoAndChangesNoRecord) {
  Make(KIND_IP_SWITCHER, 2, 0);
  sw.m_Inputs[1]->m_strMAC = "00:1C:91:00:00:05";
  IPTransmitterInfo& t = Tx("127.0.0.5", "00:1C:91:00:00:05", 2, "Podium");
  sw.m_bLinked = 1;
  model.SyncIPSwitcher(sw);
  ASSERT_EQ(t.GroupID, 2);
  while (host.engine.QueueIPCommand("127.0.0.9", 13, {}, {}, {}))
    ;
  ASSERT_TRUE(model.MoveIPInput(sw, 1, 0));  // the entry's id becomes 1
  EXPECT_EQ(t.GroupID, 2);
  EXPECT_EQ(host.ipHost.log.filter("Group change of transmitter \"Podium\" (127.0.0.5) to group 1 not sent: "
                                   "the request queue is full.").size(),
            1)
      << host.ipHost.log.join("").toStdString();
}

// A unit whose MAC is not read yet (empty or six zeros) is no match for an entry left blank:
// a linked blank entry would otherwise bind it and send it the entry's group id.
TEST_F(BindingTest, AMACNotYetReadBindsNoBlankEntry) {
  Make(KIND_IP_SWITCHER, 1, 2);
  sw.m_bLinked = 1;
  sw.m_Outputs[0]->m_strMAC = "00:1C:91:00:00:04";
  IPReceiverInfo& unread = Rx("127.0.0.5", "", 1);
  IPReceiverInfo& zeros = Rx("127.0.0.6", "00:00:00:00:00:00", 1);
  IPReceiverInfo& known = Rx("127.0.0.4", "00:1C:91:00:00:04", 1);
  IPTransmitterInfo& cam = Tx("127.0.0.2", "", 1);
  model.SyncIPSwitcher(sw);
  EXPECT_EQ(sw.m_Inputs[0]->m_nState & 1, 0);
  EXPECT_EQ(sw.m_Outputs[1]->m_nState & 1, 0) << "the blank entry bound a unit";
  EXPECT_EQ(sw.m_Outputs[0]->m_nIndex, 2);
  EXPECT_EQ(known.BindingState & 1, 1);
  EXPECT_EQ(unread.BindingState & 1, 0);
  EXPECT_EQ(zeros.BindingState & 1, 0);
  EXPECT_EQ(cam.BindingState & 1, 0);
  EXPECT_EQ(unread.GroupID, 1);
  EXPECT_EQ(zeros.GroupID, 1);
  for (const QString& q : Queued())
    EXPECT_TRUE(q.startsWith("127.0.0.4 ")) << q.toStdString();
}

TEST_F(BindingTest, MissCountAboveTwentyMarksTheEntryLost) {
  Make(KIND_IP_SWITCHER, 2, 0);
  sw.m_bLinked = 0;
  for (int i : {0, 1}) {
    sw.m_Inputs[static_cast<size_t>(i)]->m_strMAC = QString::asprintf("00:1C:91:00:00:%02d", i);
    Tx("127.0.0.5", qPrintable(sw.m_Inputs[static_cast<size_t>(i)]->m_strMAC)).MissCount = 21 - i;
  }
  model.SyncIPSwitcher(sw);
  EXPECT_EQ(sw.m_Inputs[0]->m_nState, 0x11);
  EXPECT_EQ(sw.m_Inputs[1]->m_nState, 0x01);
}

// Kind 39: the first matching decoder becomes the command device and writes the title; a
// decoder that is gone from the list (a new scan) is never reached through an old index.
TEST_F(BindingTest, NV540TitleFromTheFirstDecoderAndStaleIndexesIgnored) {
  Make(KIND_NV540_SWITCHER, 4, 8, "Hall");
  sw.m_bLinked = 0;
  CSDevice& dec = host.AddUnit(true, 20);
  dec.m_Dev.m_strMAC = "00:1A:2B:00:10:20";
  sw.m_Outputs[3]->m_strMAC = "00:1a:2b:0:10:20";
  sw.m_Inputs[0]->m_nIndex = 5;  // from an earlier scan
  model.SyncIPSwitcher(sw);
  EXPECT_EQ(sw.m_pLinkedUnit, &dec);
  EXPECT_EQ(sw.m_Outputs[3]->m_nIndex, 0);
  EXPECT_EQ(sw.m_Inputs[0]->m_nIndex, -1);
  EXPECT_EQ(dec.m_nFlags & CSDevice::kFlagInUse, CSDevice::kFlagInUse);
  ASSERT_EQ(host.properties.size(), 1);
  EXPECT_EQ(host.properties[0], "0|Main_Page|||Title_Text|value|" + DeviceModelText(39) +
                                    " Altavex 4K AV 4x8 \"Hall\" (127.000.000.020)");
  model.SyncIPSwitcher(sw);  // the command device stays: no second title
  EXPECT_EQ(host.properties.size(), 1);
}

TEST_F(BindingTest, DropOnTheGroupItemAppendsAValidOrUnboundOutput) {
  Make(KIND_IP_SWITCHER, 0, 1);
  Rx("127.0.0.30", "00:1C:91:00:00:30", 1, "Bar");
  EXPECT_TRUE(model.AssignOutputFromScan(sw, -1, 0));
  ASSERT_EQ(sw.m_Outputs.size(), 2u);
  EXPECT_EQ(sw.m_nOutputs, 2);
  EXPECT_EQ(sw.m_Outputs[1]->m_strName, "Bar");
  EXPECT_EQ(sw.m_Outputs[1]->m_nIndex, 0);
  EXPECT_EQ(host.engine.Receivers[0].BindingState & 1, 1);
  EXPECT_FALSE(model.AssignOutputFromScan(sw, -1, 4));  // past the found receivers
  ASSERT_EQ(sw.m_Outputs.size(), 3u);
  EXPECT_EQ(sw.m_Outputs[2]->m_strName, "Output 3");
  EXPECT_EQ(sw.m_Outputs[2]->m_nIndex, -1);
}

TEST_F(BindingTest, BoundTransmitterDroppedOnAnotherInputFreesTheFirst) {
  Make(KIND_IP_SWITCHER, 6, 0);
  sw.m_bLinked = 0;
  Tx("127.0.0.5", "00:1C:91:00:00:05", 1, "Cam");
  ASSERT_TRUE(model.AssignInputFromScan(sw, 2, 0));
  ASSERT_TRUE(model.AssignInputFromScan(sw, 5, 0));
  const IODeviceInfo& freed = *sw.m_Inputs[2];
  EXPECT_EQ(freed.m_strMAC, "00:00:00:00:00:00");
  EXPECT_EQ(freed.m_strHost, "0.0.0.0");
  EXPECT_EQ(freed.m_nId, 1 + 2);
  EXPECT_EQ(freed.m_nIndex, -1);
  EXPECT_EQ(freed.m_strName, "Input 3");
  EXPECT_EQ(sw.m_Inputs[5]->m_nIndex, 0);
  EXPECT_EQ(sw.m_Inputs[5]->m_strName, "Cam");
}

TEST_F(BindingTest, UnitDroppedTakesItsReadIdentityAndListPosition) {
  Make(KIND_NV540_SWITCHER, 2, 0);
  sw.m_bLinked = 0;
  host.AddUnit(false, 10);
  CSDevice& enc = host.AddUnit(false, 11);
  enc.m_Dev.m_strMAC = "00:1A:2B:00:10:11";
  enc.m_Dev.m_strName = "Camera";
  EXPECT_FALSE(model.AssignInputDevice(sw, 0, nullptr));
  ASSERT_TRUE(model.AssignInputDevice(sw, 1, &enc));
  const IODeviceInfo& e = *sw.m_Inputs[1];
  EXPECT_EQ(e.m_nIndex, 1);
  EXPECT_EQ(e.m_strName, "Camera");
  EXPECT_EQ(e.m_strHost, "127.000.000.011");
  EXPECT_EQ(enc.m_nFlags & CSDevice::kFlagInUse, CSDevice::kFlagInUse);
  ASSERT_TRUE(model.AssignInputDevice(sw, 0, &enc));  // moves: input 1 reverts
  EXPECT_EQ(sw.m_Inputs[1]->m_nIndex, -1);
  EXPECT_EQ(sw.m_Inputs[1]->m_strMAC, "00:00:00:00:00:00");
}

TEST_F(BindingTest, EditedEntryTakesOverTheBindingOrFindsItsRecord) {
  Make(KIND_IP_SWITCHER, 3, 0);
  sw.m_bLinked = 1;
  Tx("127.0.0.5", "00:1C:91:00:00:05", 9, "Cam");
  ASSERT_TRUE(model.AssignInputFromScan(sw, 0, 0));
  // The user typed the same MAC into input 2: it takes input 0's binding.
  sw.m_Inputs[2]->m_strMAC = "00:1C:91:00:00:05";
  model.RebuildIPInputs(sw, sw.m_Inputs[2].get());
  EXPECT_EQ(sw.m_Inputs[2]->m_nIndex, 0);
  EXPECT_EQ(sw.m_Inputs[0]->m_nIndex, -1);
  EXPECT_EQ(host.treeRebuilds, 1);
  // An entry with a MAC that nothing carries is selected in the IP System view.
  sw.m_Inputs[1]->m_strMAC = "00:1C:91:00:00:99";
  model.RebuildIPInputs(sw, sw.m_Inputs[1].get());
  EXPECT_EQ(host.selectedEntry, sw.m_Inputs[1].get());
}

// ===== the scan switchers ================================================================

namespace {

class ScanSwitchersTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    for (int kind : {KIND_IP_SWITCHER, KIND_NV540_SWITCHER}) {
      auto d = std::make_unique<CSDevice>(nullptr);
      d->m_nKind = kind;
      host.switchers.push_back(std::move(d));
    }
  }
  CSDevice& Entry(int i) { return *host.switchers[static_cast<size_t>(i)]; }
  // An encoder holding a system table of `rows` inputs and one output when `rows` > 0.
  CSDevice& Encoder(int host_, int sysid, int rows) {
    CSDevice& e = host.AddUnit(false, host_);
    e.m_nSystemId = sysid;
    e.m_Dev.m_strMAC = QString::asprintf("00:1A:2B:00:10:%02d", host_);
    for (int r = 0; r < rows; ++r) {
      auto row = std::make_unique<IODeviceInfo>();
      row->m_strName = QString::asprintf("Row %d of %d", r + 1, sysid);
      row->m_strMAC = QString::asprintf("00:1A:2B:00:10:%02d", 40 + r);
      e.m_Inputs.push_back(std::move(row));
    }
    if (rows > 0)
      e.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
    return e;
  }
};

}  // namespace

TEST_F(ScanSwitchersTest, TablesSortedNumericallyAndEntryZeroFollowsThem) {
  Tx("127.0.0.20", "00:1C:91:00:00:20", 20, "B");
  Tx("127.0.0.3", "00:1C:91:00:00:03", 3, "A");
  Tx("127.0.1.9", "00:1C:91:00:01:09", 9, "C");
  Tx("127.0.0.5", "00:1C:91:00:00:05", 5, "D");  // every record moves, in one cycle
  model.BuildIPSwitcherFromScan();
  QStringList order, names;
  for (int i = 0; i < 4; ++i) {
    order << host.engine.Transmitters[static_cast<size_t>(i)].IPAddress;
    names << host.engine.Transmitters[static_cast<size_t>(i)].Name;
  }
  EXPECT_EQ(order, (QStringList{"127.0.0.3", "127.0.0.5", "127.0.0.20", "127.0.1.9"}));
  EXPECT_EQ(names, (QStringList{"A", "D", "B", "C"}));
  CSDevice& e0 = Entry(0);
  EXPECT_EQ(e0.m_Edit.m_strName, "Video Over IP Switcher 4x0");
  EXPECT_EQ(e0.m_bLinked, 1);
  std::vector<int> ids, sysids;
  for (const auto& in : e0.m_Inputs) {
    ids.push_back(in->m_nId);
    sysids.push_back(in->m_nSystemId);
    EXPECT_EQ(in->m_nState, 1);
  }
  EXPECT_EQ(ids, (std::vector<int>{3, 5, 20, 9}));
  EXPECT_EQ(sysids, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(host.drawn, std::vector<CSDevice*>{&e0});
}

// A group the unit told reaches the scan's own switcher at the record's position; a group
// never read does not, and a configuration bound to the same units keeps its own ids.
TEST_F(ScanSwitchersTest, OnlyTheScansSwitcherTakesTheGroupsTheUnitsTold) {
  Tx("127.0.0.2", "00:1C:91:00:00:02", 1, "Cam 1");
  Tx("127.0.0.3", "00:1C:91:00:00:03", 5, "Cam 2");
  Rx("127.0.0.4", "00:1C:91:00:00:04", 1, "Screen 1");
  Rx("127.0.0.5", "00:1C:91:00:00:05", 1, "Screen 2");
  model.BuildIPSwitcherFromScan();
  host.switchers.push_back(std::make_unique<CSDevice>(nullptr));
  CSDevice& site = Entry(2);
  site.m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(site, QStringLiteral("Site"), 1, 2, 1);
  site.m_Outputs[0]->m_strMAC = "00:1C:91:00:00:04";
  site.m_Outputs[0]->m_nId = 2;
  model.SyncIPSwitcher(site);

  // A read as the engine applies it: the unit's copy, and the user's where none is set.
  const auto told = [](auto& record, int group) { TakeUnitValue(record.PendingGroupID, record.GroupID, group); };
  auto& rx = host.engine.Receivers;
  told(rx[0], 3);
  told(rx[1], 3);
  rx[0].GroupRead = true;  // read; rx[1] never answered
  EXPECT_EQ(model.TakeReportedGroups(true, {0, 1}), std::vector<int>{0}) << "the output whose route moved";
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_nId, 3);
  EXPECT_EQ(Entry(0).m_Outputs[1]->m_nId, 1) << "a group never read";
  EXPECT_EQ(site.m_Outputs[0]->m_nId, 2) << "the configuration keeps its route";
  EXPECT_TRUE(model.TakeReportedGroups(true, {0}).empty()) << "nothing moved";
  EXPECT_TRUE(model.TakeReportedGroups(true, {-1, 2, 7}).empty()) << "no such record or entry";
  // A route the user chose that the unit has not taken stays shown over what the unit tells.
  rx[0].PendingGroupID = 5;
  told(rx[0], 3);
  EXPECT_EQ(model.TakeReportedGroups(true, {0}), std::vector<int>{0});
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_nId, 5);
  // Not taken and not on its way: the route is marked; once a change carries it, it is not.
  constexpr int kNotTaken = 0x100;
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_nState & kNotTaken, kNotTaken);
  EXPECT_EQ(Entry(0).m_Outputs[1]->m_nState & kNotTaken, 0);
  ASSERT_TRUE(host.engine.QueueIPCommand(rx[0].IPAddress, 5, "5", {}, "RX"));
  EXPECT_EQ(model.TakeReportedGroups(true, {0}), std::vector<int>{0}) << "the mark went";
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_nState & kNotTaken, 0);
  host.engine.ResetRequestRing();
  // A group typed on the receiver's panel that routes no input leaves the unit's route shown,
  // marked.
  rx[0].PendingGroupID = 77;
  EXPECT_EQ(model.TakeReportedGroups(true, {0}), std::vector<int>{0});
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_nId, 3);
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_nState & kNotTaken, kNotTaken);
  rx[0].PendingGroupID = 5;
  EXPECT_EQ(model.TakeReportedGroups(true, {0}), std::vector<int>{0});

  // An input that takes another group moves the routes of the outputs that carried its old
  // group or carry its new one, and only those.
  IPTransmitterInfo& tx = host.engine.Transmitters[0];
  told(tx, 9);
  tx.GroupRead = true;
  EXPECT_EQ(model.TakeReportedGroups(false, {0}), std::vector<int>{1});
  EXPECT_EQ(Entry(0).m_Inputs[0]->m_nId, 9);
  EXPECT_EQ(site.m_Inputs[0]->m_nId, 1);
  told(tx, 5);
  EXPECT_EQ(model.TakeReportedGroups(false, {0}), std::vector<int>{0});
  told(tx, 11);
  EXPECT_EQ(model.TakeReportedGroups(false, {0}), std::vector<int>{0}) << "the output that carried its old group";
  told(tx, 12);
  EXPECT_TRUE(model.TakeReportedGroups(false, {0}).empty()) << "no output carries either group";
  EXPECT_EQ(Entry(0).m_Inputs[0]->m_nId, 12);
}

// A unit took a new MAC: the entries that named it by its old one follow (the scan's own
// switcher's and the configuration's, whatever its spelling), and binding finds the unit again;
// an NV540 switcher's entry and blank entries stay. Units that share a MAC are told apart by the
// position binding gave: an entry that still names the other unit stays with it.
TEST_F(ScanSwitchersTest, TheEntriesThatNamedAUnitFollowTheMACItTook) {
  Tx("127.0.0.2", "00:1C:91:00:00:02", 1, "Cam 1");
  Rx("127.0.0.4", "00:1C:91:00:00:09", 1, "Screen 1");
  Rx("127.0.0.5", "00:1C:91:00:00:09", 1, "Screen 2");  // the same factory MAC
  Rx("127.0.0.6", "00:1C:91:00:00:06", 1, "Screen 3");
  model.BuildIPSwitcherFromScan();
  Entry(1).m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  Entry(1).m_Outputs[0]->m_strMAC = "00:1C:91:00:00:06";
  host.switchers.push_back(std::make_unique<CSDevice>(nullptr));
  CSDevice& site = Entry(2);
  site.m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(site, QStringLiteral("Site"), 1, 3, 1);
  site.m_Outputs[0]->m_strMAC = "0:1c:91:0:0:6";
  site.m_Outputs[1]->m_strMAC = "00:1C:91:00:00:09";
  model.SyncIPSwitcher(site);
  site.m_bModified = 0;
  auto& rx = host.engine.Receivers;
  ASSERT_EQ(site.m_Outputs[1]->m_nIndex, 1) << "of the units sharing a MAC, binding keeps the last";

  rx[2].MACAddress = "00:1C:91:00:00:66";
  EXPECT_TRUE(model.FollowUnitMAC(false, 2, "00:1C:91:00:00:06"));
  EXPECT_EQ(Entry(0).m_Outputs[2]->m_strMAC, "00:1C:91:00:00:66");
  EXPECT_EQ(site.m_Outputs[0]->m_strMAC, "00:1C:91:00:00:66");
  EXPECT_EQ(site.m_bModified, 1);
  EXPECT_EQ(Entry(1).m_Outputs[0]->m_strMAC, "00:1C:91:00:00:06") << "an NV540 switcher names NV540 units";
  EXPECT_EQ(site.m_Outputs[2]->m_strMAC, "00:00:00:00:00:00");
  rx[2].BindingState = 0;
  model.SyncIPSwitcher(site);
  EXPECT_EQ(site.m_Outputs[0]->m_nIndex, 2);
  EXPECT_EQ(rx[2].BindingState & 1, 1);

  // Screen 1 took one: the configuration's entry still names Screen 2, which has the old MAC.
  rx[0].MACAddress = "00:1C:91:00:00:41";
  EXPECT_TRUE(model.FollowUnitMAC(false, 0, "00:1C:91:00:00:09"));
  EXPECT_EQ(Entry(0).m_Outputs[0]->m_strMAC, "00:1C:91:00:00:41");
  EXPECT_EQ(site.m_Outputs[1]->m_strMAC, "00:1C:91:00:00:09");
  rx[1].MACAddress = "00:1C:91:00:00:51";
  EXPECT_TRUE(model.FollowUnitMAC(false, 1, "00:1C:91:00:00:09"));
  EXPECT_EQ(Entry(0).m_Outputs[1]->m_strMAC, "00:1C:91:00:00:51");
  EXPECT_EQ(site.m_Outputs[1]->m_strMAC, "00:1C:91:00:00:51");

  // A MAC not read before names no entry: the blank ones stay blank.
  for (const char* unread : {"", "00:00:00:00:00:00"})
    EXPECT_FALSE(model.FollowUnitMAC(false, 2, QString::fromLatin1(unread))) << unread;
  EXPECT_EQ(site.m_Outputs[2]->m_strMAC, "00:00:00:00:00:00");

  // A transmitter's input, on the inputs' side only.
  host.engine.Transmitters[0].MACAddress = "00:1C:91:00:00:22";
  EXPECT_TRUE(model.FollowUnitMAC(true, 0, "00:1C:91:00:00:02"));
  EXPECT_EQ(Entry(0).m_Inputs[0]->m_strMAC, "00:1C:91:00:00:22");
}

// A unit took a new name or address: the entry bound at its record's position takes them; an
// entry of another unit with the same factory MAC, and an NV540 switcher's, keep theirs.
TEST_F(ScanSwitchersTest, TheEntryBoundToAUnitTakesTheNameAndAddressItTook) {
  Rx("127.0.0.4", "00:1C:91:00:00:09", 1, "Screen 1");
  Rx("127.0.0.5", "00:1C:91:00:00:09", 1, "Screen 2");  // the same factory MAC
  host.switchers.push_back(std::make_unique<CSDevice>(nullptr));
  CSDevice& site = Entry(2);
  site.m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(site, QStringLiteral("Site"), 1, 2, 1);
  for (auto& e : site.m_Outputs)
    e->m_strMAC = "00:1C:91:00:00:09";
  site.m_Outputs[0]->m_nIndex = 0;
  site.m_Outputs[1]->m_nIndex = 1;
  for (auto& e : site.m_Outputs)
    e->m_nState |= 1;
  Entry(1).m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  Entry(1).m_Outputs[0]->m_strMAC = "00:1C:91:00:00:09";
  Entry(1).m_Outputs[0]->m_strName = "Decoder";
  site.m_bModified = 0;
  const QString first = site.m_Outputs[0]->m_strName;
  IPReceiverInfo& screen = host.engine.Receivers[1];
  screen.Name = "Stage";
  screen.IPAddress = "127.0.0.15";
  EXPECT_TRUE(model.FollowUnitNameAddress(false, 1));
  EXPECT_EQ(site.m_Outputs[1]->m_strName, "Stage");
  EXPECT_EQ(site.m_Outputs[1]->m_strHost, "127.0.0.15");
  EXPECT_EQ(site.m_bModified, 1);
  EXPECT_EQ(site.m_Outputs[0]->m_strName, first) << "the other unit's entry";
  EXPECT_EQ(Entry(1).m_Outputs[0]->m_strName, "Decoder");
  EXPECT_FALSE(model.FollowUnitNameAddress(false, 1)) << "nothing more to take";
}

TEST_F(ScanSwitchersTest, ThreeReceiversAloneAreDrawnAndNothingFoundIsNot) {
  model.BuildIPSwitcherFromScan();
  EXPECT_EQ(Entry(0).m_Edit.m_strName, "Video Over IP Switcher 0x0");
  EXPECT_TRUE(host.drawn.empty());
  for (const char* ip : {"127.0.0.7", "127.0.0.8", "127.0.0.9"})
    Rx(ip, "00:1C:91:00:00:07");
  model.BuildIPSwitcherFromScan();
  EXPECT_EQ(Entry(0).m_Edit.m_strName, "Video Over IP Switcher 0x3");
  EXPECT_EQ(Entry(0).m_Outputs.size(), 3u);
  EXPECT_EQ(host.drawn, std::vector<CSDevice*>{&Entry(0)});
}

TEST_F(ScanSwitchersTest, SourceEncoderByLowestSystemIdUnlessConfigured) {
  Encoder(5, 5, 1);
  CSDevice& three = Encoder(6, 3, 2);
  CSDevice& seven = Encoder(7, 7, 3);
  CSDevice& bound = Encoder(40, 0, 0);  // the unit behind the source's first row
  model.BuildNV540SwitcherFromScan(false);
  EXPECT_EQ(Entry(1).m_pLinkedUnit, &three);
  EXPECT_EQ(Entry(1).m_Edit.m_strName, "Video Over NV540 Switcher 2x1");
  EXPECT_EQ(Entry(1).m_Inputs[0]->m_strName, "Row 1 of 3");
  EXPECT_EQ(Entry(1).m_Inputs[0]->m_nIndex, 3);  // bound to the found unit with its MAC
  EXPECT_EQ(bound.m_nFlags & CSDevice::kFlagInSwitcher, CSDevice::kFlagInSwitcher);
  EXPECT_EQ(Entry(1).m_Inputs[1]->m_nIndex, -1);  // no unit carries that MAC
  EXPECT_EQ(Entry(1).m_Inputs[1]->m_nState, 0);
  EXPECT_EQ(Entry(1).m_bLinked, 1);
  EXPECT_EQ(host.drawn, std::vector<CSDevice*>{&Entry(1)});
  host.configuration = &seven;
  model.BuildNV540SwitcherFromScan(true);
  EXPECT_EQ(Entry(1).m_pLinkedUnit, &seven);
  EXPECT_EQ(Entry(1).m_Inputs.size(), 3u);
  EXPECT_EQ(host.drawn.size(), 1u);  // shown: not drawn again
}

TEST_F(ScanSwitchersTest, EncoderWithoutIdOrTableOnlyAsConfiguration) {
  CSDevice& bare = Encoder(5, 0, 0);
  Entry(1).m_Edit.m_strName = "kept";
  model.BuildNV540SwitcherFromScan(false);
  EXPECT_EQ(Entry(1).m_Edit.m_strName, "kept");
  EXPECT_EQ(host.drawn.size(), 1u);  // drawn all the same
  host.configuration = &bare;
  model.BuildNV540SwitcherFromScan(false);
  EXPECT_EQ(Entry(1).m_Edit.m_strName, "Video Over NV540 Switcher 0x0");
}

// ===== the window's refreshes of its switcher list =======================================

namespace {

// Entry 0 (kind 40) holds transmitter 0, entry 1 (kind 39) encoder 0, and the edited entry 2
// (kind 39) the same encoder; every switcher is linked. Then the unit and the record are
// renamed and readdressed as their replies would.
class RefreshTest : public ScanSwitchersTest {
protected:
  void SetUp() override {
    ScanSwitchersTest::SetUp();
    host.switchers.push_back(std::make_unique<CSDevice>(nullptr));
    Entry(2).m_nKind = KIND_NV540_SWITCHER;
    Tx("127.0.0.5", "00:1C:91:00:00:05", 1, "Cam");
    CSDevice& enc = host.AddUnit(false, 11);
    enc.m_Dev.m_strMAC = "00:1A:2B:00:10:11";
    enc.m_Dev.m_strName = "Podium";
    for (int i = 0; i < 3; ++i) {
      model.CreateIPSwitcher(Entry(i), QStringLiteral("S%1").arg(i), 1, 0, 1);
      Entry(i).m_bLinked = 1;
    }
    ASSERT_TRUE(model.AssignInputFromScan(Entry(0), 0, 0));
    ASSERT_TRUE(model.AssignInputDevice(Entry(1), 0, &enc));
    ASSERT_TRUE(model.AssignInputDevice(Entry(2), 0, &enc));
    enc.m_Dev.m_strName = "Lectern";
    enc.m_Dev.m_strIP = "127.000.000.012";
    host.engine.Transmitters[0].Name = "Stage";
    host.colored = host.filled = host.ipTreeRebuilds = 0;
  }
  QString Input(int entry) {
    const IODeviceInfo& e = *Entry(entry).m_Inputs[0];
    return e.m_strName + QLatin1Char('@') + e.m_strHost;
  }
};

}  // namespace

// The edited switcher follows every time; of the scan switchers only the one of the selection.
TEST_F(RefreshTest, ARenameReachesTheEditedSwitcherAndTheSelectionsScanSwitcher) {
  struct Case {
    const char* selection;  // "device", "tx", "rx" or "none"
    const char* entry0;
    const char* entry1;
  } cases[] = {
      {"device", "Cam@127.0.0.5", "Lectern@127.000.000.012"},
      {"tx", "Stage@127.0.0.5", "Podium@127.000.000.011"},
      {"rx", "Stage@127.0.0.5", "Podium@127.000.000.011"},
      {"none", "Cam@127.0.0.5", "Podium@127.000.000.011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    // Every case starts from the entries as bound.
    Entry(0).m_Inputs[0]->m_strName = "Cam";
    Entry(0).m_Inputs[0]->m_strHost = "127.0.0.5";
    for (int i : {1, 2}) {
      Entry(i).m_Inputs[0]->m_strName = "Podium";
      Entry(i).m_Inputs[0]->m_strHost = "127.000.000.011";
    }
    host.ipTreeRebuilds = 0;
    const QString s = QString::fromLatin1(c.selection);
    host.selected = s == "device" ? host.encoders[0].get() : nullptr;
    host.engine.SelectedTx = s == "tx" ? 0 : -1;
    host.engine.SelectedRx = s == "rx" ? 3 : -1;
    model.RefreshIPSwitcher();
    EXPECT_EQ(Input(0), c.entry0);
    EXPECT_EQ(Input(1), c.entry1);
    EXPECT_EQ(Input(2), "Lectern@127.000.000.012");
    EXPECT_EQ(Entry(2).m_Inputs[0]->m_nState & 1, 1);
    EXPECT_EQ(host.ipTreeRebuilds, 1);
  }
}

// An empty slot 2 is skipped; with only the scan switchers nothing is bound again or rebuilt.
TEST_F(RefreshTest, AnEmptyOrMissingEditedSwitcherIsSkipped) {
  host.switchers[2].reset();
  host.selected = host.encoders[0].get();
  model.RefreshIPSwitcher();
  EXPECT_EQ(host.ipTreeRebuilds, 0);
  EXPECT_EQ(Input(1), "Lectern@127.000.000.012");
  model.RefreshAllSwitchers();
  EXPECT_EQ(host.colored, 0);
  EXPECT_EQ(host.ipTreeRebuilds, 1);
  host.switchers.pop_back();
  model.RefreshAllSwitchers();
  EXPECT_EQ(host.ipTreeRebuilds, 1);
  EXPECT_EQ(Input(0), "Cam@127.0.0.5") << "the scan switchers are rebuilt by the scan itself";
}

// Units registered after the configuration was loaded bind its entries and colour its rows.
TEST_F(RefreshTest, RegisteredUnitsReachEveryEditedSwitcher) {
  host.switchers.push_back(std::make_unique<CSDevice>(nullptr));
  Entry(3).m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(Entry(3), QStringLiteral("S3"), 2, 0, 1);
  Entry(3).m_bLinked = 1;
  Entry(3).m_Inputs[1]->m_strMAC = "00:1C:91:00:00:06";
  Tx("127.0.0.6", "00:1C:91:00:00:06", 2, "Late");
  host.colored = 0;
  model.RefreshAllSwitchers();
  const IODeviceInfo& late = *Entry(3).m_Inputs[1];
  EXPECT_EQ(late.m_nIndex, 1);
  EXPECT_EQ(late.m_nState & 1, 1);
  EXPECT_EQ(late.m_strName, "Late");
  EXPECT_EQ(Input(2), "Lectern@127.000.000.012");
  EXPECT_EQ(Input(0), "Cam@127.0.0.5");
  EXPECT_EQ(host.colored, 4) << "each sync colours, then the refresh again";
  EXPECT_EQ(host.ipTreeRebuilds, 1);
}

// The unit an entry names is found by its switcher's model and the MAC address: an NV540
// switcher's entries never reach the transmitter and receiver records, and an index counts
// only while the unit there still carries the entry's MAC.
TEST_F(BindingTest, AnEntryFindsItsUnitByModelAndMACNeverByIndexAlone) {
  Tx("127.0.0.2", "00:1C:91:00:00:02");
  Tx("127.0.0.3", "00:1C:91:00:00:03");
  Rx("127.0.0.4", "00:1C:91:00:00:04");
  CSDevice& enc = host.AddUnit(false, 7);
  enc.m_Dev.m_strMAC = "00:1C:91:00:00:07";
  CSDevice& other = host.AddUnit(false, 8);
  other.m_Dev.m_strMAC = "00:1C:91:00:00:08";
  CSDevice& dec = host.AddUnit(true, 6);
  dec.m_Dev.m_strMAC = "00:1C:91:00:00:06";
  CSDevice& misfiled = host.AddUnit(true, 9);  // a decoder's list holding an encoder's model
  misfiled.m_nKind = KIND_NV540ENC;
  misfiled.m_Dev.m_strMAC = "00:1C:91:00:00:09";
  struct Case {
    const char* what;
    int kind;
    bool input;
    const char* mac;
    int index;
    const CSDevice* device;
    int position;
  };
  const Case cases[] = {
      {"encoder at its index", KIND_NV540_SWITCHER, true, "00:1C:91:00:00:07", 0, &enc, 0},
      {"encoder, index of a record", KIND_NV540_SWITCHER, true, "00:1c:91:0:0:7", 1, &enc, 0},
      {"index of another encoder", KIND_NV540_SWITCHER, true, "00:1C:91:00:00:08", 0, &other, 1},
      {"a transmitter's MAC", KIND_NV540_SWITCHER, true, "00:1C:91:00:00:02", 0, nullptr, -1},
      {"decoder", KIND_NV540_SWITCHER, false, "00:1C:91:00:00:06", 5, &dec, 0},
      {"an encoder's MAC on an output", KIND_NV540_SWITCHER, false, "00:1C:91:00:00:07", 0, nullptr, -1},
      {"another model in the list", KIND_NV540_SWITCHER, false, "00:1C:91:00:00:09", 1, nullptr, -1},
      {"blank", KIND_NV540_SWITCHER, true, "00:00:00:00:00:00", 0, nullptr, -1},
      {"transmitter", KIND_IP_SWITCHER, true, "00:1C:91:00:00:03", 0, nullptr, 1},
      {"an encoder's MAC on a transmitter input", KIND_IP_SWITCHER, true, "00:1C:91:00:00:07", 0, nullptr, -1},
      {"receiver", KIND_IP_SWITCHER, false, "00:1C:91:00:00:04", -1, nullptr, 0},
      {"not read yet", KIND_IP_SWITCHER, false, "", 0, nullptr, -1},
  };
  for (const Case& c : cases) {
    Make(c.kind, 1, 1);
    IODeviceInfo& e = c.input ? *sw.m_Inputs[0] : *sw.m_Outputs[0];
    e.m_strMAC = QString::fromLatin1(c.mac);
    e.m_nIndex = c.index;
    const CIPSwitcher::EntryUnit unit = model.FindEntryUnit(sw, e, c.input);
    EXPECT_EQ(unit.device, c.device) << c.what;
    EXPECT_EQ(unit.position, c.position) << c.what;
  }
}

// A MAC typed into an NV540 switcher's entry binds the NV540 unit with it and leaves the entry
// shown; the transmitter record at the same position is not selected or marked.
TEST_F(BindingTest, AnNV540EntryEditedInItsPanelBindsItsOwnUnit) {
  Make(KIND_NV540_SWITCHER, 2, 1);
  IPTransmitterInfo& t = Tx("127.0.0.2", "00:1C:91:00:00:07");  // the same MAC, another table
  CSDevice& enc = host.AddUnit(false, 7);
  enc.m_Dev.m_strMAC = "00:1C:91:00:00:07";
  sw.m_Inputs[1]->m_strMAC = "00:1C:91:00:00:07";
  model.RebuildIPInputs(sw, sw.m_Inputs[1].get());
  EXPECT_EQ(sw.m_Inputs[1]->m_nIndex, 0);
  EXPECT_EQ(sw.m_Inputs[1]->m_nState & 1, 1);
  EXPECT_EQ(enc.m_nFlags & CSDevice::kFlagInUse, CSDevice::kFlagInUse);
  EXPECT_EQ(t.BindingState & 1, 0);
  EXPECT_TRUE(host.reselected.isEmpty());
  EXPECT_EQ(host.selectedEntry, sw.m_Inputs[1].get());
  // The NV6200 panel's update of that record does not touch the NV540 entry.
  t.PendingName = "Stage";
  EXPECT_FALSE(model.SetInputStateByDevice(sw, t, 0));
  EXPECT_EQ(sw.m_Inputs[1]->m_strMAC, "00:1C:91:00:00:07");
}
