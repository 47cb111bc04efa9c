// The video-over-IP request ring without the window: a fake host records what the ring asks of
// it, a plain widget stands for the window.
#include "app/overip/overipring.h"
#include "app/overip/overipview.h"
#include "device/csdevice.h"
#include "network/iptvfakes.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

class FakeRingHost : public IOverIPRingHost {
public:
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString&) override {}
  void AddLastingStatusLine(const QString&) override {}
  void WriteSourceLine(LineSource, uint32_t, const std::function<QString()>&, const char*,
                       const std::function<QString()>&) override {}
  void AddTimer(int kind, double seconds) override { timers.push_back({kind, seconds}); }
  void KillTimerByKind(int kind) override { killed.push_back(kind); }
  void ShowPropertiesPage(int, void*) override {}
  void RefreshAllDevices(int, int) override {}
  void RefreshAllSwitchers() override {}
  void TakeReportedGroups(bool, const std::vector<int>&) override {}
  void TakeUnitMAC(bool, int, const QString&) override {}

  std::vector<std::pair<int, double>> timers;
  std::vector<int> killed;
};

struct Ring {
  QWidget window;
  FakeRingHost host;
  FakeIPSockets sockets;
  std::vector<std::unique_ptr<CSDevice>> encoders, decoders;
  COverIPRing ring{host, window, &sockets, OverIPLists{encoders, decoders}};
};

}  // namespace

// The countdown a reply asks for runs on a later turn, so the reply's handler goes on; the
// engine's wait tick counts it down in the dialog, and its last tick ends the dialog and its timer.
TEST(OverIPRingAlone, TheCountdownRunsOnALaterTurnAndItsLastTickEndsIt) {
  Ring r;
  CIPCommandEngine& engine = r.ring.Engine();
  r.ring.ShowWaitDialog(0, 2);
  EXPECT_FALSE(r.ring.WaitDialogShown()) << "nothing runs inside the caller";
  std::vector<bool> shownAtTicks;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    shownAtTicks.push_back(r.ring.WaitDialogShown());
    engine.OnWaitTimer();
  });
  ticks.start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownAtTicks.size() >= 2 && !r.ring.WaitDialogShown(); }, 5000));
  ticks.stop();
  EXPECT_EQ(shownAtTicks[0], true);
  EXPECT_EQ(shownAtTicks[1], true);
  ASSERT_EQ(r.host.timers.size(), 1u);
  EXPECT_EQ(r.host.timers[0].first, CIPCommandEngine::kTimerWait);
  EXPECT_EQ(r.host.killed, std::vector<int>{CIPCommandEngine::kTimerWait});
  EXPECT_EQ(engine.WaitSeconds, 0);
}

// The panes list the units of the tables once the loop turns after a registration, not in it;
// a pane not shown yet lists nothing until it shows.
TEST(OverIPRingAlone, ItsPanesListTheTablesOnceTheLoopTurns) {
  Ring r;
  r.ring.CreatePaneViews();
  COverIPView* rxView = r.ring.ReceiversView();
  ASSERT_NE(rxView, nullptr);
  EXPECT_EQ(rxView->parentWidget(), &r.window);
  rxView->EnsureCreated();
  CIPCommandEngine& engine = r.ring.Engine();
  engine.Receivers[0].Name = "Hall";
  engine.Receivers[0].IPAddress = "127.0.0.2";
  engine.ReceiverCount = 1;
  r.ring.RefreshDevicesTree();
  QTreeWidgetItem* root = rxView->Tree()->topLevelItem(0);
  EXPECT_TRUE(!root || root->childCount() == 0) << "listed in the registration's own turn";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return rxView->Tree()->topLevelItem(0) && rxView->Tree()->topLevelItem(0)->childCount() == 1; }, 5000));
  EXPECT_EQ(rxView->Tree()->topLevelItem(0)->child(0)->text(0), "127.0.0.2 (Hall)");
  EXPECT_EQ(r.ring.TransmittersView()->Tree(), nullptr) << "its pane has not shown";
}
