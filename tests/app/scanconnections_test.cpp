// The scan and connections without the window: a fake host answers the question about unsent
// settings and records what the commands then do.
#include "app/frameseams.h"
#include "app/scan/scanconnections.h"
#include "common/fakeprompts.h"
#include "device/csdevice.h"
#include "network/iptvfakes.h"
#include "network/socketserver.h"
#include "panels/dialogproperties.h"
#include "ui/commandrouter.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Runs the scan and connect commands through a real router, with doubles in place of the network
// and the host. This network double reports no local addresses, so a scan gets no further than its
// message box, while the host double keeps the question's callbacks and records each close. Every
// table row is played in two steps: the command is first refused and must leave everything alone,
// then it is allowed and rerun through the kept callback. The device lists belong to the test and
// are handed to the object under test, so their contents afterwards show what was dropped.
class NoNetwork : public IFrameNetwork {
public:
  void SetNotifyWindow(qxms::IMessagePoster*) override {}
  bool GetLocalAddresses(QStringList& out) override {
    out.clear();
    return false;
  }
  void CloseSockets() override {}
};

class FakeScanHost : public IScanConnectionsHost {
public:
  // Keeps both callbacks without calling them, so the test can inspect the filter and choose when
  // to rerun. The parameters hide the members of the same name, hence `this->`.
  bool AskBeforeDrop(std::function<void()> again, const Drops& drops) override {
    ++asks;
    this->again = std::move(again);
    this->drops = drops;
    return goAhead;
  }
  QString FormatTimeStamp() override { return {}; }
  void AddStatusLine(const QString&) override {}
  void AddLastingStatusLine(const QString&) override {}
  void AddStatusLineTimed(const QString&) override {}
  void WriteSourceLine(LineSource, uint32_t, const std::function<QString()>&, const char*,
                       const std::function<QString()>&) override {}
  void SaveStatusLog() override {}
  int VerboseLevel() override { return 0; }
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  IDeviceHost* DeviceOwner() override { return nullptr; }
  void CloseScanLinks(bool keepConfiguration, bool allSlots) override {
    closes.push_back({keepConfiguration, allSlots});
  }
  void ClearProperties() override {}
  void StartDirectConnection() override {}
  const CSDevice* DirectDevice() override { return direct; }
  bool ConfirmSaveSwitcher() override { return true; }
  void ResetIPSwitcherLink() override {}
  bool LoadSwitcherList() override { return true; }
  void PumpControllerData() override {}
  void RefreshProjectViewSoon() override {}
  void RefreshIPSystemTreeSoon() override {}
  void RefreshScanPanes() override { ++paneRefreshes; }
  void ScanRegistered() override {}
  void ScanRunningChanged(bool) override {}
  void RunScanDialogModal(CDialogNetScan&) override {}

  // False at first, so the first dispatch of each row is held.
  bool goAhead = false;
  int asks = 0;
  std::function<void()> again;
  Drops drops;
  std::vector<std::pair<bool, bool>> closes;
  int paneRefreshes = 0;
  const CSDevice* direct = nullptr;
};

}  // namespace

// Each of 492 to 496, sent through the router, asks about unsent settings before it drops
// anything: held (Cancel, or Yes while the sends run) it closes nothing; the question's `again`
// runs the same command. Add to Scan asks only about the direct unit and the switchers, the
// units it drops; the others about every unit. With no network the scan commands stop at their
// box; the connect commands enter their mode at once.
TEST(ScanConnections, EachCommandAsksBeforeItDropsAndAgainRunsTheSameCommand) {
  FakePrompts prompts;
  struct Case {
    int id;
    // True when the command must pass a filter with its question; false when the filter must be
    // empty.
    bool onlyWhatItDrops;
    std::pair<bool, bool> close;  // keepConfiguration, allSlots
    // Zero also marks the scan rows: the later checks on the lists, the box and the LAN flag
    // branch on it.
    int mode;
    int paneRefreshes;
  };
  const Case cases[] = {
      {scan::kCmdNetworkScan, false, {false, true}, 0, 0},
      {scan::kCmdAddToScan, true, {true, true}, 0, 0},
      {scan::kCmdConnectLan, false, {false, false}, 4, 1},
      {scan::kCmdConnectUsb, false, {false, false}, 3, 1},
      {scan::kCmdConnectRs232, false, {false, false}, 3, 0},
  };
  // Everything but `prompts` is built anew for each row, so counts and lists start clean.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget window;
    CCommandRouter router;
    CCommandMap map;
    router.AddTarget(&map);
    FakeIPHost ipHost;
    FakeIPSockets ipSockets;
    CIPCommandEngine engine(&ipHost, &ipSockets);
    CSocketServer commandSockets;
    DeviceList found, transmitters, receivers, switchers;
    CDiscoveryList discovered;
    CSDevice* configuration = nullptr;
    FakeScanHost host;
    CScanConnections scan(host, window, router, engine, commandSockets,
                          ScanLists{found, discovered, transmitters, receivers, switchers, configuration},
                          std::make_unique<NoNetwork>());
    scan.RegisterCommands(map);
    auto direct = std::make_unique<CSDevice>();
    host.direct = direct.get();
    switchers.push_back(std::make_unique<CSDevice>());
    // With this there is one unit of each kind the filter must tell apart: direct, switcher and
    // found.
    found.push_back(std::make_unique<CSDevice>());

    ASSERT_TRUE(router.Dispatch(c.id));
    EXPECT_EQ(host.asks, 1);
    EXPECT_TRUE(host.closes.empty()) << "dropped before the answer";
    EXPECT_EQ(found.size(), 1u);
    // Must be fatal on a mismatch, because calling an empty `std::function` below would throw.
    ASSERT_EQ(static_cast<bool>(host.drops), c.onlyWhatItDrops);
    if (c.onlyWhatItDrops) {
      EXPECT_TRUE(host.drops(CDialogProperties::PAGE_DEVICE, direct.get()));
      EXPECT_TRUE(host.drops(CDialogProperties::PAGE_DEVICE, switchers[0].get()));
      EXPECT_FALSE(host.drops(CDialogProperties::PAGE_DEVICE, found[0].get()));
      // Same switcher, different page: the answer depends on the page as well as the unit.
      EXPECT_FALSE(host.drops(CDialogProperties::PAGE_SWITCHER_INPUT, switchers[0].get()));
    }

    host.goAhead = true;
    // The rerun asks again and so assigns to `host.again`; calling a copy avoids replacing the
    // function while it runs.
    const std::function<void()> again = host.again;
    again();
    // Two, because the rerun passes through the question again instead of skipping it.
    EXPECT_EQ(host.asks, 2);
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(host.closes.size(), 1u);
    EXPECT_EQ(host.closes[0], c.close);
    // For example, the LAN row ends in mode 4 with one pane refresh, the flag at 0 and `found`
    // empty; Add to Scan stays at mode 0 with the flag at 1 and `found` kept.
    EXPECT_EQ(scan.NetworkScan().m_nConnectionMode, c.mode);
    EXPECT_EQ(host.paneRefreshes, c.paneRefreshes);
    EXPECT_EQ(scan.m_bLanControl, c.mode == 0 ? 1 : 0);
    EXPECT_EQ(found.empty(), c.mode != 0) << "a connect command empties the lists";
    EXPECT_EQ(prompts.boxes.size(), c.mode == 0 ? 1u : 0u) << "the scan's box: no network";
    // `prompts` outlives the row: without this the second scan row would count two boxes, not one.
    prompts.boxes.clear();
  }
}
