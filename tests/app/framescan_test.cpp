// The network scan end to end through the main window: simulated units on their own loopback
// addresses, the window's discovery socket and message path, the probe, driven ticks.
#include "common/loopbacknetwork.h"
#include "app/ipsystem/controllerview.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "network/ipcommandengine.h"
#include "app/panes/sprojectview.h"
#include "common/fakeprompts.h"
#include "common/probetimings.h"
#include "common/testwindow.h"
#include "common/testutil.h"
#include "controller/simnv540.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/netpolicy.h"
#include "platform/socket.h"
#include "ui/dialognetscan.h"
#include "ui/commandrouter.h"
#include "ui/dragdroptreectrl.h"
#include "ui/progresslayout.h"
#include "ipswitch/ipswitcher.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <set>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

// A discovery reply from `source` that claims `claimed` as its address.
void SendDiscoveryReply(const char* source, const char* name, const char* claimed) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(Ip(source));
  to.sin_addr.s_addr = htonl(Ip("127.0.0.1"));
  to.sin_port = htons(4578);
  const std::string r = SimDiscoveryReply("QX-NV540ENC", name, "66", claimed);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  ::sendto(s, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(s);
}

// A reply from 127.0.0.9 that claims another unit's address.
void SendForgedReply() { SendDiscoveryReply("127.0.0.9", "Forged", "192.0.2.7"); }

// Only a guard against a scan that never ends: a loaded machine may take long, and each wait
// below ends as soon as what it waits for has come.
constexpr auto kHangGuard = std::chrono::seconds(40);

// Runs the posted socket messages until `done` or the hang guard.
template <typename Done>
bool PumpUntil(QObject* window, Done done) {
  const auto end = std::chrono::steady_clock::now() + kHangGuard;
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::sendPostedEvents(window, qxms::QxmsMessageEvent::EventType());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The modal dialog's loop, driven: the dialog's start begins the timers; each pass is one
// scan tick and the posted socket messages. `stopAtTick` presses Stop there. Where a tick
// broadcasts a query, the ticks wait until `awaitAfterQuery` (when given) is in the log: the
// program has 3.84 s between two queries, and a reply that came after the scan ended is
// rightly not taken, which the quick ticks here would otherwise make of a slow reply.
class ScanFrame : public CTestWindow {
public:
  explicit ScanFrame(const DeviceLinksMaker& makeDeviceLinks = {})
      : CTestWindow(std::make_unique<LoopbackNetwork>(), makeDeviceLinks) {
    hooks.runScanDialog = [this](CDialogNetScan& dialog, const Base&) { RunScan(dialog); };
  }
  int stopAtTick = -1;
  int awaitAtTick = -1;
  QString awaitAfterQuery;
  bool awaited = false;
  QString status, shownNetwork;
  int result = -1, busyAfter = -1;

private:
  // The dialog the window showed at the command, the scan reporting into it.
  void RunScan(CDialogNetScan& dialog) {
    dialog.m_pOwner->StartScanTimers();
    SendForgedReply();
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass) {
      if (pass == stopAtTick) {
        dialog.OnStop();
        break;
      }
      Canvas().OnScanTimer();
      QCoreApplication::sendPostedEvents(&Window(), qxms::QxmsMessageEvent::EventType());
      if (Scan().NetworkScan().m_nScanProgress == 0 && Scan().NetworkScan().m_nScanTicks > 0)
        break;
      if (Scan().NetworkScan().m_nScanTicks == awaitAtTick && !awaitAfterQuery.isEmpty())
        awaited = PumpUntil(&Window(), [&] { return Log().m_StatusLog.Text().contains(awaitAfterQuery); });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    status = dialog.m_strStatus;
    result = dialog.m_nResult;
    shownNetwork = dialog.m_strNetwork;
    busyAfter = Scan().NetworkScan().Probe().BusySlots();
  }
};

// The real modal dialog; inside its loop the test drives the ticks in place of the 30 ms
// timer and takes a picture mid-scan and one of the summary.
class ShotFrame : public CTestWindow {
public:
  ShotFrame() : CTestWindow(std::make_unique<LoopbackNetwork>()) {
    hooks.runScanDialog = [this](CDialogNetScan& dialog, const Base&) { RunScan(dialog); };
  }
  QImage running, summary;
  QString runningStatus, summaryStatus;
  int dialogResult = -1;

private:
  void RunScan(CDialogNetScan& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      Canvas().KillTimerByKind(scan::kTimerKindScan);
      const auto end = std::chrono::steady_clock::now() + kHangGuard;
      for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass) {
        Canvas().OnScanTimer();
        QCoreApplication::sendPostedEvents(&Window(), qxms::QxmsMessageEvent::EventType());
        if (pass == 300) {
          QCoreApplication::processEvents();
          running = dialog.grab().toImage();
          runningStatus = dialog.m_strStatus;
        }
        if (Scan().NetworkScan().m_nScanProgress == 0 && Scan().NetworkScan().m_nScanTicks > 0)
          break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      QCoreApplication::processEvents();
      summary = dialog.grab().toImage();
      summaryStatus = dialog.m_strStatus;
      dialog.EndDialog(1);
    });
    dialogResult = dialog.DoModal();
  }
};

struct Units {
  std::vector<std::unique_ptr<SimNV540Server>> servers;
  void Add(const char* address, bool decoder, const char* family, const char* name, bool silent = false) {
    SimNV540Options o;
    o.decoder = decoder;
    o.name = name;
    o.silentCapture = silent;
    o.relay = std::string(family) == "RL300";
    o.id = std::to_string(servers.size() + 1);
    auto s = std::make_unique<SimNV540Server>();
    ASSERT_TRUE(s->Start(Ip(address), 23, o, family));
    servers.push_back(std::move(s));
  }
};

}  // namespace

// (A whole scan of 127.0.0.1-254 through the window under the sanitizers, the probe's scaled
// pauses and read windows included: 1.5-3 s alone. With the screenshot case's scan the suite's
// entry takes 3-7 s, and up to twice that on a loaded machine.)
TEST(FrameScan, UnitsAnswerDiscoveryAndProbeAndTheForgeryIsIgnored) {
  TempHome home;
  // The probe sweeps 127.0.0.1-255 on port 23 and the units share the discovery ports.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  std::vector<std::string> violations;
  auto previous = qxms::SetEgressViolationHandler([&](const std::string& r) { violations.push_back(r); });
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  units.Add("127.0.0.3", true, "NV540", "Dec3");
  units.Add("127.0.0.4", false, "NV540", "Enc4", true);
  units.Add("127.0.0.5", false, "NV540", "Enc5");
  units.Add("127.0.0.6", false, "RL300", "Relay6");
  units.Add("127.0.1.9", true, "NV540", "Far");

  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  // The relay interface answers only the query of tick 256.
  frame.awaitAtTick = 256;
  frame.awaitAfterQuery = QStringLiteral("UDP Scan found RL300:Relay6");
  frame.Panes().OnNetworkScan();
  frame.Scan().NetworkScan().OnCommandStep();  // after the 300 ms wait: the query
  // Messages flow during the 100 ms spacing, as they do in the program: the units' replies to
  // the first query are parsed before the dialog starts, the outside unit's among them. (Only
  // the posted messages: the spacing's own timer is the explicit step below.)
  ASSERT_TRUE(PumpUntil(&frame.Window(), [&] { return frame.Log().m_StatusLog.Text().contains(QStringLiteral(" IP:127.0.1.9\r\n")); }));
  frame.Scan().NetworkScan().OnCommandStep();  // after the spacing: the scan request, the dialog
  EXPECT_TRUE(frame.awaited) << "the relay interface did not answer its query";

  const QString log = frame.Log().m_StatusLog.Text();
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.1.9"})
    EXPECT_EQ(log.count(QStringLiteral(" IP:%1\r\n").arg(QLatin1String(address))), 1) << address;
  EXPECT_EQ(log.count(QStringLiteral("UDP Scan found ")), 6) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("UDP Scan found RL300:Relay6 ID:5 IP:127.0.0.6")), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("192.0.2.7")));
  EXPECT_EQ(log.count(QStringLiteral("T >> \"Scan\"\r\n")), 3);

  ProbeTable& table = frame.Scan().NetworkScan().Table();
  EXPECT_EQ(table.entries[256].address, "127.0.1.9");
  EXPECT_EQ(table.entries[256].alive, 1);
  for (int e = 2; e <= 6; ++e)
    EXPECT_EQ(table.entries[e].alive, 1) << e;
  EXPECT_EQ(table.entries[7].alive, 0);
  EXPECT_EQ(frame.shownNetwork, "127.0.0.***");
  EXPECT_EQ(frame.status, "Found Tessaly Devices:  Video over IP - 5 ,  Other - 1");
  EXPECT_EQ(frame.result, 1);
  EXPECT_EQ(frame.Scan().m_nRegisteredAlive, 6);

  // The Devices pane lists what was found under the scan root, built on later passes than
  // registration's own, as the pane makes it.
  CDragDropTreeCtrl* tree = frame.Panes().ProjectView()->Tree();
  EXPECT_TRUE(frame.Panes().ProjectView()->TreeBuildPending());
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  for (int pass = 0; pass < 20 && frame.Panes().ProjectView()->TreeBuildPending(); ++pass)
    QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(frame.Panes().ProjectView()->TreeBuildPending()) << "not built within 20 passes";
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "127.0.0.***");
  QStringList texts;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    texts << (*it)->text(0);
  EXPECT_TRUE(texts.filter(QStringLiteral("Video Over NV540 Switcher")).size() == 1) << texts.join('|').toStdString();
  QTreeWidgetItem* relay = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0).startsWith(QStringLiteral("127.000.000.006")))
      relay = *it;
  ASSERT_TRUE(relay) << texts.join(QLatin1Char('|')).toStdString();
  // A click selects it; the next scan deletes it and the tree goes with it in the same step, so
  // neither a kept-position rebuild nor a click reads the freed device.
  tree->scrollToItem(relay, QAbstractItemView::PositionAtTop);
  tree->m_hLastSelected = relay;
  frame.Panes().ProjectView()->OnTreeSelect();
  EXPECT_TRUE(frame.Panes().CanvasSelectedDevice());
  frame.Scan().ClearScanLists();
  EXPECT_FALSE(frame.Panes().CanvasSelectedDevice());
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    EXPECT_FALSE((*it)->text(0).startsWith(QStringLiteral("127.000.000.006")));
  frame.Panes().ProjectView()->RefreshTree(true);
  EXPECT_TRUE(violations.empty()) << violations.front();
  qxms::SetEgressViolationHandler(previous);
}

TEST(FrameScan, StopEndsTheScanAndNoWorkerOutlivesRegistration) {
  TempHome home;
  // The probe sweeps 127.0.0.1-255 on port 23 and the units share the discovery ports.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.stopAtTick = 30;
  frame.Panes().OnNetworkScan();
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  EXPECT_EQ(frame.status, "Network Scan was Terminated");
  EXPECT_EQ(frame.result, 0);
  EXPECT_EQ(frame.busyAfter, 0);
  EXPECT_EQ(frame.Scan().NetworkScan().Probe().Cursor(), probe::kCursorEnd);

  // Once the scan is over its replies are not taken: a late discovery answer, though well
  // formed, lists nothing and writes nothing.
  EXPECT_FALSE(frame.Scan().NetworkScan().ScanRunning());
  EXPECT_FALSE(frame.IPEngine().ScanRunning);
  const QString log = frame.Log().m_StatusLog.Text();
  const size_t listed = frame.DeviceLinks().m_DiscoveredDevices.size();
  // 127.0.0.9 is inside the scanned /24: its replies have a ring of their own.
  CSlotRing& inside = frame.Scan().DiscoverySocket().InsideRing();
  const int written = inside.WriteIndex();
  SendDiscoveryReply("127.0.0.9", "Late", "127.0.0.9");
  EXPECT_TRUE(QTest::qWaitFor([&] { return inside.WriteIndex() != written && inside.IsEmpty(); }, 3000));
  // Taking it took the message too: the next datagram is announced and taken (the next scan's
  // replies would otherwise wait unannounced).
  const int second = inside.WriteIndex();
  SendDiscoveryReply("127.0.0.9", "Later", "127.0.0.9");
  EXPECT_TRUE(QTest::qWaitFor([&] { return inside.WriteIndex() != second && inside.IsEmpty(); }, 3000));
  EXPECT_EQ(frame.DeviceLinks().m_DiscoveredDevices.size(), listed);
  EXPECT_EQ(frame.Log().m_StatusLog.Text(), log);
}

// With QXMS_SCREENSHOT_DIR set (scripts/scan_screenshots.sh under Xvfb) the pictures are saved.
TEST(FrameScan, ScreenshotsOfTheDialogMidScanAndWithItsSummary) {
  TempHome home;
  // The probe sweeps 127.0.0.1-255 on port 23 and the units share the discovery ports.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  units.Add("127.0.0.3", true, "NV540", "Dec3");
  ShotFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  frame.Panes().OnNetworkScan();
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  EXPECT_EQ(frame.dialogResult, 1);
  EXPECT_TRUE(frame.runningStatus.startsWith("Scanning ... ( ")) << frame.runningStatus.toStdString();
  EXPECT_EQ(frame.summaryStatus, "Found Tessaly Devices:  Video over IP - 2 ,  Other - 0");
  ASSERT_FALSE(frame.running.isNull());
  ASSERT_FALSE(frame.summary.isNull());
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    frame.running.save(QDir(folder).filePath("netscan_running.png"));
    frame.summary.save(QDir(folder).filePath("netscan_summary.png"));
  }
}

namespace {

// The marks of the ribbon's buttons 492 to 495, in that order (496 has no button).
std::vector<bool> Checks(CTestWindow& frame) {
  std::vector<bool> marks;
  for (int id = scan::kCmdNetworkScan; id <= scan::kCmdConnectUsb; ++id) {
    QAction* a = frame.Router().FindAction(id);
    marks.push_back(a && a->isChecked());
  }
  return marks;
}

}  // namespace

// Knows which devices were deleted by tags given while they lived: a tag leaves the map when
// its device is deleted, so a later device at the same address never passes for it.
class DeletionLogLinks : public CDeviceLinks {
public:
  using CDeviceLinks::CDeviceLinks;
  void OnDeviceDeleted(CSDevice* device) override {
    if (const auto it = m_tags.find(device); it != m_tags.end()) {
      deleted.push_back(it->second);
      m_tags.erase(it);
    }
    CDeviceLinks::OnDeviceDeleted(device);
  }
  int Tag(const CSDevice* device) {
    const auto [it, added] = m_tags.emplace(device, m_nextTag);
    if (added)
      ++m_nextTag;
    return it->second;
  }
  bool WasDeleted(int tag) const { return std::find(deleted.begin(), deleted.end(), tag) != deleted.end(); }
  std::vector<int> deleted;

private:
  std::map<const CSDevice*, int> m_tags;
  int m_nextTag = 1;
};

class DeletionLogFrame : public ScanFrame {
public:
  DeletionLogFrame()
      : ScanFrame([](IDeviceLinksHost& host) { return std::make_unique<DeletionLogLinks>(host); }) {}
  DeletionLogLinks& Deletions() { return static_cast<DeletionLogLinks&>(DeviceLinks()); }
};

TEST(FrameScan, ConnectCommandsMarkTheirButtonAtOnceAndReplaceTheDirectDevice) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());  // command 492 below starts the scan sockets
  DeletionLogFrame frame;
  ASSERT_TRUE(frame.Create());
  struct Case {
    void (CScanConnections::*command)();
    int mode;
    std::vector<bool> afterCommand, afterUpdate;
  };
  const Case cases[] = {
      {&CScanConnections::OnConnectUsbDevice, 3, {0, 0, 0, 1}, {0, 0, 0, 1}},
      // The RS-232 scan is the USB scan: its command clears every mark, the update marks 495.
      {&CScanConnections::OnConnectRs232Device, 3, {0, 0, 0, 0}, {0, 0, 0, 1}},
      {&CScanConnections::OnConnectLanDevice, 4, {0, 0, 1, 0}, {0, 0, 1, 0}},
  };
  int previous = 0;  // the tag of the direct device the last command made
  QAction* usb = frame.Router().FindAction(scan::kCmdConnectUsb);
  ASSERT_NE(usb, nullptr);
  for (const Case& c : cases) {
    frame.DeviceLinks().m_FoundDevices.push_back(std::make_unique<CSDevice>(&frame.DeviceLinks()));
    const int found = frame.Deletions().Tag(frame.DeviceLinks().m_FoundDevices.back().get());
    frame.Deletions().deleted.clear();
    (frame.Scan().*c.command)();
    // The command shows its mode at once; its USB scan waits for the ports the links held.
    EXPECT_EQ(Checks(frame), c.afterCommand);
    EXPECT_EQ(frame.Scan().NetworkScan().m_nConnectionMode, c.mode);
    EXPECT_TRUE(frame.DeviceLinks().m_FoundDevices.empty());
    EXPECT_EQ(frame.DeviceLinks().DirectConnectionDevice(), nullptr);
    frame.Scan().NetworkScan().OnCommandStep();  // after the 300 ms wait
    CSDevice* direct = frame.DeviceLinks().DirectConnectionDevice();
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(frame.Deletions().WasDeleted(found));
    if (previous)
      EXPECT_TRUE(frame.Deletions().WasDeleted(previous));  // the earlier one was closed and deleted
    EXPECT_NE(frame.Deletions().Tag(direct), previous);
    EXPECT_EQ(direct->m_nLinkType, 0);  // USB
    EXPECT_EQ(direct->m_bScanning, 1);
    EXPECT_EQ(frame.DeviceLinks().LinkedDevice(), direct);
    EXPECT_TRUE(frame.DeviceLinks().m_FoundDevices.empty());
    EXPECT_EQ(frame.Scan().NetworkScan().m_nConnectionMode, c.mode);
    EXPECT_EQ(Checks(frame), c.afterCommand);
    EXPECT_FALSE(frame.Canvas().IsNetworkMode());
    // The update pass marks the buttons and enables the shared handler's items.
    usb->setEnabled(false);
    frame.Router().RunUpdatePass();
    EXPECT_EQ(Checks(frame), c.afterUpdate);
    EXPECT_TRUE(usb->isEnabled());
    previous = frame.Deletions().Tag(direct);
  }
  // A scan closes and deletes the direct device before anything else.
  frame.Deletions().deleted.clear();
  frame.Panes().OnNetworkScan();
  EXPECT_TRUE(frame.Deletions().WasDeleted(previous));
  EXPECT_EQ(frame.DeviceLinks().DirectConnectionDevice(), nullptr);
  EXPECT_EQ(frame.DeviceLinks().LinkedDevice(), nullptr);
  frame.Scan().NetworkScan().OnCommandStep();  // after the 300 ms wait
  EXPECT_TRUE(frame.Canvas().IsNetworkMode());
  EXPECT_EQ(Checks(frame), (std::vector<bool>{1, 0, 0, 0}));
}

TEST(FrameScan, RegistrationPutsTheMarkBackOnNewNetworkScan) {
  TempHome home;
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.Panes().OnConnectUsbDevice();
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnScanFinished();  // registers what an ended scan found
  EXPECT_EQ(frame.Scan().NetworkScan().m_nConnectionMode, 1);
  EXPECT_EQ(Checks(frame), (std::vector<bool>{1, 0, 0, 0}));
}

// The network choice dialog, answered as a user would: the preselected address shows, Cancel
// chooses nothing, another entry then Start chooses that one.
TEST(FrameScan, NetworkChoiceThroughTheDialog) {
  TempHome home;
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  const QStringList addresses = {"10.1.2.3", "127.0.0.1", "192.168.7.9"};
  struct Case {
    int preselected;
    int keyUps;  // moves up the list before pressing
    bool ok;
    int chosen;
  };
  for (const Case c : {Case{1, 0, true, 1}, Case{1, 0, false, -1}, Case{2, 2, true, 0}, Case{0, 0, true, 0}}) {
    QString shown, caption;
    QTimer::singleShot(0, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      ASSERT_NE(dlg, nullptr);
      caption = dlg->windowTitle();
      auto* combo = dlg->findChild<QComboBox*>();
      ASSERT_NE(combo, nullptr);
      shown = combo->currentText();
      for (int k = 0; k < c.keyUps; ++k)
        QTest::keyClick(combo, Qt::Key_Up);
      for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
        if (b->text() == (c.ok ? "Start" : "Cancel")) {
          b->click();
          return;
        }
      ADD_FAILURE() << "no button";
    });
    EXPECT_EQ(frame.Scan().ChooseNetwork(addresses, c.preselected), c.chosen) << c.preselected << c.keyUps;
    EXPECT_EQ(caption, "Select Network for Scan.");
    EXPECT_EQ(shown, addresses[c.preselected]);
  }
}

// Another program holds the command port 9001 and the discovery port 4578: the scan names both
// in the log and in a message box, still runs, and does not end saying that nothing exists.
TEST(FrameScan, PortsHeldByAnotherProgramAreNamed) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  FakePrompts prompts;
  qxms::net::Socket commands = qxms::net::TcpListen({0, 9001}, 5);
  qxms::net::Socket discovery = qxms::net::OpenUdp({0, 4578}, false, false);
  ASSERT_TRUE(commands.IsValid() && discovery.IsValid());
  ScanFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimings{}.Scaled(0.02));
  frame.Panes().OnNetworkScan();
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();
  const QString text = "Port 9001 is held by another program: its replies cannot be received.\r\n"
                       "Port 4578 is held by another program: its replies cannot be received.";
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, text);
  EXPECT_EQ(prompts.boxes[0].caption, "Network Ports");
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains(text + "\r\n"));
  EXPECT_EQ(frame.result, 0);
  EXPECT_EQ(frame.status, "Scan incomplete: replies could not be received (port 9001, 4578)");
}

// The window closed while the scan runs in its modal dialog (a close the window manager asks
// for reaches the window through the watch on its close button): the scan stops with a line
// saying so, the dialog ends, and the window closes.
TEST(FrameScan, ClosingTheWindowDuringAScanStopsTheScanAndCloses) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  FakePrompts prompts;
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  frame.Window().show();
  bool scanRan = false;
  bool dialogShown = false;
  // The first pass of the dialog's own loop.
  QTimer::singleShot(0, &frame.Window(), [&] {
    scanRan = frame.Scan().NetworkScan().ScanRunning();
    dialogShown = frame.Scan().NetworkScan().ScanDialog() && frame.Scan().NetworkScan().ScanDialog()->isVisible();
    frame.Window().close();
  });
  frame.Panes().OnNetworkScan();
  frame.Scan().NetworkScan().OnCommandStep();
  frame.Scan().NetworkScan().OnCommandStep();  // the dialog, until the close ends it
  EXPECT_TRUE(scanRan);
  EXPECT_TRUE(dialogShown);
  EXPECT_FALSE(frame.Scan().NetworkScan().ScanRunning());
  EXPECT_EQ(frame.Scan().NetworkScan().ScanDialog(), nullptr);
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("Network scan stopped: the window is closing."));
  EXPECT_TRUE(frame.Window().isVisible()) << "the close follows the dialog's end";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.Window().isVisible(); }, 3000));
  EXPECT_TRUE(prompts.boxes.empty());
}

// The scan command deletes the switchers with the configuration, and its first step the units
// found before: neither tree holds an item of theirs once the command or the step returns,
// before any paint or input. Each tree is built again on a later pass of the loop, the pass
// after the command left to its paint.
TEST(FrameScan, TheTreesDropTheDeletedItemsAtOnceAndAreBuiltOnLaterPasses) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());  // the command starts the scan sockets
  FakePrompts prompts;
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
  CDragDropTreeCtrl& devices = *frame.Panes().ProjectView()->Tree();
  CDragDropTreeCtrl& ipSystem = *frame.Panes().ControllerView()->Tree();
  // A configuration in the IP System tree and a found controller in the Devices tree.
  auto sw = std::make_unique<CSDevice>();
  sw->SetOwner(&frame.DeviceLinks());
  sw->m_nKind = KIND_IP_SWITCHER;
  sw->m_strModel = DeviceModelText(KIND_IP_SWITCHER);
  ASSERT_TRUE(frame.Panes().IPSwitcher().CreateIPSwitcher(*sw, QStringLiteral("Hall"), 3, 2, 1));
  sw->m_bModified = 0;  // saved: the command asks nothing
  ASSERT_EQ(frame.DeviceLinks().m_SwitcherDevices.size(), 2u);
  frame.DeviceLinks().m_SwitcherDevices.push_back(std::move(sw));
  auto controller = std::make_unique<CSDevice>(&frame.DeviceLinks());
  controller->m_nKind = 34;
  controller->m_Dev.m_strIP = QStringLiteral("127.0.0.7");
  frame.DeviceLinks().m_FoundDevices.push_back(std::move(controller));
  frame.Scan().NetworkScan().m_nConnectionMode = 1;
  frame.Panes().RefreshProjectView();
  frame.Panes().ControllerView()->RefreshTree(false);

  auto dataOf = [](CDragDropTreeCtrl& tree) {
    std::set<const void*> data;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
      if (const auto d = tree.GetItemData(*it))
        data.insert(reinterpret_cast<const void*>(d));
    return data;
  };
  auto passesUntilBuilt = [&] {
    int passes = 0;
    while (passes < 20 &&
           (frame.Panes().ProjectView()->TreeBuildPending() || frame.Panes().ControllerView()->TreeBuildPending())) {
      QCoreApplication::sendPostedEvents();
      ++passes;
    }
    return passes;
  };
  auto shared = [](const std::set<const void*>& a, const std::set<const void*>& b) {
    return std::any_of(a.begin(), a.end(), [&](const void* d) { return b.count(d) != 0; });
  };
  std::set<const void*> configuration = dataOf(ipSystem);
  configuration.insert(frame.DeviceLinks().m_SwitcherDevices[2].get());
  ASSERT_GT(configuration.size(), 3u);
  ASSERT_TRUE(dataOf(devices).count(frame.DeviceLinks().m_FoundDevices[0].get()));

  frame.Panes().OnNetworkScan();
  EXPECT_EQ(devices.topLevelItemCount(), 0);
  EXPECT_EQ(ipSystem.topLevelItemCount(), 0);
  QCoreApplication::sendPostedEvents();  // the command's paint
  EXPECT_TRUE(frame.Panes().ProjectView()->TreeBuildPending());
  EXPECT_EQ(devices.topLevelItemCount(), 0);
  EXPECT_LE(passesUntilBuilt(), 6) << "a few passes at most";
  EXPECT_FALSE(frame.Panes().ProjectView()->TreeBuildPending() || frame.Panes().ControllerView()->TreeBuildPending());
  ASSERT_EQ(devices.topLevelItemCount(), 1);
  EXPECT_EQ(devices.topLevelItem(0)->text(0), "127.0.0.***");
  EXPECT_FALSE(shared(dataOf(devices), configuration));
  EXPECT_EQ(ipSystem.topLevelItemCount(), 0) << "only the scan's two switchers are left";

  // The first step deletes the units found before.
  const std::set<const void*> units = dataOf(devices);
  ASSERT_TRUE(units.count(frame.DeviceLinks().m_FoundDevices[0].get()));
  frame.Scan().NetworkScan().OnCommandStep();
  EXPECT_TRUE(frame.DeviceLinks().m_FoundDevices.empty());
  EXPECT_EQ(devices.topLevelItemCount(), 0);
  EXPECT_LE(passesUntilBuilt(), 6);
  ASSERT_EQ(devices.topLevelItemCount(), 1);
  EXPECT_EQ(devices.topLevelItem(0)->text(0), "127.0.0.***");
  EXPECT_FALSE(shared(dataOf(devices), units));
  EXPECT_TRUE(prompts.boxes.empty());
}

// The scan's dialog shows at the command, before its waits (the window behind it blocked, Esc
// doing nothing while the waits run), and is the one the scan runs in through the window's own
// RunScanDialog: its start begins the scan's timers, the scan reports into it, and it goes when
// it ends. The probe's workers are started in the query's spacing, a few a pass, and are the
// ones the probe hands its entries to: its first tick starts none.
TEST(FrameScan, TheDialogShownAtTheCommandIsTheOneTheScanRunsIn) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  FakePrompts prompts;
  Units units;
  units.Add("127.0.0.2", false, "NV540", "Enc2");
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  frame.Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  const auto dialogs = [&] { return frame.Window().findChildren<CDialogNetScan*>(); };
  frame.Panes().OnNetworkScan();
  ASSERT_EQ(dialogs().size(), 1);
  CDialogNetScan* const made = dialogs().front();
  EXPECT_TRUE(made->isVisible());
  EXPECT_EQ(made->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(made->m_nProgress, 0);
  EXPECT_EQ(made->GetDlgItem(progress::IDC_STOP)->isEnabled(), false);
  EXPECT_EQ(qobject_cast<QLineEdit*>(made->GetDlgItem(progress::IDC_EDIT_TARGET))->text(), "127.0.0.***");
  QTest::keyClick(made, Qt::Key_Escape);
  EXPECT_TRUE(made->isVisible()) << "Esc ended the dialog before the scan ran in it";
  EXPECT_EQ(frame.Scan().NetworkScan().m_nScanTicks, 0);

  frame.Scan().NetworkScan().OnCommandStep();  // the query; the spacing begins
  CDeviceProbe& probe = frame.Scan().NetworkScan().Probe();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(probe.StandingWorkers(), 0) << "started in the query's own turn";
  for (int pass = 0; pass < 40 && probe.StandingWorkers() < probe::kWorkers; ++pass)
    QCoreApplication::sendPostedEvents();
  EXPECT_EQ(probe.StandingWorkers(), probe::kWorkers);
  EXPECT_EQ(dialogs().size(), 1);

  // The dialog's own loop: the ticks are driven in place of the 30 ms timer.
  CDialogNetScan* shown = nullptr;
  bool visible = false;
  int ticksAtStart = -1;
  int standingAtStart = -1;
  int standingAfterFirstTick = -1;
  QString midScan, summary;
  QTimer::singleShot(0, &frame.Window(), [&] {
    shown = frame.Scan().NetworkScan().ScanDialog();
    if (!shown)
      return;
    visible = shown->isVisible();
    ticksAtStart = frame.Scan().NetworkScan().m_nScanTicks;
    standingAtStart = probe.StandingWorkers();
    frame.Canvas().KillTimerByKind(scan::kTimerKindScan);
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    while (std::chrono::steady_clock::now() < end) {
      frame.Scan().NetworkScan().OnScanTimer();
      if (standingAfterFirstTick < 0)
        standingAfterFirstTick = probe.StandingWorkers();
      QCoreApplication::sendPostedEvents(&frame.Window(), qxms::QxmsMessageEvent::EventType());
      if (frame.Scan().NetworkScan().m_nScanTicks == 100)
        midScan = shown->m_strStatus;
      if (frame.Scan().NetworkScan().m_nScanProgress == 0 && frame.Scan().NetworkScan().m_nScanTicks > 0)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    summary = shown->m_strStatus;
    shown->EndDialog(1);
  });
  frame.Scan().NetworkScan().OnCommandStep();  // the scan request, then the dialog until it ends
  EXPECT_EQ(shown, made);
  EXPECT_TRUE(visible);
  EXPECT_EQ(ticksAtStart, 0);
  EXPECT_EQ(standingAtStart, probe::kWorkers) << "the scan's start kept the idle workers";
  EXPECT_EQ(standingAfterFirstTick, probe::kWorkers);
  EXPECT_TRUE(midScan.startsWith("Scanning ... (")) << midScan.toStdString();
  EXPECT_EQ(summary, "Found Tessaly Devices:  Video over IP - 1 ,  Other - 0");
  EXPECT_EQ(frame.Scan().NetworkScan().ScanDialog(), nullptr);
  EXPECT_TRUE(dialogs().isEmpty()) << "the dialog goes with its scan";
  EXPECT_TRUE(prompts.boxes.empty());
}

// Add to Scan keeps the units found before: the Devices tree, emptied in the command, is built
// again in the place the user had scrolled to.
TEST(FrameScan, AddToScanBuildsTheDevicesTreeAgainWhereItWasScrolled) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  FakePrompts prompts;
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  frame.Window().resize(800, 500);
  for (int i = 0; i < 80; ++i) {
    auto controller = std::make_unique<CSDevice>(&frame.DeviceLinks());
    controller->m_nKind = 34;
    controller->m_Dev.m_strIP = QStringLiteral("127.0.1.%1").arg(i + 1);
    frame.DeviceLinks().m_FoundDevices.push_back(std::move(controller));
  }
  frame.Scan().NetworkScan().m_nConnectionMode = 1;
  frame.Scan().NetworkScan().m_strOwnIP = QStringLiteral("127.0.0.1");
  frame.Panes().RefreshProjectView();
  CDragDropTreeCtrl& devices = *frame.Panes().ProjectView()->Tree();
  CSDevice* const placed = frame.DeviceLinks().m_FoundDevices[40].get();
  devices.scrollToItem(static_cast<QTreeWidgetItem*>(placed->m_hItem), QAbstractItemView::PositionAtTop);
  const auto topData = [&] {
    QTreeWidgetItem* top = devices.itemAt(0, 0);
    return top ? reinterpret_cast<void*>(devices.GetItemData(top)) : nullptr;
  };
  ASSERT_EQ(topData(), placed) << "the tree is tall enough to scroll";

  frame.Panes().OnAddToScan();
  EXPECT_EQ(devices.topLevelItemCount(), 0);
  for (int pass = 0; pass < 20 && frame.Panes().ProjectView()->TreeBuildPending(); ++pass)
    QCoreApplication::sendPostedEvents();
  ASSERT_FALSE(frame.Panes().ProjectView()->TreeBuildPending());
  EXPECT_EQ(topData(), placed);
  frame.Scan().NetworkScan().OnCommandStep();  // Add to Scan's first step keeps the lists and the place
  for (int pass = 0; pass < 20 && frame.Panes().ProjectView()->TreeBuildPending(); ++pass)
    QCoreApplication::sendPostedEvents();
  EXPECT_EQ(topData(), placed);
  EXPECT_TRUE(prompts.boxes.empty());
}
