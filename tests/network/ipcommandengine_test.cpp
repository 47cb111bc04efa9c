#include "common/steppedturnclock.h"
#include "iptvfakes.h"

#include "device/csdevice.h"
#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace {

const uint32_t kOwn = Address(192, 168, 1, 10);
const uint32_t kUnitA = Address(192, 168, 1, 20);
const uint32_t kUnitB = Address(192, 168, 1, 21);

}  // namespace

class EngineTest : public ::testing::Test {
protected:
  EngineTest() { engine.PrepareRequestHeader(kOwn); }

  int AddRx(const QString& name, const QString& ip) {
    IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(engine.ReceiverCount)];
    r.Name = name;
    r.IPAddress = ip;
    return engine.ReceiverCount++;
  }
  int AddTx(const QString& name, const QString& ip) {
    IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(engine.TransmitterCount)];
    t.Name = name;
    t.IPAddress = ip;
    return engine.TransmitterCount++;
  }
  void Deliver(uint32_t named, int code, const std::vector<uint8_t>& payload, uint32_t peer = 0) {
    const auto p = ReplyPacket(named, code, payload);
    sockets.ring.Store(p.data(), p.size(), peer ? peer : named, 9001, Via::Connection);
    engine.OnIPCommandData();
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine.OnCommandTimer();
  }
  std::vector<int> SentCodes() const {
    std::vector<int> codes;
    for (const auto& s : sockets.sent)
      codes.push_back(s.code());
    return codes;
  }
  std::vector<int> QueuedCodes() const {
    std::vector<int> codes;
    for (int i = 0; i < engine.QueuedCount(); ++i)
      codes.push_back(engine.QueuedAt(i).CommandCode);
    return codes;
  }

  FakeIPHost host;
  FakeIPSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
};

// The unit tables make a record only when it is reached (an engine without units touches no
// room for 2 x 1024 records), and a record never moves while the table fills: panels and trees
// keep pointers to them.
TEST_F(EngineTest, TablesMakeRecordsOnlyAsTheyAreReachedAndNeverMoveThem) {
  EXPECT_TRUE(engine.Transmitters.empty());
  EXPECT_TRUE(engine.Receivers.empty());
  AddTx("first", "127.0.0.2");
  const IPTransmitterInfo* first = &engine.Transmitters[0];
  for (int i = 1; i < CIPCommandEngine::kTableSize; ++i)
    AddTx(QStringLiteral("tx%1").arg(i), QStringLiteral("127.0.%1.%2").arg(i / 200).arg(i % 200 + 2));
  EXPECT_EQ(&engine.Transmitters[0], first);
  EXPECT_EQ(first->Name, "first");
  EXPECT_EQ(engine.Transmitters.size(), static_cast<size_t>(CIPCommandEngine::kTableSize));

  const auto& readOnly = std::as_const(engine).Receivers;
  EXPECT_EQ(readOnly[5].Port, 9001);  // a default record, and none made for the read
  EXPECT_EQ(readOnly[5].BoundSlot, -1);
  EXPECT_TRUE(readOnly.empty());
  engine.Receivers[3].Name = QStringLiteral("late");
  ASSERT_EQ(engine.Receivers.size(), 4u);
  EXPECT_EQ(engine.Receivers[1].Port, 9001);
  EXPECT_EQ(readOnly[3].Name, "late");
}

TEST_F(EngineTest, RingHolds511AndRefusesMissingAddresses) {
  EXPECT_FALSE(engine.QueueIPCommand("", 13, {}, {}, {}));
  EXPECT_FALSE(engine.QueueIPCommand("0.0.0.0", 13, {}, {}, {}));
  EXPECT_TRUE(engine.QueueIPCommand("000.000.000.000", 13, {}, {}, {})) << "the test is on the text";
  for (int i = 1; i < 511; ++i)
    ASSERT_TRUE(engine.QueueIPCommand("10.0.0.2", 13, QString::number(i), {}, {}));
  EXPECT_FALSE(engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {}));
  EXPECT_EQ(engine.QueuedCount(), 511);
}

TEST_F(EngineTest, AppendsFromSeveralThreadsNeverInterleave) {
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 100; ++i)
        engine.QueueIPCommand(QString("10.0.%1.%2").arg(w).arg(i), 37, QString::number(i), QString::number(w), {});
    });
  for (int i = 0; i < 50; ++i)
    Tick();  // the UI thread sends meanwhile
  for (auto& t : workers)
    t.join();
  Tick(400);
  EXPECT_EQ(sockets.sent.size(), 400u);
  for (const auto& s : sockets.sent) {
    const QStringList parts = s.target.split('.');
    ASSERT_EQ(parts.size(), 4);
  }
  EXPECT_EQ(engine.QueuedCount(), 0);
}

TEST_F(EngineTest, CancelledEntriesAreSkippedWithinTheTick) {
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.QueueIPCommand("10.000.0.2", 15, {}, {}, {});
  engine.QueueIPCommand("10.0.0.3", 17, {}, {}, {});
  engine.CancelQueuedCommands("10.0.0.2");
  Tick();
  EXPECT_EQ(SentCodes(), std::vector<int>({17}));
  Tick();
  EXPECT_EQ(sockets.sent.size(), 1u);
}

TEST_F(EngineTest, OnlyARepeatOfTheLastSentRequestIsHeldBack) {
  engine.QueueIPCommand("10.0.0.9", 21, {}, {}, {});
  Tick();
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  Tick();
  EXPECT_EQ(sockets.sent.size(), 2u);
  Tick(8);
  EXPECT_EQ(sockets.sent.size(), 2u) << "held for 8 ticks";
  Tick();
  EXPECT_EQ(sockets.sent.size(), 3u) << "leaves on the 9th";

  engine.QueueIPCommand("10.0.0.2", 15, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 17, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 15, {}, {}, {});
  Tick(3);
  EXPECT_EQ(SentCodes(), std::vector<int>({21, 13, 13, 15, 17, 15}));

  // A repeated upgrade state request keeps its nine ticks while another unit's request behind
  // it leaves.
  engine.QueueIPCommand("10.0.0.2", iptv::kGetUpgradeState, {}, {}, {});
  Tick();
  engine.QueueIPCommand("10.0.0.2", iptv::kGetUpgradeState, {}, {}, {});
  engine.QueueIPCommand("10.0.0.3", 13, {}, {}, {});
  Tick();
  EXPECT_EQ(sockets.sent.back().target, "10.0.0.3");
  Tick(7);
  EXPECT_EQ(sockets.sent.size(), 8u);
  Tick();
  EXPECT_EQ(sockets.sent.size(), 9u) << "the repeat leaves on the 9th tick";
  EXPECT_EQ(sockets.sent.back().code(), iptv::kGetUpgradeState);

  // Once Stop Communications has dropped what was queued, the next request follows the last one
  // sent: the same again is held.
  engine.QueueIPCommand("10.0.0.4", 13, {}, {}, {});
  engine.OnStopCommunications();
  engine.QueueIPCommand("10.0.0.2", iptv::kGetUpgradeState, {}, {}, {});
  Tick(8);
  EXPECT_EQ(sockets.sent.size(), 9u);
  Tick();
  EXPECT_EQ(sockets.sent.size(), 10u);
}

TEST_F(EngineTest, IdlePollAsksTheSelectedTransmitterInOrder) {
  const int tx = AddTx("Cam", "192.168.001.020");
  engine.SelectedTx = tx;
  engine.TxReadMask = CIPCommandEngine::kTxSelectMask;
  Tick(25);
  EXPECT_EQ(engine.QueuedCount(), 0);
  Tick();  // the 26th idle tick polls
  EXPECT_EQ(QueuedCodes(), std::vector<int>({31, 25, 27, 21, 271, 13, 17, 15, 23, 267, 269, 19}));
  EXPECT_EQ(engine.QueuedAt(0).Address, "192.168.1.20");
  EXPECT_EQ(engine.QueuedAt(0).Target, "TX");
  EXPECT_EQ(engine.Transmitters[0].MissCount, 12);
}

TEST_F(EngineTest, ASilentSelectedUnitIsDeclaredLostOnce) {
  const int tx = AddTx("Cam", "192.168.1.20");
  engine.SelectedTx = tx;
  engine.TxReadMask = CIPCommandEngine::kTxSelectMask;
  engine.Transmitters[0].MissCount = 21;
  engine.QueueIPCommand("192.168.1.20", 13, {}, {}, {});
  engine.CancelQueuedCommands("192.168.1.20");
  Tick(27);
  EXPECT_EQ(engine.QueuedCount(), 0);
  EXPECT_EQ(engine.Transmitters[0].MissCount, 41);
  EXPECT_EQ(engine.TxReadMask, 0);
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(host.failures[0].first, CIPCommandEngine::kLostTransmitterKind);
}

TEST_F(EngineTest, IdentityReadsArePolledUntilTheUnitIsLost) {
  AddRx("A", "192.168.1.20");
  engine.Receivers[0].IdentityReads = 3;
  Tick(26);
  EXPECT_EQ(QueuedCodes(), std::vector<int>({27, 19}));
  EXPECT_EQ(engine.Receivers[0].MissCount, 2);
  engine.Receivers[0].MissCount = 25;
  Tick(2);   // both leave
  Tick(26);  // the next poll finds the unit silent
  EXPECT_EQ(engine.Receivers[0].IdentityReads, 0);
  EXPECT_EQ(engine.Receivers[0].MissCount, 45);
  EXPECT_EQ(engine.QueuedCount(), 0);
}

TEST_F(EngineTest, AFailedSendIsRetriedOnceAndCounted) {
  AddTx("Cam", "192.168.1.20");
  engine.Transmitters[0].MissCount = 19;
  engine.QueueIPCommand("192.168.1.20", 31, {}, {}, "TX");
  engine.QueueIPCommand("192.168.1.20", 25, {}, {}, "TX");
  sockets.sendSucceeds = false;
  Tick();
  EXPECT_EQ(SentCodes(), std::vector<int>({31, 31}));
  EXPECT_EQ(host.log.back(), "12:00:00    T >> (192.168.1.20) \"Get Device Name\" (R)\r\n");
  EXPECT_EQ(engine.Transmitters[0].MissCount, 41) << "2 points, then lost: 20 more";
  EXPECT_EQ(host.failures.size(), 1u);
  EXPECT_EQ(QueuedCodes(), std::vector<int>({0})) << "its queued request was cancelled";
  Tick();
  EXPECT_EQ(sockets.sent.size(), 2u);
}

TEST_F(EngineTest, RebootAndWaitRequests) {
  sockets.sendSucceeds = false;
  engine.SendIPCommand({"10.0.0.2", 240, {}, {}, {}});
  EXPECT_EQ(sockets.sent.size(), 1u) << "a failed reboot is not retried";
  EXPECT_EQ(host.log.back(), "12:00:00    T >> (10.0.0.2) \"Reboot Device\"\r\n");
  EXPECT_EQ(host.waits, std::vector<int>({10}));
  engine.SendIPCommand({"10.0.0.2", 242, {}, {}, {}});
  EXPECT_EQ(sockets.sent.size(), 1u) << "Wait before Reboot sends nothing";
  EXPECT_EQ(host.waits, std::vector<int>({10, 20}));
  EXPECT_EQ(host.log.back(), "12:00:00    T >> (10.0.0.2) \"Wait before Reboot\"\r\n");
}

TEST_F(EngineTest, TheWaitDialogCountsDownAndPausesTheScheduler) {
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  sockets.running = false;
  int ticks = 0;
  host.duringWait = [&] {
    Tick(3);  // the ring does not move while the dialog runs
    EXPECT_TRUE(sockets.sent.empty());
    EXPECT_EQ(sockets.starts, 0);
    engine.OnWaitTimer();
    engine.ShowWaitDialog(0, 5);  // a second request only restarts the countdown
    while (!host.waitEnded && ticks < 100) {
      ASSERT_TRUE(engine.OnWaitTimer());
      ++ticks;
    }
  };
  engine.ShowWaitDialog(0, 3);
  EXPECT_EQ(host.waits, std::vector<int>({3}));
  EXPECT_EQ(host.shownSeconds, std::vector<int>({2, 4, 3, 2, 1}));
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(host.timers, (std::vector<std::pair<int, double>>{{4, 1.0}}));
  EXPECT_EQ(host.killed, std::vector<int>({4}));
  EXPECT_FALSE(engine.WaitBusy);
  EXPECT_FALSE(engine.OnWaitTimer()) << "without a dialog the tick belongs to the TFTP upload";
  Tick();
  EXPECT_EQ(sockets.starts, 1) << "a stopped command socket is started again";
  EXPECT_EQ(sockets.sent.size(), 1u);
}

TEST_F(EngineTest, UpgradeRequestsWaitForTheirReplyOrTheTimeout) {
  AddTx("Cam", "192.168.1.20");
  const uint8_t record[4] = {9, 8, 7, 6};
  engine.SetUpgradeRecord(record, sizeof record);
  engine.UpgradeAck = -1;
  engine.SendIPCommand({"192.168.1.20", 37, "1", "4", {}});
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers[0], std::make_pair(2, 10.0));
  EXPECT_EQ(sockets.sent[0].bytes.size(), 25u);
  EXPECT_EQ(sockets.sent[0].bytes[23], 6);
  EXPECT_TRUE(engine.ReplyWait);
  engine.OnReplyTimeout();
  EXPECT_EQ(engine.UpgradeAck, 1);
  EXPECT_FALSE(engine.ReplyWait);
  EXPECT_EQ(host.killed, std::vector<int>({2}));

  engine.UpgradeAck = -1;
  engine.SendIPCommand({"192.168.1.20", 39, {}, {}, {}});
  engine.OnStopCommunications();  // does not touch a request already sent
  Deliver(kUnitA, 40, {1});
  EXPECT_EQ(engine.UpgradeAck, 0);
  EXPECT_EQ(engine.UpgradeStatus, 1);
  EXPECT_FALSE(engine.ReplyWait);
  // A reply nobody waits for (after its time-out) is logged and changes neither word.
  engine.UpgradeAck = -1;
  Deliver(kUnitA, 38, {0x33});
  EXPECT_EQ(engine.UpgradeStatus, 1);
  EXPECT_EQ(engine.UpgradeAck, -1);
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Upgrade Firmware packet: Failed(33).\r\n");
  engine.SendIPCommand({"192.168.1.20", 37, "1", "4", {}});
  Deliver(kUnitA, 38, {0x33});
  EXPECT_EQ(engine.UpgradeStatus, 0x33);
  EXPECT_EQ(engine.UpgradeAck, 0);
}

TEST_F(EngineTest, EachQueuedRecordKeepsItsOwnBytes) {
  AddTx("Cam", "192.168.1.20");
  const uint8_t first[4] = {1, 1, 1, 1};
  const uint8_t second[4] = {2, 2, 2, 2};
  engine.SetUpgradeRecord(first, sizeof first);
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 37, "1", "4", {}));
  engine.SetUpgradeRecord(second, sizeof second);
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 37, "2", "4", {}));
  Tick();
  ASSERT_EQ(sockets.sent.size(), 1u);
  EXPECT_EQ(sockets.sent[0].bytes[23], 1) << "the held record, not the one stored since";
  engine.OnReplyTimeout();
  Tick();
  ASSERT_EQ(sockets.sent.size(), 2u);
  EXPECT_EQ(sockets.sent[1].bytes[23], 2);
}

// A group set takes the record's group at the unit's own Done, as the set carried it: a group the
// user typed since stays theirs, and so does one a later change on its way carries (a route back
// to the group the unit had); a Failed takes nothing, and only the unit the set went to takes it.
TEST_F(EngineTest, SetGroupIdTakesTheRecordAtTheUnitsDone) {
  struct Case {
    const char* what;
    int typedSince;  // the user's group after the send; -1 none
    bool sentSince;  // that group queued after the send
    uint8_t status;
    int group, pending;
  };
  const Case cases[] = {
      {"Done", -1, false, 0, 7, 7},
      {"Done, another group typed since", 9, false, 0, 7, 9},
      {"Failed", -1, false, 1, 3, 3},
      {"Done, the group the unit had sent since", 3, true, 0, 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.ReceiverCount = engine.TransmitterCount = 0;
    AddRx("A", "192.168.1.20");
    const int tx = AddTx("B", "192.168.1.20");
    IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(tx)];
    t.GroupID = t.PendingGroupID = 3;
    engine.SelectedTx = tx;
    host.shownTx.clear();
    engine.SendIPCommand({"192.168.001.020", 5, "7", {}, "TX"});
    EXPECT_EQ(t.GroupID, 3) << "nothing is taken at the send";
    if (c.typedSince >= 0)
      t.PendingGroupID = c.typedSince;
    if (c.sentSince)
      ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 5, QString::number(c.typedSince), {}, "TX"));
    Deliver(kUnitA, 6, {c.status});
    EXPECT_EQ(t.GroupID, c.group);
    EXPECT_EQ(t.PendingGroupID, c.pending);
    EXPECT_EQ(engine.Receivers[0].GroupID, 0);
    EXPECT_EQ(host.shownTx.empty(), c.status != 0);
  }
}

// A group change ends in the unit's answer or in a line that says why none came: in time, the
// answer of another unit and an unreachable unit, each on an engine of its own.
TEST(EngineGroupChange, EndsInTheUnitsAnswerOrAFailureLine) {
  struct Case {
    const char* what;
    bool reachable;
    std::vector<uint32_t> answers;  // delivered after the send
    const char* outcome;            // the closing line's end; null: the answer's line only
  };
  const Case cases[] = {
      {"answered", true, {kUnitA}, nullptr},
      {"silent", true, {}, "failed: no reply from the unit within 3 s.\r\n"},
      {"only another unit answers", true, {kUnitB}, "failed: no reply from the unit within 3 s.\r\n"},
      {"unreachable", false, {}, "failed: the unit could not be reached at 192.168.1.20:9001.\r\n"},
  };
  for (const Case& c : cases) {
    FakeIPHost host;
    FakeIPSockets sockets;
    CIPCommandEngine engine(&host, &sockets);
    engine.PrepareRequestHeader(kOwn);
    for (const auto& [name, ip] : {std::pair{"Screen 1", "192.168.1.20"}, std::pair{"Screen 2", "192.168.1.21"}}) {
      IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)];
      r.Name = name;
      r.IPAddress = ip;
    }
    sockets.sendSucceeds = c.reachable;
    ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 5, "2", {}, {}));
    engine.OnCommandTimer();
    for (uint32_t unit : c.answers) {
      const auto p = ReplyPacket(unit, 6, {0});
      sockets.ring.Store(p.data(), p.size(), unit, 9001, Via::Connection);
      engine.OnIPCommandData();
    }
    for (int i = 0; i < CIPCommandEngine::kSetReplyWaitTicks - 1; ++i)
      engine.OnCommandTimer();
    const QStringList early = host.log.filter("Group change");
    engine.OnCommandTimer();
    const QStringList closing = host.log.filter("Group change");
    if (!c.outcome) {
      EXPECT_TRUE(closing.isEmpty()) << c.what << ": " << closing.join("").toStdString();
      EXPECT_EQ(host.log.filter("Set GROUP_ID Done.").size(), 1) << c.what;
      continue;
    }
    const QString line = QStringLiteral("12:00:00    Group change of receiver \"Screen 1\" (192.168.1.20) to group 2 ") +
                         QLatin1String(c.outcome);
    EXPECT_EQ(closing, QStringList{line}) << c.what << ": " << host.log.join("").toStdString();
    // Only the unreachable unit is known to have failed before its wait is over.
    EXPECT_EQ(early.size(), c.reachable ? 0 : 1) << c.what;
  }
}

// Every write the properties panels send ends the same way: only the request's own answer, on
// the unit's connection, ends its wait; "Failed" is a failed set, counted and said; a unit that
// stays silent, answers another request only, or whose answer comes as a datagram (anyone can
// send one from the unit's address) gets the line of no reply.
TEST(EngineSetChange, EachWriteIsSettledOnlyByItsOwnAnswerOnTheUnitsConnection) {
  struct Case {
    int code;
    const char* v1;
    const char* target;
    const char* change;
  };
  const Case cases[] = {
      {29, "Lobby", "", "Name change of transmitter \"Camera 1\" (192.168.1.30) to \"Lobby\""},
      {9, "00:1C:91:00:00:09", "", "MAC address change of transmitter \"Camera 1\" (192.168.1.30) to 00:1C:91:00:00:09"},
      {3, "192.168.1.77", "192.168.1.1", "Address change of transmitter \"Camera 1\" (192.168.1.30) to 192.168.1.77"},
      {1, "1", "", "DHCP change of transmitter \"Camera 1\" (192.168.1.30) to on"},
      {7, "115200", "", "Baud rate change of transmitter \"Camera 1\" (192.168.1.30) to 115200"},
      {5, "7", "TX", "Group change of transmitter \"Camera 1\" (192.168.1.30) to group 7"},
  };
  struct Answer {
    const char* what;
    bool own;  // its own code, or another set's
    uint8_t status;
    Via via;
    bool settles;       // the wait ends with the answer
    const char* line;   // the closing line's end; null: none
  };
  const char* const kSilent = " failed: no reply from the unit within 3 s.\r\n";
  const Answer answers[] = {
      {"Done", true, 0, Via::Connection, true, nullptr},
      {"Failed", true, 1, Via::Connection, true, " failed: the unit answered that it did not take it.\r\n"},
      {"Done as a datagram", true, 0, Via::Datagram, false, kSilent},
      {"another set's Done", false, 0, Via::Connection, false, kSilent},
  };
  for (const Case& c : cases) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::to_string(c.code) + ": " + a.what);
      FakeIPHost host;
      FakeIPSockets sockets;
      CIPCommandEngine engine(&host, &sockets);
      engine.PrepareRequestHeader(kOwn);
      IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(engine.TransmitterCount++)];
      t.Name = "Camera 1";
      t.IPAddress = "192.168.1.30";
      ASSERT_TRUE(engine.QueueIPCommand("192.168.1.30", c.code, c.v1, {}, c.target));
      engine.OnCommandTimer();
      const uint32_t unit = (192u << 24) | (168u << 16) | (1u << 8) | 30u;
      const auto p = ReplyPacket(unit, a.own ? c.code + 1 : (c.code == 5 ? 30 : 6), {a.status});
      sockets.ring.Store(p.data(), p.size(), unit, 9001, a.via);
      engine.OnIPCommandData();
      EXPECT_EQ(engine.HasRequestsFor("192.168.1.30"), !a.settles);
      for (int i = 0; i < CIPCommandEngine::kSetReplyWaitTicks; ++i)
        engine.OnCommandTimer();
      EXPECT_FALSE(engine.HasRequestsFor("192.168.1.30"));
      const QStringList failed = host.log.filter("failed:");
      if (!a.line) {
        EXPECT_TRUE(failed.isEmpty()) << failed.join("").toStdString();
        EXPECT_EQ(engine.SetFailuresFor("192.168.1.30"), 0);
      } else {
        EXPECT_EQ(failed, QStringList{QStringLiteral("12:00:00    ") + c.change + a.line});
        EXPECT_EQ(engine.SetFailuresFor("192.168.1.30"), 1);
      }
    }
  }
}

// A name, MAC or address change is the unit's only on its own Done: until then the record's unit
// values stay, so the user's stay unsent. The panel moves the record's address when it queues
// the change (the key later requests go to); a change not taken puts it back, the typed one kept.
TEST(EngineSetChange, OnlyTheUnitsDoneTakesANameMacOrAddress) {
  struct Field {
    int code;
    const char* v1;
    const char* v2;
    const char* target;
  };
  const Field fields[] = {
      {29, "Lobby", "", ""},
      {9, "00:1C:91:00:00:09", "", ""},
      {3, "192.168.1.77", "255.255.0.0", "192.168.1.254"},
  };
  struct Outcome {
    const char* what;
    bool reachable;
    int status;  // the answer's status; -1 none
    bool taken;
  };
  const Outcome outcomes[] = {
      {"Done", true, 0, true},
      {"Failed", true, 1, false},
      {"no answer", true, -1, false},
      {"not reached", false, -1, false},
  };
  for (const Field& f : fields) {
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(std::to_string(f.code) + ": " + o.what);
      FakeIPHost host;
      FakeIPSockets sockets;
      CIPCommandEngine engine(&host, &sockets);
      engine.PrepareRequestHeader(kOwn);
      // Another unit left at the same address: its record is not the one the change is for.
      IPReceiverInfo& other = engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)];
      other.Name = other.PendingName = "Screen";
      other.MACAddress = other.PendingMACAddress = "00:1C:91:00:00:04";
      other.IPAddress = other.PendingIPAddress = other.ReportedAddress = "192.168.1.30";
      other.Netmask = other.PendingNetmask = "255.255.255.0";
      other.Gateway = other.PendingGateway = "192.168.1.1";
      const IPReceiverInfo otherBefore = other;
      IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(engine.TransmitterCount++)];
      t.Name = "Camera 1";
      t.MACAddress = "00:1C:91:00:00:01";
      t.IPAddress = t.ReportedAddress = "192.168.1.30";
      t.Netmask = "255.255.255.0";
      t.Gateway = "192.168.1.1";
      t.PendingName = f.code == 29 ? QString(f.v1) : t.Name;
      t.PendingMACAddress = f.code == 9 ? QString(f.v1) : t.MACAddress;
      t.PendingIPAddress = f.code == 3 ? QString(f.v1) : t.IPAddress;
      t.PendingNetmask = f.code == 3 ? QString(f.v2) : t.Netmask;
      t.PendingGateway = f.code == 3 ? QString(f.target) : t.Gateway;
      const IPTransmitterInfo before = t;
      sockets.sendSucceeds = o.reachable;
      ASSERT_TRUE(engine.QueueIPCommand("192.168.1.30", f.code, f.v1, f.v2, f.target));
      if (f.code == 3) {
        t.MovedFrom = t.IPAddress;
        t.IPAddress = t.ReportedAddress = f.v1;  // as the panel does when it queues it
      }
      engine.OnCommandTimer();
      const uint32_t unit = (192u << 24) | (168u << 16) | (1u << 8) | 30u;
      if (o.status >= 0) {
        const auto p = ReplyPacket(unit, f.code + 1, {static_cast<uint8_t>(o.status)});
        sockets.ring.Store(p.data(), p.size(), unit, 9001, Via::Connection);
        engine.OnIPCommandData();
      }
      for (int i = 0; i < CIPCommandEngine::kSetReplyWaitTicks; ++i)
        engine.OnCommandTimer();
      // What the user typed stays set whatever the outcome.
      EXPECT_EQ(t.PendingName, before.PendingName);
      EXPECT_EQ(t.PendingMACAddress, before.PendingMACAddress);
      EXPECT_EQ(t.PendingIPAddress, before.PendingIPAddress);
      EXPECT_EQ(t.PendingNetmask, before.PendingNetmask);
      EXPECT_EQ(t.PendingGateway, before.PendingGateway);
      const bool taken = o.taken;
      EXPECT_EQ(t.Name, taken ? before.PendingName : before.Name);
      EXPECT_EQ(t.MACAddress, taken ? before.PendingMACAddress : before.MACAddress);
      EXPECT_EQ(t.Netmask, taken ? before.PendingNetmask : before.Netmask);
      EXPECT_EQ(t.Gateway, taken ? before.PendingGateway : before.Gateway);
      EXPECT_EQ(t.IPAddress, taken ? before.PendingIPAddress : before.IPAddress);
      EXPECT_EQ(t.ReportedAddress, taken ? before.PendingIPAddress : before.ReportedAddress);
      // The switchers' entries follow a new MAC the unit took, found by the one it had.
      EXPECT_EQ(host.macsTaken,
                taken && f.code == 9 ? QStringList{"TX 0 was 00:1C:91:00:00:01"} : QStringList{});
      // And so do their names and addresses.
      EXPECT_EQ(host.namesTaken, taken && f.code != 9 ? QStringList{"TX 0"} : QStringList{});
      EXPECT_EQ(other.Name, otherBefore.Name);
      EXPECT_EQ(other.MACAddress, otherBefore.MACAddress);
      EXPECT_EQ(other.IPAddress, otherBefore.IPAddress);
      EXPECT_EQ(other.Netmask, otherBefore.Netmask);
      EXPECT_EQ(other.Gateway, otherBefore.Gateway);
    }
  }
}

// A receiver's group change the unit did not take, whichever way, has the window show its route
// again (marked as not taken); a transmitter's changes no route of its own.
TEST(EngineSetChange, AReceiversGroupNotTakenShowsItsRouteAgain) {
  struct Outcome {
    const char* what;
    bool reachable;
    int status;  // the answer's status; -1 none
    bool scan;   // a scan empties the queue first
  };
  const Outcome outcomes[] = {
      {"Failed", true, 1, false},
      {"no answer", true, -1, false},
      {"not reached", false, -1, false},
      {"not sent", true, -1, true},
  };
  for (const Outcome& o : outcomes) {
    for (const bool transmitter : {false, true}) {
      SCOPED_TRACE(std::string(o.what) + (transmitter ? ", transmitter" : ", receiver"));
      FakeIPHost host;
      FakeIPSockets sockets;
      CIPCommandEngine engine(&host, &sockets);
      engine.PrepareRequestHeader(kOwn);
      IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)];
      r.IPAddress = "192.168.1.20";
      IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(engine.TransmitterCount++)];
      t.IPAddress = "192.168.1.20";
      sockets.sendSucceeds = o.reachable;
      ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 5, "7", {}, transmitter ? "TX" : "RX"));
      if (o.scan) {
        engine.ResetRequestRing();
      } else {
        engine.OnCommandTimer();
        if (o.status >= 0) {
          const auto p = ReplyPacket(kUnitA, 6, {static_cast<uint8_t>(o.status)});
          sockets.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection);
          engine.OnIPCommandData();
        }
        for (int i = 0; i < CIPCommandEngine::kSetReplyWaitTicks; ++i)
          engine.OnCommandTimer();
      }
      ASSERT_FALSE(engine.HasRequestsFor("192.168.1.20"));
      const std::vector<std::pair<bool, std::vector<int>>> shown = {{true, {0}}};
      EXPECT_EQ(host.groupsTaken, transmitter ? decltype(shown){} : shown);
    }
  }
}

// A transmitter's address change the unit did not take: the camera is looked for where it is,
// not at the address it was asked to take, where a receiver is found since. Its name set next
// lands on its own record, not on the receiver's (receivers are looked up first).
TEST(EngineSetChange, AUnitIsNotLookedForAtAnAddressItDidNotTake) {
  struct Outcome {
    const char* what;
    bool reachable;
    int status;  // the answer's status; -1 none
  };
  const Outcome outcomes[] = {
      {"Failed", true, 1},
      {"no answer", true, -1},
      {"not reached", false, -1},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.what);
    FakeIPHost host;
    FakeIPSockets sockets;
    CIPCommandEngine engine(&host, &sockets);
    engine.PrepareRequestHeader(kOwn);
    IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(engine.TransmitterCount++)];
    t.Name = t.PendingName = "Camera 1";
    t.IPAddress = t.ReportedAddress = "192.168.1.30";
    t.PendingIPAddress = "192.168.1.40";
    const uint32_t camera = Address(192, 168, 1, 30);
    const auto answer = [&](int code, int status) {
      const auto p = ReplyPacket(camera, code, {static_cast<uint8_t>(status)});
      sockets.ring.Store(p.data(), p.size(), camera, 9001, Via::Connection);
      engine.OnIPCommandData();
    };
    const auto sendAll = [&] {
      for (int i = 0; i < 20 && engine.QueuedCount() > 0; ++i)
        engine.OnCommandTimer();
    };
    sockets.sendSucceeds = o.reachable;
    ASSERT_TRUE(engine.QueueIPCommand("192.168.1.30", 3, "192.168.1.40", "255.255.255.0", "192.168.1.1"));
    t.MovedFrom = t.IPAddress;
    t.IPAddress = t.ReportedAddress = "192.168.1.40";  // as the panel does when it queues it
    sendAll();
    if (o.status >= 0)
      answer(4, o.status);
    for (int i = 0; i < CIPCommandEngine::kSetReplyWaitTicks; ++i)
      engine.OnCommandTimer();
    ASSERT_EQ(t.IPAddress, "192.168.1.30");
    IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)];
    r.Name = r.PendingName = "Screen 1";
    r.IPAddress = r.ReportedAddress = r.PendingIPAddress = "192.168.1.40";

    sockets.sendSucceeds = true;
    t.PendingName = "Lobby";
    ASSERT_TRUE(engine.QueueIPCommand("192.168.1.30", 29, "Lobby", {}, {}));
    sendAll();
    answer(30, 0);
    EXPECT_EQ(t.Name, "Lobby");
    EXPECT_EQ(r.Name, "Screen 1");
    EXPECT_EQ(r.PendingName, "Screen 1");
  }
}

// A transmitter driven tick by tick, that answers each request to it as its case's plan says
// (in the order the requests reach it): an answer's answers carry only their code, so a late or
// repeated one must settle no other request. The record's group is never one the unit did not
// have, each group change's lines tell how it ended, and what was in doubt is read back.
TEST(EngineSetChange, EachAnswerSettlesOnlyItsOwnRequestHoweverLateOrOften) {
  struct Plan {
    int delay;        // ticks after the request's tick; -1: never answered
    uint8_t status;   // a set: 0 Done (the unit takes it), 1 Failed
    bool twice = false;
  };
  struct Typed {
    int tick;
    int code;  // 5 group, 29 name
    const char* value;
  };
  struct Case {
    const char* what;
    std::vector<Typed> typed;
    std::vector<Plan> plans;  // per request reaching the unit; then kDefault
    Plan kDefault;
    std::vector<const char*> lines;  // the set lines' ends, in order ("5 ..." is "to group 5 ...")
    int group, pending;
    const char* name;
  };
  const char* const kNoReply = " failed: no reply from the unit within 3 s.";
  const char* const kLate = " answered late: done.";
  const Case cases[] = {
      {"answered at once", {{0, 5, "5"}}, {}, {1, 0}, {}, 5, 5, "Camera"},
      {"late once", {{0, 5, "5"}}, {}, {10, 0}, {"5", kNoReply, "5", kLate}, 5, 5, "Camera"},
      {"late twice in a row",
       {{0, 5, "5"}, {2, 5, "6"}},
       {},
       {10, 0},
       {"5", kNoReply, "5", kLate, "6", kNoReply, "6", kLate},
       6, 6, "Camera"},
      {"answered twice", {{0, 5, "5"}, {3, 5, "6"}}, {{1, 0, true}, {1, 1}}, {1, 0},
       {"6", " failed: the unit answered that it did not take it."}, 5, 6, "Camera"},
      {"out of order", {{0, 5, "5"}, {0, 29, "Lobby"}}, {{4, 0}, {1, 0}}, {1, 0}, {}, 5, 5, "Lobby"},
      {"Failed after a late Done",
       {{0, 5, "5"}, {2, 5, "6"}},
       {{10, 0}, {1, 0}, {1, 1}},
       {1, 0},
       {"5", kNoReply, "5", kLate, "6", " failed: the unit answered that it did not take it."},
       5, 6, "Camera"},
      {"every answer just past its wait",
       {{0, 5, "5"}, {1, 5, "6"}, {2, 29, "Lobby"}, {3, 5, "7"}},
       {},
       {10, 0},
       {"5", kNoReply, "5", kLate, "6", kNoReply, "6", kLate, "Lobby", kNoReply, "Lobby", kLate, "7", kNoReply,
        "7", kLate},
       7, 7, "Lobby"},
      {"never answered, not taken: read back",
       {{0, 5, "5"}}, {{-1, 1}}, {1, 0},
       {"5", kNoReply, "5", " read back: the unit has group 3."}, 3, 5, "Camera"},
      {"never answered, taken: read back",
       {{0, 5, "5"}}, {{-1, 0}}, {1, 0},
       {"5", kNoReply, "5", " read back: the unit has it."}, 5, 5, "Camera"},
      {"never answered, nor its read-back",
       {{0, 5, "5"}, {1, 5, "6"}}, {{-1, 1}, {-1, 0}}, {1, 0},
       {"5", kNoReply, "5", " in doubt: no answer to its read-back came."}, 6, 6, "Camera"},
  };
  const uint32_t unitAt = Address(192, 168, 1, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeIPHost host;
    FakeIPSockets sockets;
    CIPCommandEngine engine(&host, &sockets);
    engine.PrepareRequestHeader(kOwn);
    IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(engine.TransmitterCount++)];
    t.Name = t.PendingName = "Camera";
    t.IPAddress = "192.168.1.20";
    t.GroupID = t.PendingGroupID = 3;
    int unitGroup = 3;
    QString unitName = "Camera", nameAsked;
    std::set<int> groupsTheUnitHad{3};
    struct Due {
      int tick;
      int code;
      std::vector<uint8_t> payload;
    };
    std::vector<Due> due;
    size_t seen = 0, planned = 0;
    std::map<int, int> unanswered;  // sets of a code sent whose planned answer has not come yet
    for (int tick = 0; tick < 120; ++tick) {
      for (const Typed& typed : c.typed)
        if (typed.tick == tick) {
          if (typed.code == 5)
            t.PendingGroupID = QString(typed.value).toInt();
          else
            t.PendingName = nameAsked = typed.value;
          ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", typed.code, typed.value, {}, typed.code == 5 ? "TX" : ""));
        }
      engine.OnCommandTimer();
      for (; seen < sockets.sent.size(); ++seen) {
        const auto& sent = sockets.sent[seen];
        const int code = sent.code();
        const Plan plan = planned < c.plans.size() ? c.plans[planned] : c.kDefault;
        ++planned;
        std::vector<uint8_t> answer;
        if (code == 5 || code == 29) {
          EXPECT_EQ(unanswered[code], 0) << "a set of code " << code << " left while one's answer was owed";
          if (plan.status == 0 && code == 5)
            unitGroup = (sent.bytes[20] << 8) | sent.bytes[21];
          else if (plan.status == 0)
            unitName = nameAsked;
          groupsTheUnitHad.insert(unitGroup);
          answer = {plan.status};
        } else if (code == 19) {
          answer = {0, static_cast<uint8_t>(unitGroup >> 8), static_cast<uint8_t>(unitGroup)};
        } else if (code == 31) {
          answer.assign(32, 0);
          const QByteArray n = unitName.toLatin1();
          std::copy(n.begin(), n.end(), answer.begin());
        } else {
          continue;
        }
        if (plan.delay < 0)
          continue;
        if (code == 5 || code == 29)
          ++unanswered[code];
        for (int copy = 0; copy < (plan.twice ? 2 : 1); ++copy)
          due.push_back({tick + plan.delay + copy, code + 1, answer});
      }
      for (auto it = due.begin(); it != due.end();) {
        if (it->tick > tick) {
          ++it;
          continue;
        }
        if (it->code == 6 || it->code == 30)
          unanswered[it->code - 1] = std::max(0, unanswered[it->code - 1] - 1);
        const auto p = ReplyPacket(unitAt, it->code, it->payload);
        sockets.ring.Store(p.data(), p.size(), unitAt, 9001, Via::Connection);
        engine.OnIPCommandData();
        it = due.erase(it);
        EXPECT_TRUE(groupsTheUnitHad.count(t.GroupID)) << "group " << t.GroupID << " at tick " << tick;
      }
    }
    EXPECT_EQ(t.GroupID, c.group);
    EXPECT_EQ(t.GroupID, unitGroup);
    EXPECT_EQ(t.PendingGroupID, c.pending);
    EXPECT_EQ(t.Name, c.name);
    EXPECT_EQ(t.Name, unitName);
    QStringList lines;
    for (const QString& line : host.log)
      if (line.contains(" change of "))
        lines << line;
    QStringList expected;
    for (size_t i = 0; i + 1 < c.lines.size(); i += 2) {
      const QString v = c.lines[i];
      const QString change = v == "Lobby" ? QStringLiteral("Name change of transmitter \"%1\" (192.168.1.20) to \"Lobby\"")
                                          : QStringLiteral("Group change of transmitter \"%1\" (192.168.1.20) to group ") + v;
      expected << QStringLiteral("12:00:00    ") + change + QLatin1String(c.lines[i + 1]) + QStringLiteral("\r\n");
    }
    // The name in a line is the record's when the line is written.
    for (QString& line : lines)
      line.replace("\"Lobby\" (", "\"%1\" (").replace("\"Camera\" (", "\"%1\" (");
    EXPECT_EQ(lines.join(""), expected.join("")) << host.log.join("").toStdString();
  }
}

// A datagram from a unit's address changes no record, even one the unit's own connection
// answered a moment before, and its line says that it was not taken.
TEST_F(EngineTest, ADatagramNeverWritesOverWhatTheUnitsConnectionAnswered) {
  host.everyLine = true;
  const int rx = AddRx("Screen 1", "192.168.1.20");
  const int tx = AddTx("Camera 1", "192.168.1.21");
  const auto deliver = [&](uint32_t unit, int code, const std::vector<uint8_t>& payload, Via via) {
    const auto p = ReplyPacket(unit, code, payload);
    sockets.ring.Store(p.data(), p.size(), unit, 9001, via);
    engine.OnIPCommandData();
  };
  deliver(kUnitA, 20, {0, 0, 7}, Via::Connection);
  const size_t groupsTaken = host.groupsTaken.size();
  deliver(kUnitA, 20, {0, 0, 66}, Via::Datagram);
  deliver(kUnitA, 32, {'F', 'a', 'k', 'e', 0}, Via::Datagram);
  deliver(kUnitA, 22, {0, 1}, Via::Datagram);
  deliver(kUnitB, 20, {0, 0, 66}, Via::Datagram);
  deliver(kUnitB, 28, {0, 1, 2, 3, 4, 5, 6}, Via::Datagram);
  deliver(kUnitB, 6, {0}, Via::Datagram);  // a set's Done: TakeReportedGroups is not asked
  const IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(rx)];
  const IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(tx)];
  EXPECT_EQ(r.GroupID, 7);
  EXPECT_EQ(r.PendingGroupID, 7);
  EXPECT_EQ(r.Name, "Screen 1");
  EXPECT_EQ(r.DHCPMode, 0);
  EXPECT_EQ(t.GroupID, 0);
  EXPECT_FALSE(t.GroupRead);
  EXPECT_TRUE(t.MACAddress.isEmpty());
  EXPECT_EQ(host.groupsTaken.size(), groupsTaken);
  EXPECT_EQ(host.log.filter("Not taken: a datagram").size(), 6) << host.log.join("").toStdString();
}

// Group changes dropped from the queue before they are sent say so, each with its reason.
TEST_F(EngineTest, QueuedGroupChangesThatAreDroppedSaySo) {
  AddTx("Camera 1", "192.168.1.20");
  AddRx("Screen 1", "192.168.1.21");
  const QString tx = "12:00:00    Group change of transmitter \"Camera 1\" (192.168.1.20) to group 3 not sent: ";
  const QString rx = "12:00:00    Group change of receiver \"Screen 1\" (192.168.1.21) to group 4 not sent: ";
  const std::pair<std::function<void()>, QStringList> drops[] = {
      {[&] { engine.OnStopCommunications(); },
       {tx + "communications were stopped.\r\n", rx + "communications were stopped.\r\n",
        "12:00:00    Communications stopped: 3 queued request(s) dropped.\r\n"}},
      {[&] { engine.ResetRequestRing(); },
       {tx + "a network scan emptied the request queue.\r\n",
        rx + "a network scan emptied the request queue.\r\n"}},
      {[&] { engine.CancelQueuedCommands("192.168.1.20"); },
       {tx + "the unit stopped answering and its queued requests were cancelled.\r\n"}},
  };
  for (const auto& [drop, expected] : drops) {
    host.log.clear();
    engine.ResetRequestRing();
    ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 13, {}, {}, "TX"));
    ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", 5, "3", {}, "TX"));
    ASSERT_TRUE(engine.QueueIPCommand("192.168.1.21", 5, "4", {}, {}));
    host.log.clear();
    drop();
    EXPECT_EQ(host.log, expected);
  }
}

TEST_F(EngineTest, ValueRepliesFillTheRecords) {
  struct Case {
    bool receiver;
    int code;
    std::vector<uint8_t> payload;
    int bit;
    std::function<bool(const CIPCommandEngine&)> check;
  };
  const std::vector<Case> cases = {
      {true, 14, {0, 1}, 0x0020, [](auto& e) { return e.Receivers[0].LANStatus == 1; }},
      {true, 16, {0, 1}, 0x0080, [](auto& e) { return e.Receivers[0].HDCPStatus == 1; }},
      {true, 18, {0, 1}, 0x0040, [](auto& e) { return e.Receivers[0].VideoLock == 1; }},
      {true, 20, {0, 1, 4}, 0x0002,
       [](auto& e) { return e.Receivers[0].GroupID == 260 && e.Receivers[0].PendingGroupID == 260 && e.Receivers[0].IdentityReads == 1; }},
      {true, 22, {0, 1}, 0x0008, [](auto& e) { return e.Receivers[0].DHCPMode == 1 && e.Receivers[0].PendingDHCPMode == 1; }},
      {true, 24, {0, 0, 0, 0x25, 0x80}, 0x0100, [](auto& e) { return e.Receivers[0].UARTBaudrate == 9600; }},
      {true, 28, {0, 0, 0x1C, 0x91, 1, 2, 0xFE}, 0x0001,
       [](auto& e) { return e.Receivers[0].MACAddress == "00:1C:91:01:02:FE" && e.Receivers[0].PendingMACAddress == "00:1C:91:01:02:FE" && e.Receivers[0].IdentityReads == 2; }},
      {true, 32, {'H', 'a', 'l', 'l', 0}, 0x1000, [](auto& e) { return e.Receivers[0].Name == "Hall" && e.Receivers[0].PendingName == "Hall"; }},
      {true, 262, {0, 0}, 0x0200, [](auto& e) { return e.Receivers[0].ScreenMode == 0; }},
      {true, 264, {192, 168, 1, 99}, 0x0400, [](auto& e) { return e.Receivers[0].TxDeviceAddress == "192.168.1.99"; }},
      {true, 268, {0, 2}, 0x0800, [](auto& e) { return e.Receivers[0].InfoDisplayMode == 2; }},
      {true, 270, {'1', '.', '2', 0}, 0x0010, [](auto& e) { return e.Receivers[0].FirmwareVersion == "1.2"; }},
      {false, 268, {0, 3}, 0x0400, [](auto& e) { return e.Transmitters[0].VideoOutputMode == 3; }},
      {false, 270, {0, 1, 2}, 0x0800, [](auto& e) { return e.Transmitters[0].DownScaleFullHD == 1 && e.Transmitters[0].DownScaleHD == 2; }},
      {false, 266, {0, 2, 0x0B, 0xB8}, 0x0200, [](auto& e) { return e.Transmitters[0].SDBitrate == 3000; }},
      {false, 272, {}, 0x0010, [](auto& e) { return e.Transmitters[0].FirmwareVersion == "F9" && e.Transmitters[0].EncoderVersion == "E3"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FakeIPHost h;
    FakeIPSockets s;
    CIPCommandEngine e(&h, &s);
    if (c.receiver) {
      e.Receivers[0].IPAddress = "192.168.1.20";
      e.Receivers[0].IdentityReads = 3;
      e.ReceiverCount = 1;
      e.SelectedRx = 0;
      e.RxReadMask = 0x1FFF;
    } else {
      e.Transmitters[0].IPAddress = "192.168.1.20";
      e.TransmitterCount = 1;
      e.SelectedTx = 0;
      e.TxReadMask = 0x1FFF;
    }
    std::vector<uint8_t> payload = c.payload;
    if (c.code == 272) {
      payload.assign(32, 0);
      payload[0] = 'F';
      payload[1] = '9';
      payload.insert(payload.end(), {'E', '3', 0});
    }
    const auto p = ReplyPacket(kUnitA, c.code, payload);
    s.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection);
    e.OnIPCommandData();
    EXPECT_TRUE(c.check(e));
    EXPECT_EQ((c.receiver ? e.RxReadMask : e.TxReadMask) & c.bit, 0);
    EXPECT_EQ((c.receiver ? h.shownRx : h.shownTx).size(), 1u);
    ASSERT_EQ(h.log.size(), 1);
    EXPECT_TRUE(h.log[0].startsWith("12:00:00    R << (192.168.1.20) ")) << h.log[0].toStdString();
  }
}

TEST_F(EngineTest, AnAddressReplyMovesTheRecordOnlyWhereItWasAsked) {
  AddRx("A", "192.168.1.20");
  AddRx("B", "192.168.001.020");
  AddTx("C", "192.168.1.20");
  const std::vector<uint8_t> reportsThirty = {0, 192, 168, 1, 30, 255, 255, 255, 0, 192, 168, 1, 1};
  Deliver(kUnitA, 26, reportsThirty);
  EXPECT_EQ(engine.Receivers[0].IPAddress, "192.168.1.20") << "nobody asked the unit to move";
  EXPECT_EQ(engine.Receivers[0].ReportedAddress, "192.168.1.30");
  EXPECT_EQ(engine.Receivers[0].Netmask, "255.255.255.0");
  EXPECT_TRUE(host.log.back().endsWith("Address not taken: this program did not ask for it.\r\n"));
  engine.SendIPCommand({"192.168.1.20", iptv::kSetIpAddress, "192.168.1.31", "255.255.255.0", "192.168.1.1"});
  Deliver(kUnitA, 26, reportsThirty);
  EXPECT_EQ(engine.Receivers[0].IPAddress, "192.168.1.20") << "asked for .31, not .30";

  engine.SendIPCommand({"192.168.1.20", iptv::kSetIpAddress, "192.168.1.30", "255.255.255.0", "192.168.1.1"});
  Deliver(kUnitA, 26, reportsThirty);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(engine.Receivers[static_cast<size_t>(i)].IPAddress, "192.168.1.30");
    EXPECT_EQ(engine.Receivers[static_cast<size_t>(i)].Netmask, "255.255.255.0");
    EXPECT_EQ(engine.Receivers[static_cast<size_t>(i)].PendingGateway, "192.168.1.1");
  }
  EXPECT_EQ(engine.Transmitters[0].IPAddress, "192.168.1.20") << "left alone";
  Deliver(kUnitA, 22, {0, 1});
  EXPECT_EQ(engine.Transmitters[0].DHCPMode, 1) << "now only the transmitter answers to .20";
  EXPECT_EQ(engine.Receivers[0].DHCPMode, 0);
}

TEST_F(EngineTest, BitrateRepliesOfGroups0And1NeitherClearNorRefresh) {
  const int tx = AddTx("C", "192.168.1.20");
  engine.SelectedTx = tx;
  engine.TxReadMask = 0x0200;
  Deliver(kUnitA, 266, {0, 0, 0x3A, 0x98});
  Deliver(kUnitA, 266, {0, 1, 0x2E, 0xE0});
  EXPECT_EQ(engine.Transmitters[0].FullHDBitrate, 15000);
  EXPECT_EQ(engine.Transmitters[0].HDBitrate, 12000);
  EXPECT_EQ(engine.TxReadMask, 0x0200);
  EXPECT_TRUE(host.shownTx.empty());
}

TEST_F(EngineTest, FailuresForgeriesAndShortPayloadsChangeNothing) {
  AddRx("A", "192.168.1.20");
  Deliver(kUnitA, 22, {1, 1});
  EXPECT_EQ(engine.Receivers[0].DHCPMode, 0);
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Get DHCP Mode Failed.\r\n");
  const int lines = static_cast<int>(host.log.size());
  Deliver(kUnitA, 32, {'E', 'v', 'i', 'l', 0}, kUnitB);  // names .20, sent by .21
  EXPECT_EQ(engine.Receivers[0].Name, "A");
  ASSERT_EQ(host.log.size(), lines + 1);
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.21) Ignored: the packet names 192.168.1.20.\r\n");
  Deliver(kUnitA, 32, {'E', 'v', 'i', 'l', 0}, kUnitB);
  Deliver(kUnitA, 32, {'E', 'v', 'i', 'l', 0}, kUnitB);
  EXPECT_EQ(host.log.size(), lines + 1) << "one line per sender at most every 30 s";
  host.nowMs += 30000;
  Deliver(kUnitA, 32, {'E', 'v', 'i', 'l', 0}, kUnitB);
  ASSERT_EQ(host.log.size(), lines + 3);
  EXPECT_EQ(host.log[lines + 1], "12:00:00    R << (192.168.1.21) Ignored: 2 more lines not written.\r\n");
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.21) Ignored: the packet names 192.168.1.20.\r\n");
  EXPECT_EQ(engine.Receivers[0].Name, "A");
  Deliver(kUnitA, 26, {0, 10, 0, 0, 1});  // too short for an address reply
  EXPECT_EQ(engine.Receivers[0].IPAddress, "192.168.1.20");
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Protocol Error.\r\n");
  Deliver(kUnitA, 32, {});  // an empty name is still a name
  EXPECT_EQ(engine.Receivers[0].Name, "");
  Deliver(kUnitA, 0xFFFE, {});  // an error reply has no payload at all
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) UNSUPPORT Error.\r\n");
  Deliver(kUnitA, 0x0777, {});
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Unknown Command: 0777\r\n");
  Deliver(kUnitB, 22, {0, 1});  // nobody registered there
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.21) DHCP Mode:1\r\n");
}

TEST_F(EngineTest, MacReplyChecksAPendingBinding) {
  AddRx("A", "192.168.1.20");
  AddRx("B", "192.168.1.20");
  engine.Receivers[0].BindingState = 3;
  engine.Receivers[0].MACAddress = "00:1C:91:00:00:01";
  engine.Receivers[1].BindingState = 3;
  engine.Receivers[1].MACAddress = "00:1c:91:00:00:01";
  Deliver(kUnitA, 28, {0, 0, 0x1C, 0x91, 0, 0, 1});
  EXPECT_EQ(engine.Receivers[0].BindingState, 1);
  EXPECT_EQ(engine.Receivers[1].BindingState, 2) << "compared as text";
  Deliver(kUnitA, 28, {0, 0, 0x1C, 0x91, 0, 0, 2});
  EXPECT_EQ(engine.Receivers[0].BindingState, 1) << "only state 3 is checked";
}

TEST_F(EngineTest, ScanRepliesRegisterNewUnitsOnce) {
  auto scanReply = [](const char* name, uint8_t last, uint8_t kind) {
    std::vector<uint8_t> p(32, 0);
    std::memcpy(p.data(), name, std::strlen(name));
    p.insert(p.end(), {192, 168, 1, last, 0x23, 0x29, 0, 5, kind});
    return p;
  };
  engine.ScanRunning = true;
  Deliver(kUnitA, 0xFF, scanReply("Lobby", 20, 0));
  ASSERT_EQ(engine.ReceiverCount, 1);
  EXPECT_EQ(engine.Receivers[0].Name, "Lobby");
  EXPECT_EQ(engine.Receivers[0].IPAddress, "192.168.1.20");
  EXPECT_EQ(engine.Receivers[0].IdentityReads, 3);
  EXPECT_EQ(engine.Receivers[0].MissCount, -2);
  EXPECT_EQ(QueuedCodes(), std::vector<int>({27, 19}));
  EXPECT_EQ(host.switcherRefreshes, 1);
  EXPECT_EQ(host.treeRefreshes, 1);
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Scan Return >> RX Device Name:Lobby\r\n"
                             "            IP Address:192.168.1.20    Port:9001    Group ID:5\r\n");

  Deliver(kUnitA, 0xFF, scanReply("Lobby", 20, 0));
  EXPECT_EQ(engine.ReceiverCount, 1);
  engine.ScanStarted = true;
  Deliver(kUnitA, 0xFF, scanReply("Renamed", 20, 0));
  EXPECT_EQ(engine.ReceiverCount, 2) << "the same unit under a new name";
  EXPECT_EQ(host.switcherRefreshes, 1);

  // A reply that names another unit's address in its payload registers where it came from.
  Deliver(kUnitB, 0xFF, scanReply("Spoof", 99, 0));
  ASSERT_EQ(engine.ReceiverCount, 3);
  EXPECT_EQ(engine.Receivers[2].IPAddress, "192.168.1.21");
  EXPECT_TRUE(host.log.back().endsWith("Registered under the address it answered from.\r\n"));
  EXPECT_EQ(engine.QueuedAt(engine.QueuedCount() - 1).Address, "192.168.1.21");

  engine.TransmitterCount = CIPCommandEngine::kTableSize;
  Deliver(kUnitB, 0xFF, scanReply("Cam", 21, 1));
  EXPECT_EQ(engine.TransmitterCount, CIPCommandEngine::kTableSize);
  ASSERT_GE(host.log.size(), 2);
  EXPECT_TRUE(host.log[host.log.size() - 2].endsWith("\r\nError: TX Devices number reach maximum.\r\n"));
  EXPECT_EQ(host.log.back(),
            "12:00:00    Not registered: transmitter \"Cam\" at 192.168.1.21: the transmitter table is full.\r\n");
}

// Scan replies are taken only while a scan runs: unasked ones register nothing, queue nothing,
// rebuild nothing, and are logged once per sender and interval.
TEST_F(EngineTest, ScanRepliesOutsideAScanChangeNothing) {
  std::vector<uint8_t> payload(32, 0);
  std::memcpy(payload.data(), "Phantom", 7);
  payload.insert(payload.end(), {192, 168, 1, 20, 0x23, 0x29, 0, 5, 0});
  ASSERT_FALSE(engine.ScanRunning) << "no scan runs until the owner says so";
  for (int i = 0; i < 50; ++i)
    Deliver(kUnitA, 0xFF, payload);
  EXPECT_EQ(engine.ReceiverCount, 0);
  EXPECT_EQ(engine.TransmitterCount, 0);
  EXPECT_EQ(engine.QueuedCount(), 0);
  EXPECT_EQ(host.treeRefreshes, 0);
  EXPECT_EQ(host.switcherRefreshes, 0);
  ASSERT_EQ(host.log.size(), 1);
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Ignored: a scan reply while no scan runs.\r\n");
  host.nowMs += 30000;
  Deliver(kUnitA, 0xFF, payload);
  ASSERT_EQ(host.log.size(), 3);
  EXPECT_EQ(host.log[1], "12:00:00    R << (192.168.1.20) Ignored: 49 more lines not written.\r\n");
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Ignored: a scan reply while no scan runs.\r\n");
  // While a scan runs the same reply registers its unit.
  engine.ScanRunning = true;
  Deliver(kUnitA, 0xFF, payload);
  EXPECT_EQ(engine.ReceiverCount, 1);
  engine.ScanRunning = false;
  payload[0] = 'Q';
  Deliver(kUnitA, 0xFF, payload);
  EXPECT_EQ(engine.ReceiverCount, 1) << "the scan is over";
}

// A unit's texts reach the records, the log and the panels with their control characters
// replaced: a name cannot write a log line of its own.
TEST_F(EngineTest, UnitTextsCarryNoControlCharacters) {
  std::vector<uint8_t> scan(32, 0);
  std::memcpy(scan.data(), "Lo\r\nbby\x85", 8);
  scan.insert(scan.end(), {192, 168, 1, 20, 0x23, 0x29, 0, 5, 0});
  engine.ScanRunning = true;
  Deliver(kUnitA, 0xFF, scan);
  ASSERT_EQ(engine.ReceiverCount, 1);
  EXPECT_EQ(engine.Receivers[0].Name, "Lo??bby?");
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Scan Return >> RX Device Name:Lo??bby?\r\n"
                             "            IP Address:192.168.1.20    Port:9001    Group ID:5\r\n");
  const std::string name = "Hall\n12:00:00    R << (10.0.0.9) Forged\t";
  Deliver(kUnitA, 32, std::vector<uint8_t>(name.begin(), name.end()));
  EXPECT_EQ(engine.Receivers[0].Name, "Hall?12:00:00    R << (10.0.0.9) Forged?");
  EXPECT_EQ(host.log.back().count('\n'), 1) << host.log.back().toStdString();
}

TEST_F(EngineTest, StopCommunicationsAndSocketErrors) {
  AddTx("C", "192.168.1.20");
  engine.Transmitters[0].IdentityReads = 3;
  engine.TxReadMask = 5;
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.OnStopCommunications();
  EXPECT_EQ(engine.QueuedCount(), 0);
  // With nothing queued the press still says what it did.
  host.log.clear();
  engine.OnStopCommunications();
  EXPECT_EQ(host.log, QStringList{"12:00:00    Communications stopped: no request was queued.\r\n"});
  EXPECT_EQ(engine.TxReadMask, 0);
  EXPECT_EQ(engine.Transmitters[0].IdentityReads, 0);
  engine.OnIPCommandError();
  EXPECT_EQ(sockets.closes, 1);
  engine.OnIPCommandError();
  EXPECT_EQ(sockets.closes, 1) << "already closed";
}

// A group counts as the unit's only once the unit told it: a read, or a change it confirmed.
// Reads that stop without an answer (Stop Communications, a unit declared lost) leave it
// unknown, and only a told group reaches the switchers.
TEST_F(EngineTest, AGroupIsKnownOnlyOnceTheUnitToldIt) {
  using Taken = std::vector<std::pair<bool, std::vector<int>>>;
  struct Case {
    const char* what;
    bool receiver;
    std::function<void()> act;
    bool known;
    Taken taken;
  };
  const Case cases[] = {
      {"Stop Communications", true, [this] { engine.OnStopCommunications(); }, false, {}},
      {"declared lost", false,
       [this] {
         engine.Transmitters[0].MissCount = 25;
         Tick(26);
       },
       false, {}},
      {"group read", true, [this] { Deliver(kUnitA, 20, {0, 0, 2}); }, true, {{true, {0}}}},
      {"change confirmed", false, [this] { Deliver(kUnitA, 6, {0}); }, true, {{false, {0}}}},
      {"change refused", true, [this] { Deliver(kUnitA, 6, {1}); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.TransmitterCount = engine.ReceiverCount = 0;
    host.groupsTaken.clear();
    const int i = c.receiver ? AddRx("A", "192.168.1.20") : AddTx("A", "192.168.1.20");
    auto known = [&] { return c.receiver ? engine.Receivers[i].GroupRead : engine.Transmitters[i].GroupRead; };
    (c.receiver ? engine.Receivers[i].IdentityReads : engine.Transmitters[i].IdentityReads) = 3;
    (c.receiver ? engine.Receivers[i].GroupRead : engine.Transmitters[i].GroupRead) = false;
    c.act();
    EXPECT_EQ(known(), c.known);
    EXPECT_EQ(host.groupsTaken, c.taken);
  }
}

TEST_F(EngineTest, RecordLookups) {
  AddTx("T", "10.0.0.2");
  AddRx("R", "10.0.0.3");
  engine.Transmitters[0].MACAddress = "00:1C:91:00:00:AA";
  engine.Receivers[0].MACAddress = "00:1C:91:00:00:BB";
  EXPECT_TRUE(engine.IsMACAddressUsed(&engine.Receivers[0], "00:1C:91:00:00:AA"));
  EXPECT_FALSE(engine.IsMACAddressUsed(&engine.Transmitters[0], "00:1C:91:00:00:AA")) << "not itself";
  EXPECT_FALSE(engine.IsMACAddressUsed(nullptr, "00:1c:91:00:00:aa")) << "case counts";
  CSDevice encoder, decoder, other;
  host.encoders = {&other, &encoder};
  host.decoders = {&decoder};
  EXPECT_EQ(engine.FindTransmitterIndex(&encoder), 1);
  EXPECT_EQ(engine.FindReceiverIndex(&decoder), 0);
  EXPECT_EQ(engine.FindTransmitterIndex(&decoder), -1);
  CSDevice nowhere;
  EXPECT_EQ(engine.FindReceiverIndex(&nowhere), -1);
}

TEST_F(EngineTest, RepliesTheRingHadNoRoomForAreCountedInTheLog) {
  AddRx("A", "192.168.1.20");
  host.everyLine = true;  // the lines show the order of the drain
  const auto p = ReplyPacket(kUnitA, 22, {0, 1});
  for (int i = 0; i < kSlotCount + 2; ++i)
    sockets.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection);
  engine.OnIPCommandData();
  sockets.RunPosted(engine);
  ASSERT_EQ(host.log.size(), kSlotCount);
  EXPECT_EQ(host.log[0], "12:00:00    R << 3 replies lost: the receive ring was full.\r\n");
  engine.OnIPCommandData();
  EXPECT_EQ(host.log.size(), kSlotCount) << "said once";

  // Under a flood the count is told at most once per interval, and what was held back is
  // told once the interval is over, by a scheduler tick if no reply comes.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kSlotCount + 1; ++i)
      sockets.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection);
    engine.OnIPCommandData();
    sockets.RunPosted(engine);
  }
  EXPECT_EQ(host.log.filter("replies lost").size(), 1);
  Tick(CIPCommandEngine::kDropLogTicks);
  ASSERT_EQ(host.log.filter("replies lost").size(), 2);
  EXPECT_TRUE(host.log.filter("replies lost").back().contains(" << 6 replies lost")) << "two per round";
}

// A pass parses for its budget (after a first few replies), leaves the rest in order for the
// 6303 it posts to itself, and takes from the ring only what the reply slots have room for:
// nothing is lost, and a flood costs one queued message at a time.
TEST_F(EngineTest, APassStopsAtItsBudgetAndPostsItselfForTheRest) {
  AddRx("A", "192.168.1.20");
  host.everyLine = true;  // the lines show the order of the drain
  engine.SetDrainBudget(std::chrono::nanoseconds(0));
  const int kReplies = 200;
  for (int i = 0; i < kReplies; ++i) {
    const auto p = ReplyPacket(kUnitA, 20, {0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
    ASSERT_TRUE(sockets.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection));
  }
  engine.OnIPCommandData();
  EXPECT_EQ(host.log.size(), CIPCommandEngine::kSpentDrainMinimum) << "a budget of nothing has come at the start";
  EXPECT_EQ(sockets.posted, 1);
  EXPECT_TRUE(sockets.ring.IsEmpty()) << "the slots had room for all";
  // A worker that stores meanwhile finds the message on its way and posts nothing.
  EXPECT_FALSE(sockets.ring.ShouldPost());
  sockets.RunPosted(engine);
  ASSERT_EQ(host.log.size(), kReplies);
  for (int i = 0; i < kReplies; ++i)
    ASSERT_EQ(host.log[i], QString::asprintf("12:00:00    R << (192.168.1.20) Group ID:%d\r\n", i));
  EXPECT_TRUE(engine.ReplySlots.empty());
  EXPECT_EQ(sockets.ring.Dropped(), 0u);

  // Reply slots that are still full leave the ring's messages where they are.
  engine.ReplySlots.assign(CIPCommandEngine::kReplySlotCount, ReceivedMessage{});
  const auto p = ReplyPacket(kUnitA, 20, {0, 0, 7});
  sockets.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection);
  sockets.posted = 0;
  engine.OnIPCommandData();
  EXPECT_FALSE(sockets.ring.IsEmpty());
  EXPECT_EQ(sockets.posted, 1);
  sockets.RunPosted(engine);
  EXPECT_TRUE(sockets.ring.IsEmpty());
  EXPECT_EQ(host.log.back(), "12:00:00    R << (192.168.1.20) Group ID:7\r\n");
}

// A pass stops at the deadline it is given (the window gives what is left of its turn) after
// its first few replies, and posts itself for the rest. The engine's own deadline is the plain
// budget: a turn's share spent on this thread, where no loop runs to end the turn, would
// otherwise hold every later pass to its first few replies.
TEST_F(EngineTest, APassStopsAtTheDeadlineItIsGivenAndItsOwnIsThePlainBudget) {
  AddRx("A", "192.168.1.20");
  host.everyLine = true;  // the lines show the order of the drain
  const int kReplies = 200;
  auto store = [&] {
    for (int i = 0; i < kReplies; ++i) {
      const auto p = ReplyPacket(kUnitA, 20, {0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
      ASSERT_TRUE(sockets.ring.Store(p.data(), p.size(), kUnitA, 9001, Via::Connection));
    }
  };
  // The turn's share is spent: the first few replies, then the rest in later passes, in order.
  engine.SetDrainDeadline([](std::chrono::nanoseconds) { return qxms::TurnStop::WallAfter({}); });
  store();
  engine.OnIPCommandData();
  EXPECT_EQ(host.log.size(), CIPCommandEngine::kSpentDrainMinimum);
  EXPECT_EQ(sockets.posted, 1);
  sockets.RunPosted(engine);
  ASSERT_EQ(host.log.size(), kReplies);
  for (int i = 0; i < kReplies; ++i)
    ASSERT_EQ(host.log[i], QString::asprintf("12:00:00    R << (192.168.1.20) Group ID:%d\r\n", i));

  // The engine's own deadline after a turn's share is spent and no loop has turned since.
  engine.SetDrainDeadline(PlainDrainDeadline);
  engine.SetDrainBudget(std::chrono::hours(1));
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  SteppedTurnClock clock;
  clock.SpendTurnShare();
  store();
  engine.OnIPCommandData();
  EXPECT_EQ(host.log.size(), 2 * kReplies) << "the pass stopped at a turn that never ends";
  EXPECT_EQ(sockets.posted, 0);
}

// Replies that change nothing (a sender in neither table, an unknown code, an upgrade answer
// nobody waits for) are logged once per sender per interval, then the count of those unshown;
// replies that tell the user something about a known unit are logged within a unit's share.
TEST_F(EngineTest, RepliesThatChangeNothingAreLoggedOncePerSenderPerInterval) {
  AddRx("A", "192.168.1.20");
  const uint32_t kStranger = Address(192, 168, 1, 99);
  struct Case {
    const char* what;
    uint32_t sender;
    int code;
    std::vector<uint8_t> payload;
    bool limited;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"value reply from a stranger", kStranger, 22, {0, 1}, true, "R << (192.168.1.99) DHCP Mode:1"},
      {"set reply from a stranger", kStranger, 2, {0}, true, "R << (192.168.1.99) Set DHCP Done."},
      {"too short from a stranger", kStranger, 26, {0, 1}, true, "R << (192.168.1.99) Protocol Error."},
      {"unknown code from a unit", kUnitA, 0x0777, {}, true, "R << (192.168.1.20) Unknown Command: 0777"},
      {"upgrade answer nobody waits for", kUnitA, 38, {0}, true,
       "R << (192.168.1.20) Upgrade Firmware packet: Done."},
      {"a unit's value", kUnitA, 22, {0, 1}, false, "R << (192.168.1.20) DHCP Mode:1"},
      {"a unit's failure", kUnitA, 22, {1}, false, "R << (192.168.1.20) Get DHCP Mode Failed."},
      {"a unit's set reply", kUnitA, 2, {0}, false, "R << (192.168.1.20) Set DHCP Done."},
      {"a unit's error reply", kUnitA, 0xFFFE, {}, false, "R << (192.168.1.20) UNSUPPORT Error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeIPHost h;
    FakeIPSockets s;
    CIPCommandEngine e(&h, &s);
    e.PrepareRequestHeader(kOwn);
    e.Receivers[0].IPAddress = "192.168.1.20";
    e.ReceiverCount = 1;
    auto deliver = [&](int times) {
      for (int i = 0; i < times; ++i) {
        const auto p = ReplyPacket(c.sender, c.code, c.payload);
        s.ring.Store(p.data(), p.size(), c.sender, 9001, Via::Connection);
        e.OnIPCommandData();
      }
    };
    deliver(5);
    const QString line = QStringLiteral("12:00:00    ") + c.line;
    if (!c.limited) {
      ASSERT_EQ(h.log.size(), 5);
      EXPECT_EQ(h.log.back(), line + "\r\n");
      continue;
    }
    ASSERT_EQ(h.log.size(), 1);
    EXPECT_EQ(h.log[0], line + "\r\n");
    h.nowMs += 29999;
    deliver(1);
    EXPECT_EQ(h.log.size(), 1) << "still within the interval";
    h.nowMs += 1;
    deliver(1);
    ASSERT_EQ(h.log.size(), 3);
    EXPECT_EQ(h.log[1], QStringLiteral("12:00:00    ") + QString::fromLatin1(c.line).section(' ', 0, 2) +
                            " 5 more lines not written.\r\n");
    EXPECT_EQ(h.log[2], line + "\r\n");
  }
}

// A unit registered at the scan's first broadcast answers its next two (3.84 s and 7.65 s in):
// each answer is the scan's and is written when it comes, none held back to be written late
// after the scan's end as a reply nobody asked for.
TEST_F(EngineTest, AUnitsAnswersToTheScansLaterBroadcastsAreWrittenAsTheyCome) {
  engine.ScanRunning = true;
  const uint32_t unit = Address(10, 0, 0, 5);
  const auto reply = ScanReplyPacket(unit, "Lobby");
  for (const int64_t at : {0, 3840, 7650}) {
    host.nowMs = at;
    sockets.ring.Store(reply.data(), reply.size(), unit, iptv::kScanPort);
    engine.OnIPCommandData();
  }
  engine.ScanRunning = false;
  host.nowMs = 60000;
  host.SayDue();
  EXPECT_EQ(engine.ReceiverCount, 1);
  EXPECT_EQ(host.log.filter("Scan Return >> RX Device Name:Lobby").size(), 3) << host.log.join("").toStdString();
  EXPECT_TRUE(host.log.filter("late").isEmpty()) << host.log.join("").toStdString();
  EXPECT_TRUE(host.log.filter("not written").isEmpty()) << host.log.join("").toStdString();
}

// An idle site: 2048 registered units answer every scan query unchanged, each every 15 s for
// two minutes. Each unit over its share in an interval gave a count line of its own (64 an
// interval and one a second for the rest); the count lines stay a few for each interval of the
// kind, and together they say every reply that was not written.
TEST_F(EngineTest, AnIdleSiteOf2048UnitsGivesAFewCountLinesAnInterval) {
  constexpr int kSide = CIPCommandEngine::kTableSize;
  constexpr int64_t kIntervalMs = CLineBudget::kRules[static_cast<size_t>(LineSource::Scan)].intervalMs;
  auto at = [](int side, int i) { return Address(10, side, i / 250, i % 250 + 1); };
  auto name = [](int side, int i) { return QStringLiteral("%1%2").arg(side == 0 ? 'R' : 'T').arg(i); };
  for (int i = 0; i < kSide; ++i) {
    AddRx(name(0, i), iptv::FormatAddress(at(0, i)));
    AddTx(name(1, i), iptv::FormatAddress(at(1, i)));
  }
  engine.ScanRunning = true;
  std::map<int64_t, int> countLines;  // by interval of the test's clock
  int64_t delivered = 0, written = 0, said = 0;
  auto take = [&](const QString& line) {
    const qsizetype more = line.indexOf(QStringLiteral(" more "));
    if (more < 0) {
      ++written;
      return;
    }
    ++countLines[host.nowMs / kIntervalMs];
    said += line.left(more).section(QLatin1Char(' '), -1).toLongLong();
  };
  for (int round = 0; round < 8; ++round)
    for (int u = 0; u < 2 * kSide; ++u) {
      const int side = u % 2, i = u / 2;
      host.nowMs = round * 15000 + u * 15000 / (2 * kSide);
      std::vector<uint8_t> p(32, 0);
      const QByteArray n = name(side, i).toLatin1();
      std::memcpy(p.data(), n.data(), static_cast<size_t>(n.size()));
      const uint32_t a = at(side, i);
      p.insert(p.end(), {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                         static_cast<uint8_t>(a), 0x23, 0x29, 0, 5, static_cast<uint8_t>(side)});
      const qsizetype before = host.log.size();
      Deliver(a, iptv::kScanReply, p);
      ++delivered;
      for (qsizetype l = before; l < host.log.size(); ++l)
        take(host.log[l]);
    }
  host.nowMs += 2 * kIntervalMs;  // what is counted is said by then
  for (const QString& line : host.budget.TakeDue(host.nowMs, host.FormatTimeStamp()))
    take(line);
  EXPECT_EQ(engine.ReceiverCount + engine.TransmitterCount, 2 * kSide) << "every reply was of a unit known";
  EXPECT_GT(said, 0);
  EXPECT_EQ(written + said, delivered) << "every reply written or said";
  for (const auto& [interval, lines] : countLines)
    EXPECT_LE(lines, 2 * (CLineBudget::kCountsNamed + 1)) << "interval " << interval;
}

// Each kind of line keeps its own count: a forged packet's line does not hide the next reply
// that changes nothing from the same sender, nor one sender another's.
TEST_F(EngineTest, ForgedAndUnchangingRepliesAreLimitedApartAndPerSender) {
  AddRx("A", "192.168.1.20");
  const uint32_t kOther = Address(192, 168, 1, 98);
  Deliver(kUnitA, 32, {'E', 'v', 'i', 'l', 0}, kUnitB);  // forged by .21
  Deliver(kUnitB, 22, {0, 1});                          // .21 in neither table
  Deliver(kOther, 22, {0, 1});
  Deliver(kUnitB, 22, {0, 1});
  ASSERT_EQ(host.log.size(), 3);
  EXPECT_TRUE(host.log[0].contains("(192.168.1.21) Ignored: the packet names 192.168.1.20."));
  EXPECT_TRUE(host.log[1].contains("(192.168.1.21) DHCP Mode:1"));
  EXPECT_TRUE(host.log[2].contains("(192.168.1.98) DHCP Mode:1"));
}

// A request's line is written when its send has ended, after the lines that came meanwhile;
// its stamp is the time it is written, so the log's stamps never go back.
TEST(EngineRequestLine, IsStampedWhenItIsWritten) {
  class StampingHost : public FakeIPHost {
  public:
    QString FormatTimeStamp() override { return QString::asprintf("12:00:%02d    ", ++seconds); }
    int seconds = 0;
  };
  class SlowSockets : public FakeIPSockets {
  public:
    int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) override {
      ended = false;
      return FakeIPSockets::BeginRequestSend(target, port, bytes, length, retry);
    }
    bool TakeRequestOutcome(int send, RequestOutcome& outcome) override {
      return ended && FakeIPSockets::TakeRequestOutcome(send, outcome);
    }
    bool ended = false;
  };
  StampingHost host;
  SlowSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
  engine.PrepareRequestHeader(kOwn);
  engine.Receivers[0].IPAddress = "192.168.1.21";
  engine.ReceiverCount = 1;
  engine.QueueIPCommand("192.168.1.20", 31, {}, {}, "TX");
  engine.OnCommandTimer();
  ASSERT_EQ(sockets.sent.size(), 1u);
  EXPECT_TRUE(host.log.isEmpty()) << "its connect still waits";
  // Another unit answers meanwhile.
  const auto p = ReplyPacket(kUnitB, 20, {0, 0, 7});
  sockets.ring.Store(p.data(), p.size(), kUnitB, 9001, Via::Connection);
  engine.OnIPCommandData();
  sockets.ended = true;
  engine.OnIPCommandData();
  ASSERT_EQ(host.log.size(), 2);
  EXPECT_TRUE(host.log[0].endsWith("R << (192.168.1.21) Group ID:7\r\n")) << host.log[0].toStdString();
  EXPECT_TRUE(host.log[1].endsWith("    T >> (192.168.1.20) \"Get Device Name\"\r\n")) << host.log[1].toStdString();
  EXPECT_GT(host.log[1].left(8), host.log[0].left(8)) << "stamped when it was composed";
}

namespace {

std::vector<uint8_t> ScanReply(const std::string& name, uint32_t at, uint8_t kind = 0) {
  std::vector<uint8_t> p(32, 0);
  std::memcpy(p.data(), name.data(), std::min<size_t>(name.size(), 31));
  p.insert(p.end(), {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
                     static_cast<uint8_t>(at), 0x23, 0x29, 0, 5, kind});
  return p;
}

}  // namespace

// A host that answers a scan under 300 names at one address, and 600 units besides: each name is
// a unit of its own (units sharing a factory address), the program's own reads are queued once
// per address and request and stop short of the room kept for the user's requests, which still
// go in; the reads that found no room wait, are said once in the log, and go in as room frees.
TEST_F(EngineTest, TheProgramsOwnReadsKeepToTheirShareOfTheRing) {
  engine.ScanRunning = true;
  for (int i = 0; i < 300; ++i)
    Deliver(kUnitA, 0xFF, ScanReply("Fake " + std::to_string(i), kUnitA));
  EXPECT_EQ(engine.ReceiverCount, 300);
  EXPECT_EQ(QueuedCodes(), std::vector<int>({27, 19})) << "one read answers every name at the address";
  Tick(2);
  EXPECT_EQ(engine.QueuedCount(), 0);
  Tick(26);  // the idle poll asks each record, the address once
  EXPECT_EQ(QueuedCodes(), std::vector<int>({27, 19}));
  EXPECT_EQ(engine.Receivers[3].MissCount, 0) << "each record still counts its unanswered reads";
  Tick(2);

  for (int i = 0; i < 600; ++i) {
    const uint32_t at = Address(10, 0, i / 200, 1 + i % 200);
    Deliver(at, 0xFF, ScanReply("Unit " + std::to_string(i), at));
  }
  EXPECT_EQ(engine.ReceiverCount, 900);
  const int ownRoom = CIPCommandEngine::kRingEntries - 1 - CIPCommandEngine::kUserReserve;
  EXPECT_EQ(engine.QueuedCount(), ownRoom);
  Tick(2);
  EXPECT_EQ(engine.QueuedCount(), ownRoom - 1) << "a waiting read took the room the one sent before left";
  ASSERT_EQ(host.log.filter("Not sent yet:").size(), 1);
  EXPECT_EQ(host.log.filter("Not sent yet:")[0].toStdString(),
            QString("12:00:00    Not sent yet: %1 of the program's own reads found no room in the request queue; %1 wait, "
                    "the first \"Get Group ID\" to 10.0.1.24; each is sent as room frees.\r\n")
                .arg(1200 - ownRoom)
                .toStdString());
  Tick(CIPCommandEngine::kOwnWaitLogTicks);
  EXPECT_EQ(host.log.filter("Not sent yet:").size(), 1) << "no new read waits: nothing more to say";
  const int room = CIPCommandEngine::kRingEntries - 1 - engine.QueuedCount();
  EXPECT_GE(room, CIPCommandEngine::kUserReserve);
  for (int i = 0; i < room; ++i)
    EXPECT_TRUE(engine.QueueIPCommand("192.168.1.30", iptv::kGetDeviceName, QString::number(i), {}, {})) << i;
  EXPECT_FALSE(engine.QueueIPCommand("192.168.1.30", iptv::kGetDeviceName, {}, {}, {})) << "the ring is full";
}

// A unit found after 100 addresses of one host (each with its two own reads queued): what the
// user asks of it passes its own reads and leaves at once, its MAC read answers the program's,
// and the group read still goes. While the user then queues a request a tick to another unit,
// the program's own reads keep a share of the ticks.
TEST_F(EngineTest, AUsersRequestPassesItsUnitsOwnReadsAndOwnReadsKeepAShare) {
  engine.ScanRunning = true;
  for (int i = 0; i < 100; ++i)
    Deliver(Address(10, 0, 1, 1 + i), 0xFF, ScanReply("Host", Address(10, 0, 1, 1 + i)));
  Deliver(kUnitA, 0xFF, ScanReply("Live", kUnitA));
  engine.ScanRunning = false;
  ASSERT_EQ(engine.QueuedCount(), 202);
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", iptv::kGetDeviceName, {}, {}, {}));
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.20", iptv::kGetMacAddress, {}, {}, {}));
  Tick(2);
  ASSERT_EQ(sockets.sent.size(), 2u);
  EXPECT_EQ(sockets.sent[0].target, "192.168.1.20");
  EXPECT_EQ(sockets.sent[0].code(), iptv::kGetDeviceName);
  EXPECT_EQ(sockets.sent[1].code(), iptv::kGetMacAddress);
  for (int i = 0; i < engine.QueuedCount(); ++i) {
    const IPCommandInfo e = engine.QueuedAt(i);
    EXPECT_FALSE(e.Address == "192.168.1.20" && e.CommandCode == iptv::kGetMacAddress)
        << "the program's MAC read is answered by the user's";
  }
  Deliver(kUnitA, 28, {0, 0, 0x1C, 0x91, 0, 0, 1});
  EXPECT_EQ(engine.Receivers[100].IdentityReads, 2);
  int toLive = 0;
  for (int t = 0; t < 40; ++t) {
    engine.QueueIPCommand("192.168.1.21", t % 2 ? iptv::kGetLanStatus : iptv::kGetHdcpStatus, {}, {}, {});
    Tick();
  }
  int own = 0;
  for (const auto& sent : sockets.sent) {
    own += sent.target.startsWith("10.0.1.");
    toLive += sent.target == "192.168.1.20";
  }
  EXPECT_EQ(own + toLive - 2, 10) << "one tick in " << CIPCommandEngine::kOwnTurnEvery;
  EXPECT_EQ(toLive, 3) << "a unit heard from: its own group read waits for no round of the host's addresses";
}

// 250 addresses of one host fill the room of the program's own reads before a live unit is
// found: the unit's reads wait, the log says so, and they are sent as room frees.
TEST_F(EngineTest, AnOwnReadThatFoundNoRoomIsAskedAgain) {
  engine.ScanRunning = true;
  for (int i = 0; i < 250; ++i)
    Deliver(Address(10, 0, i / 200, 1 + i % 200), 0xFF, ScanReply("Host", Address(10, 0, i / 200, 1 + i % 200)));
  Deliver(kUnitA, 0xFF, ScanReply("Live", kUnitA));
  engine.ScanRunning = false;
  for (int i = 0; i < engine.QueuedCount(); ++i)
    ASSERT_NE(engine.QueuedAt(i).Address, "192.168.1.20");
  Tick();
  ASSERT_EQ(host.log.filter("Not sent yet:").size(), 1);
  auto sentTo = [&](int code) {
    for (const auto& s : sockets.sent)
      if (s.target == "192.168.1.20" && s.code() == code)
        return true;
    return false;
  };
  int ticks = 1;
  for (; ticks < 600 && !(sentTo(iptv::kGetMacAddress) && sentTo(iptv::kGetGroupId)); ++ticks)
    Tick();
  EXPECT_LT(ticks, 600);
  EXPECT_EQ(host.log.filter("Not sent yet:").size(), 1) << "said once: no further read had to wait";
}

// The user keeps the ring at the own reads' limit, or full, and adds a request a tick, to another
// unit or to the units just found; the 100 identity reads of 50 units found meanwhile find no
// room and wait. Their share of the ticks reaches them where they wait: every read leaves within
// a bounded wait. To another unit: one own read each kOwnTurnEvery-th tick, all 100 in 400 ticks
// (with 511 entries too). To the found units: a read waits first for the user's requests to its
// unit queued before it (with 447 entries the last read left at tick 798). Some 1,300 ticks over
// a full ring: about 3 s of CPU under the sanitizers.
TEST(EngineOwnReads, ReadsWaitingForRoomLeaveWhileTheUserKeepsTheRingFull) {
  const int ownRoom = CIPCommandEngine::kRingEntries - 1 - CIPCommandEngine::kUserReserve;
  const int full = CIPCommandEngine::kRingEntries - 1;
  const int units = 50, reads = 2 * units;
  const struct {
    const char* name;
    int keepAt;
    bool toTheFoundUnits;
    int bound;  // ticks by which every read has left
  } cases[] = {
      {"447 entries to another unit", ownRoom, false, reads * CIPCommandEngine::kOwnTurnEvery},
      // At most: the user's 511 requests queued before the reads leave, three ticks in four
      // (682 ticks), then a read every fourth tick (400); the last read left at tick 862.
      {"a full ring to the found units", full, true,
       full * CIPCommandEngine::kOwnTurnEvery / (CIPCommandEngine::kOwnTurnEvery - 1) + reads * CIPCommandEngine::kOwnTurnEvery},
  };
  auto unit = [](int i) { return Address(10, 0, 2, 1 + i); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIPHost host;
    FakeIPSockets sockets;
    CIPCommandEngine engine(&host, &sockets);
    engine.PrepareRequestHeader(kOwn);
    int asked = 0;  // the user's requests differ in their value: none is a repeat
    auto topUp = [&] {
      while (engine.QueuedCount() < c.keepAt) {
        const uint32_t a = unit(asked % units);
        const QString to = c.toTheFoundUnits ? QString::asprintf("%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255)
                                             : QStringLiteral("192.168.1.30");
        ASSERT_TRUE(engine.QueueIPCommand(to, iptv::kGetDeviceName, QString::number(++asked), {}, {}));
      }
    };
    topUp();
    engine.ScanRunning = true;
    for (int i = 0; i < units; ++i) {
      const auto p = ReplyPacket(unit(i), 0xFF, ScanReply("Unit " + std::to_string(i), unit(i)));
      sockets.ring.Store(p.data(), p.size(), unit(i), 9001, Via::Connection);
      engine.OnIPCommandData();
    }
    engine.ScanRunning = false;
    ASSERT_EQ(engine.ReceiverCount, units);
    ASSERT_EQ(engine.QueuedCount(), c.keepAt) << "the reads wait for room";
    int sentReads = 0, lastTick = 0;
    for (int tick = 1; tick <= 1200 && sentReads < reads; ++tick) {
      const size_t before = sockets.sent.size();
      engine.OnCommandTimer();
      for (size_t s = before; s < sockets.sent.size(); ++s)
        if (sockets.sent[s].target.startsWith("10.0.2.") &&
            (sockets.sent[s].code() == iptv::kGetMacAddress || sockets.sent[s].code() == iptv::kGetGroupId)) {
          ++sentReads;
          lastTick = tick;
        }
      topUp();
    }
    EXPECT_EQ(sentReads, reads);
    EXPECT_LE(lastTick, c.bound);
  }
}

// A destination whose requests end at once, with many queued, takes one turn in each round:
// the others' requests wait behind one of its entries at most, in the order they were queued.
TEST_F(EngineTest, EachDestinationTakesItsTurn) {
  for (int code : {13, 15, 17, 21, 23, 25})
    engine.QueueIPCommand("10.0.0.9", code, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.3", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 15, {}, {}, {});
  Tick(9);
  std::vector<std::string> order;
  for (const auto& s : sockets.sent)
    order.push_back(s.target.toStdString() + ":" + std::to_string(s.code()));
  EXPECT_EQ(order, std::vector<std::string>({"10.0.0.9:13", "10.0.0.2:13", "10.0.0.3:13", "10.0.0.9:15", "10.0.0.2:15",
                                             "10.0.0.9:17", "10.0.0.9:21", "10.0.0.9:23", "10.0.0.9:25"}));
}

// A host answering a scan from 100 addresses queues the program's own reads to each: what the
// user then asks for leaves at the next tick, a reboot the user asks for does not wait for those
// reads, and the reads go on afterwards.
TEST_F(EngineTest, WhatTheUserAsksForGoesBeforeTheProgramsOwnReads) {
  engine.ScanRunning = true;
  for (int i = 0; i < 100; ++i) {
    const uint32_t at = Address(10, 0, 1, 1 + i);
    std::vector<uint8_t> p(32, 0);
    p[0] = 'U';
    p.insert(p.end(), {10, 0, 1, static_cast<uint8_t>(1 + i), 0x23, 0x29, 0, 5, 0});
    Deliver(at, 0xFF, p);
  }
  engine.ScanRunning = false;
  ASSERT_EQ(engine.QueuedCount(), 200);
  Tick();  // an own read leaves
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.30", iptv::kGetDeviceName, {}, {}, {}));
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.31", iptv::kRebootDevice, {}, {}, {}));
  ASSERT_TRUE(engine.QueueIPCommand("192.168.1.30", iptv::kGetLanStatus, {}, {}, {}));
  Tick(3);
  std::vector<std::string> sent;
  for (const auto& s : sockets.sent)
    sent.push_back(s.target.toStdString() + ":" + std::to_string(s.code()));
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
            std::vector<std::string>({"192.168.1.30:31", "192.168.1.31:" + std::to_string(iptv::kRebootDevice),
                                      "192.168.1.30:13"}));
  EXPECT_EQ(engine.QueuedCount(), 199) << "the program's own reads wait, none dropped";
}
