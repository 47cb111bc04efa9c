#include "network/networkscan.h"
#include "ui/dialognetscan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

// Records what the scan asks of the main window; its timers are a set of kinds the test ticks.
class FakeScanHost : public INetworkScanHost {
public:
  CNetworkScan* scan = nullptr;
  QStringList addresses{QStringLiteral("127.0.0.1")};
  int choice = 0;
  int chooseCalls = 0, preselected = -1;
  std::set<int> timers;
  QStringList events;  // "tick:what"
  QStringList lines;
  QString error, caption;
  std::vector<scan::UnboundPort> unbound;
  int headers = 0, cleared = 0, registered = 0, video = 0, other = 0;
  CDialogNetScan* dialog = nullptr;

  QString At() const { return QString::number(scan->m_nScanTicks) + QLatin1Char(':'); }
  bool ConfirmSaveSwitcher() override { return true; }
  void CloseScanLinks(bool, bool) override {}
  void CloseCommandSockets() override {}
  bool GetLocalAddresses(QStringList& out) override {
    out = addresses;
    return true;
  }
  int ChooseNetwork(const QStringList&, int pre) override {
    ++chooseCalls;
    preselected = pre;
    return choice;
  }
  void ShowScanError(const QString& t, const QString& c) override { error = t, caption = c; }
  void PrepareScanHeader(const QString&, bool full) override { headers += full ? 1 : 0; }
  std::vector<scan::UnboundPort> StartScanSockets() override { return unbound; }
  void RecreateIPSwitchers() override {}
  void SetConnectionChecks(int) override {}
  void ClearProperties() override {}
  void ClearScanLists() override { ++cleared; }
  void ResetRequestRing() override {}
  void AddTimer(int kind, double) override { timers.insert(kind); }
  void KillTimerByKind(int kind) override { timers.erase(kind); }
  // A broadcast outside the scan's running window is marked with "!".
  QString Running() const { return scan->ScanRunning() ? QString() : QStringLiteral("!"); }
  void SendDiscoveryQuery(const char* q) override { events << Running() + At() + QString::fromLatin1(q); }
  void SendScanRequest() override { events << Running() + At() + QStringLiteral("scan"); }
  void OnScanRunning(bool running) override { runs << At() + (running ? "running" : "over"); }
  void AddStatusLineTimed(const QString& t) override { lines << At() + t; }
  void ResetIPSwitcherLink() override {}
  bool LoadSwitcherList() override { return true; }
  void RefreshScanPanes(bool) override {}
  // As the modal dialog does: its start begins the timers, then ticks arrive until the end.
  void RunScanDialog(const QString& network) override {
    CDialogNetScan dlg;
    dlg.m_strNetwork = network;
    dialog = &dlg;
    scan->SetScanDialog(&dlg);
    scan->StartScanTimers();
    if (returnAtOnce) {
      dialog = nullptr;
      return;
    }
    if (startOnly) {
      scan->SetScanDialog(nullptr);
      return;
    }
    for (int guard = 0; timers.count(scan::kTimerKindScan) && guard < 5000 && guard != stopAt; ++guard) {
      scan->OnScanTimer();
      bar.push_back(dlg.m_nProgress);
    }
    if (stopAt >= 0)
      scan->OnScanFinished();  // "Stop"
    result = dlg.m_nResult;
    status = dlg.m_strStatus;
    shownNetwork = network;
    dialog = nullptr;
  }
  // The dialog shown at the command: what it says, and what had gone out by then.
  void ShowScanDialogAhead(const QString& network) override { ahead << QString::number(events.size()) + ":" + network; }
  QStringList ahead;
  void StartDirectConnection() override {}
  void PumpControllerData() override {}
  std::vector<uint32_t> KnownAddresses() override {  // every address of the scanned /24: nothing to probe
    uint32_t own = 0;
    ParseDottedAddress(scan->m_strOwnIP, own);
    std::vector<uint32_t> all;
    for (uint32_t host = 0; host < 256; ++host)
      all.push_back((own & ~0xFFu) | host);
    return all;
  }
  void RegisterFoundDevices(ProbeTable&) override { ++registered; }
  int VideoOverIPCount() override { return video; }
  int OtherDeviceCount() override { return other; }

  int result = -1;
  std::vector<int> bar;  // the dialog's progress after each tick
  QString status, shownNetwork;
  QStringList runs;  // "tick:running" and "tick:over"
  int stopAt = -1;   // the dialog's Stop after this many ticks; -1: it runs to the end
  bool returnAtOnce = false;  // the dialog goes at once, the scan's timers still running
  bool startOnly = false;  // the dialog only starts the timers
};

struct ScanFixture {
  FakeScanHost host;
  CNetworkScan scan{&host};
  ScanFixture() { host.scan = &scan; }
  // Runs the command's continuation steps as their timer would.
  void RunCommand(int command) {
    command == scan::kCmdNetworkScan ? scan.OnNetworkScan() : scan.OnAddToScan();
    while (host.timers.count(scan::kTimerKindScanCommand))
      scan.OnCommandStep();
  }
};

}  // namespace

TEST(NetworkScan, TickTableBroadcastsAndLinesThenNothingFound) {
  ScanFixture f;
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_EQ(f.host.events, QStringList({"0:name=QX-NV540", "0:scan", "128:name=QX-NV540", "129:scan", "255:scan",
                                        "256:name=QX-RL300", "384:name=QX-NV540"}));
  EXPECT_EQ(f.host.lines, QStringList({"0:T >> \"Scan\"\r\n", "128:T >> \"Scan\"\r\n", "384:T >> \"Scan\"\r\n"}));
  EXPECT_EQ(f.host.shownNetwork, "127.0.0.***");
  EXPECT_EQ(f.host.result, 0);
  EXPECT_EQ(f.host.status, "Tessaly Devices NOT Found");
  EXPECT_EQ(f.host.registered, 1);
  EXPECT_EQ(f.scan.m_nScanTicks, 513);
  EXPECT_EQ(f.scan.m_nConnectionMode, 1);
  EXPECT_TRUE(f.host.timers.count(scan::kTimerKindRequests));  // keeps running after the scan
}

// Another program on a command port: the scan says which port and why, in the log and in a
// message box, and a scan that heard nothing does not claim that there is nothing.
TEST(NetworkScan, PortsHeldByAnotherProgramAreNamedAndNothingFoundIsNotClaimed) {
  ScanFixture f;
  f.host.unbound = {{9001, EADDRINUSE}, {4578, EACCES}};
  f.RunCommand(scan::kCmdNetworkScan);
  const QString text = "Port 9001 is held by another program: its replies cannot be received.\r\n"
                       "Port 4578 cannot be bound: " +
                       QString::fromLocal8Bit(std::strerror(EACCES)) + ".";
  EXPECT_EQ(f.host.error, text);
  EXPECT_EQ(f.host.caption, "Network Ports");
  EXPECT_EQ(f.host.lines.first(), "0:" + text + "\r\n");
  EXPECT_EQ(f.host.result, 0);
  EXPECT_EQ(f.host.status, "Scan incomplete: replies could not be received (port 9001, 4578)");
  EXPECT_EQ(f.host.registered, 1) << "the scan still ran";
}

// The probe waits at 40 for the last tick; the bar goes on with the ticks meanwhile, never
// back, and is full only at the end.
TEST(NetworkScan, TheBarMovesWhileTheProbeWaitsForTheLastTick) {
  ScanFixture f;
  f.RunCommand(scan::kCmdNetworkScan);
  const std::vector<int>& bar = f.host.bar;
  ASSERT_GT(bar.size(), 500u);
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
  EXPECT_LT(bar[100], bar[250]);
  EXPECT_LT(bar[250], bar[400]);
  EXPECT_LT(bar[bar.size() - 2], 100);
  EXPECT_EQ(bar.back(), 100);
}

TEST(NetworkScan, SummaryCountsVideoOverIPAndOthers) {
  ScanFixture f;
  f.host.video = 2;
  f.host.other = 1;
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_EQ(f.host.result, 1);
  EXPECT_EQ(f.host.status, "Found Tessaly Devices:  Video over IP - 2 ,  Other - 1");
}

TEST(NetworkScan, AddToScanRefusesAChangedNetworkAndKeepsTheLists) {
  ScanFixture f;
  f.scan.m_strOwnIP = QStringLiteral("10.1.2.3");
  f.scan.m_strSubnetPrefix = QStringLiteral("10.1.2.");
  f.RunCommand(scan::kCmdAddToScan);
  EXPECT_EQ(f.host.error, "Network was changed: New Scan requered.");
  EXPECT_EQ(f.host.caption, "Scan to Add Devices Failed.");
  EXPECT_EQ(f.host.cleared, 0);
  EXPECT_TRUE(f.host.events.isEmpty());
  // With the network unchanged it scans and still keeps the lists and the prefix.
  f.host.addresses = QStringList{QStringLiteral("10.1.2.3")};
  f.RunCommand(scan::kCmdAddToScan);
  EXPECT_EQ(f.host.cleared, 0);
  EXPECT_EQ(f.host.headers, 0);
  EXPECT_EQ(f.scan.m_nConnectionMode, 1);  // registration sets it back
  EXPECT_EQ(f.host.shownNetwork, "10.1.2.***");
}

TEST(NetworkScan, NoAddressAndTheNetworkChoice) {
  ScanFixture f;
  f.host.addresses.clear();
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_EQ(f.host.error, "Network was not detected: Please, connect to the Network.");
  EXPECT_EQ(f.host.caption, "Scan Network Failed.");

  // Several addresses: offered in order with the own one preselected; Cancel changes nothing.
  f.host.addresses = QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.1.1"), QStringLiteral("127.0.2.1")};
  f.scan.m_strOwnIP = QStringLiteral("127.0.1.1");
  f.scan.m_strSubnetPrefix = QStringLiteral("127.0.1.");
  f.host.choice = -1;
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_EQ(f.host.preselected, 1);
  EXPECT_EQ(f.host.headers, 0);
  EXPECT_EQ(f.scan.m_strSubnetPrefix, "127.0.1.");
  EXPECT_TRUE(f.host.events.isEmpty());
  f.host.choice = 2;
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_EQ(f.scan.m_strOwnIP, "127.0.2.1");
  EXPECT_EQ(f.host.shownNetwork, "127.0.2.***");
}

// The scan commands show their dialog at once, before the waits and the first query, and only
// once the network is chosen and the sockets started; the failed ones and the connect
// commands show none.
TEST(NetworkScan, TheDialogShowsAtTheCommandBeforeItsWaits) {
  ScanFixture f;
  f.host.addresses.clear();
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_TRUE(f.host.ahead.isEmpty());
  f.host.addresses = QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.2.1")};
  f.host.choice = -1;
  f.RunCommand(scan::kCmdNetworkScan);
  EXPECT_TRUE(f.host.ahead.isEmpty());

  f.host.choice = 1;
  f.host.startOnly = true;
  f.scan.OnNetworkScan();
  EXPECT_EQ(f.host.ahead, QStringList{"0:127.0.2.***"});
  while (f.host.timers.count(scan::kTimerKindScanCommand))
    f.scan.OnCommandStep();
  EXPECT_EQ(f.host.ahead.size(), 1);
  f.scan.OnAddToScan();
  EXPECT_EQ(f.host.ahead.size(), 2);
  while (f.host.timers.count(scan::kTimerKindScanCommand))
    f.scan.OnCommandStep();

  f.scan.OnConnectLanDevice();
  while (f.host.timers.count(scan::kTimerKindScanCommand))
    f.scan.OnCommandStep();
  EXPECT_EQ(f.host.ahead.size(), 2);
}

// Discovery answers while events flow between the command's steps: a unit outside the own
// network that replies during the 100 ms spacing keeps the probe entry its reply took when
// the dialog starts; what an earlier scan left in those entries is gone by then.
TEST(NetworkScan, AnOutsideReplyDuringTheSpacingKeepsItsProbeEntry) {
  ScanFixture f;
  f.host.startOnly = true;
  ProbeTable& table = f.scan.Table();
  table.entries[300].address = QStringLiteral("10.9.9.9");  // an earlier scan's unit
  table.entries[300].alive = 1;
  table.entries[300].reply = QStringLiteral("QX-NV540>");
  f.scan.OnNetworkScan();
  ASSERT_TRUE(f.host.timers.count(scan::kTimerKindScanCommand));
  f.scan.OnCommandStep();  // the first query goes out
  ASSERT_EQ(f.host.events, QStringList{"0:name=QX-NV540"});
  EXPECT_TRUE(table.entries[300].address.isEmpty());
  EXPECT_EQ(table.entries[300].alive, 0);
  EXPECT_TRUE(table.entries[300].reply.isEmpty());
  {
    // The reply is parsed during the spacing, as the discovery handler does it.
    std::lock_guard lock(table.lock);
    table.entries[256].address = QStringLiteral("127.0.1.9");
  }
  f.scan.OnCommandStep();  // the scan request, then the dialog starts the timers
  EXPECT_EQ(table.entries[256].address, "127.0.1.9");
  EXPECT_EQ(table.entries[0].address, "127.0.0.1");
}
