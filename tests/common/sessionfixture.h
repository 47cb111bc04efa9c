// A property panel's session against a simulated unit. On a pty, found as on "USB"
// (`UsbPanelSession`): the main window as the device and the panels see it, Properties on a
// screen of its own, the simulator and the ticks that drive the link; a test takes its panel
// from `host` after SetUp and owns the device it connects. Over the network: the simulator's
// start and the master-controller link with the window's part in its messages.
#pragma once

#include "common/testutil.h"
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/controllerlinkhost.h"
#include "network/mastercontrollerlink.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "platform/clock.h"
#include "platform/message.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace session {

constexpr int kStartMs = 20000;      // a sanitizer build starts slowly
constexpr int kReplyWaitMs = 3000;   // the most a simulated reply may take
constexpr int kSessionTicks = 3000;  // more than a whole session needs

inline void NoWaitAllowed(int ms) { ADD_FAILURE() << "the link waited " << ms << " ms on the UI thread"; }

// The main window as the device and the panels see it: the device it selects (or makes the
// canvas device) is the one Properties shows, and showing it again refills the panel.
class FakeWindow : public FakeDeviceHost, public FakePropertiesFrame {
public:
  // One log, as the main window keeps: the panels' lines join the device's.
  void AddStatusLine(const QString& text) override { FakeDeviceHost::AddStatusLine(text); }
  void AddStatusLineTimed(const QString& text) override { FakeDeviceHost::AddStatusLineTimed(text); }
  void ShowDevicePropertiesIfSelected(CSDevice* device) override {
    FakeDeviceHost::ShowDevicePropertiesIfSelected(device);
    if (device && (device == selectedDevice || device == canvasDevice) && host)
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, device);
  }
};

// The panel logic's part in showing the device: with a window, the main window shows it again
// (the status report's values reach the panel that way).
class PanelLogic : public FakeSwitcherPanelLogic {
public:
  void ShowInProperties(CSDevice& device) override {
    FakeSwitcherPanelLogic::ShowInProperties(device);
    if (window)
      window->ShowDevicePropertiesIfSelected(&device);
  }
  IDeviceHost* window = nullptr;
};

// The main window's part in WM_SERIAL_DATA: hand the message to the device.
class SerialDataHandler : public QObject {
public:
  explicit SerialDataHandler(CSDevice* device) : m_device(device) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA)
      m_device->OnCommRead(m->wParam, m->lParam);
    return true;
  }

private:
  CSDevice* m_device;
};

// Starts the simulator with `arguments` and waits for the line it writes once it listens.
inline bool StartSimulator(QProcess& sim, const QStringList& arguments) {
  sim.setProgram(SimPath("/sim_controller"));
  sim.setArguments(arguments);
  sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sim.start();
  while (!sim.canReadLine() && sim.waitForReadyRead(kStartMs)) {
  }
  return !sim.readLine().trimmed().isEmpty();
}

inline void StopSimulator(QProcess& sim) {
  if (sim.state() == QProcess::NotRunning)
    return;
  sim.terminate();
  if (!sim.waitForFinished(kStartMs))
    sim.kill();
}

// Runs the events of `ms` milliseconds: what the link's socket thread posted arrives.
inline void PumpMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The main window's part in the link's messages 6300 (data) and 6302 (lost).
class LinkMessages : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_CONTROLLER_TCP_DATA && link)
      link->OnControllerData();
    else if (m->message == qxms::WM_CONTROLLER_TCP_LOST && link)
      link->OnControllerClosed(m->wParam);
    return true;
  }
  CMasterControllerLink* link = nullptr;
};

// The master-controller TCP link as the main window keeps it: its messages come back through
// `poster`, and devices reach it through `adapter`.
struct TcpLink {
  void Open(IControllerLinkHost* host) {
    link = std::make_unique<CMasterControllerLink>(host);
    link->SetWindow(&poster);
    adapter = std::make_unique<CControllerTcpAdapter>(*link);
    messages.link = link.get();
  }

  LinkMessages messages;
  qxms::QtMessagePoster poster{&messages};
  std::unique_ptr<CMasterControllerLink> link;
  std::unique_ptr<CControllerTcpAdapter> adapter;
};

}  // namespace session

class UsbPanelSession : public ::testing::Test {
protected:
  // `showAgain`: a status report shows the device in Properties again.
  UsbPanelSession(int screenHeight, bool showAgain) : m_screenHeight(screenHeight) {
    if (showAgain)
      panelLogic.window = &window;
  }

  void SetUp() override {
    CSDevice::SetLinkWait(&session::NoWaitAllowed);
    qxms::SetClock(&clock);
    window.panelLogic = &panelLogic;
    window.host = &host;
    host.m_pMainFrame = &window;
    screen.resize(400, m_screenHeight);
    ASSERT_TRUE(host.Create(&screen));
    host.setGeometry(screen.rect());
    screen.show();
  }
  void TearDown() override {
    session::StopSimulator(sim);
    CSDevice::SetLinkWait(nullptr);
    qxms::SetClock(nullptr);
    qunsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
  }

  // The simulator of `profile` on a pty, which the USB scan then finds first.
  bool StartSimulator(const char* profile, const QStringList& options = {}) {
    const QString link = dir.path() + "/ttySIM0";
    statePath = dir.path() + "/state.json";
    if (!session::StartSimulator(sim, QStringList{"--profile", QString::fromLatin1(profile)} + options +
                                          QStringList{"--link", link, "--state", statePath}))
      return false;
    qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
    ReloadComPortTable();
    return true;
  }

  // The window owns the device, and its serial messages reach it.
  void Own(CSDevice& d) {
    d.SetOwner(&window);
    handler = std::make_unique<session::SerialDataHandler>(&d);
    poster = std::make_unique<qxms::QtMessagePoster>(handler.get());
    window.poster = poster.get();
  }

  // Ticks the link until `done`, giving each command sent up to 3 s for its reply.
  bool RunUntil(CSDevice& d, const std::function<bool()>& done) {
    for (int i = 0; i < session::kSessionTicks; ++i) {
      const bool wasReady = !d.m_pController || d.m_pController->m_bReady;
      window.ticker.Tick(1);
      const bool sent =
          d.m_pController && !d.m_pController->m_bReady && (wasReady || d.m_pController->m_nIdleTicks == 0);
      if (sent)
        (void)QTest::qWaitFor([&] { return d.m_pController->m_bReady != 0; }, session::kReplyWaitMs);
      QCoreApplication::processEvents();
      if (done())
        return true;
    }
    return false;
  }
  static bool Idle(const CSDevice& d) {
    // Nothing queued, no reply awaited, and no pause (the network restart after new addresses)
    // still to run.
    return d.m_pController && d.m_pController->IsQueueEmpty() && d.m_pController->m_bReady && d.m_LinkSteps.empty();
  }

  Json::Value SimState() const {
    Json::Value state;
    LoadJsonFile(statePath, state);
    return state;
  }
  // The simulator, another process, rewrites its state file when a command changed a setting.
  bool StateShows(const std::function<bool(const Json::Value&)>& test) {
    return QTest::qWaitFor([&] { return test(SimState()); }, session::kReplyWaitMs);
  }

  qxms::FakeClock clock;
  session::FakeWindow window;
  session::PanelLogic panelLogic;
  QWidget screen;
  CDialogProperties host;
  std::unique_ptr<session::SerialDataHandler> handler;
  std::unique_ptr<qxms::QtMessagePoster> poster;
  QTemporaryDir dir;
  QString statePath;
  QProcess sim;

private:
  int m_screenHeight;
};
