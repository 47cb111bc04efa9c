// A unit of a simulator profile behind a simulated USB port (a pty the simulator makes),
// connected through the main window and shown on its panel in the Properties pane.
#pragma once

#include "app/docking/dockingpanes.h"
#include "app/log/messagepane.h"
#include "app/panes/propertiesview.h"
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace paneloverusb {
constexpr int kStartMs = 20000;  // a hang guard: a wait ends when it holds; a sanitizer build starts slowly

// Waits with the window's command timer ticking every 100 ms and the unit's link steps (a
// restart's wait) run as they come, so a restart takes ticks, not its seconds. `unit` is read
// at each turn: a fixture may make it during the wait.
template <class Frame>
bool WaitStepping(Frame& frame, CSDevice* const& unit, const std::function<bool()>& done) {
  QElapsedTimer since;
  since.start();
  return QTest::qWaitFor(
      [&] {
        if (since.elapsed() >= 100) {
          frame.Canvas().OnCommandTimer();
          since.restart();
        }
        for (int i = 0; i < 50 && unit && !unit->m_LinkSteps.empty(); ++i)
          unit->RunPendingSteps();
        return done();
      },
      kStartMs);
}
}  // namespace paneloverusb

// The unit of `profile` behind a simulated USB port, connected through the main window and
// shown on its panel in the Properties pane. `Frame` runs the window; WaitUntil is how a test
// waits on it.
template <class Frame>
class PanelOverUsb : public ::testing::Test {
protected:
  PanelOverUsb(QString profile, int kind, int slot, bool verbose)
      : m_profile(std::move(profile)), m_kind(kind), m_slot(slot), m_verbose(verbose) {}
  virtual bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, paneloverusb::kStartMs); }
  void SetUp() override {
    ASSERT_TRUE(CopyPanelTemplates(home));
    const QString link = home.Path() + "ttyHC";
    QStringList args{"--profile", m_profile, "--link", link, "--image", home.Path() + "written.bin"};
    // What the simulator received, for the tests that read it; else its log is not kept.
    sim.setProcessChannelMode(m_verbose ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (m_verbose)
      args << "--verbose";
    args << m_extraArgs;
    sim.start(SimPath("/sim_controller"), args);
    while (!sim.canReadLine() && sim.waitForReadyRead(paneloverusb::kStartMs)) {
    }
    ASSERT_FALSE(sim.readLine().trimmed().isEmpty());
    ports = std::make_unique<ScopedEnv>("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData());
    ReloadComPortTable();
    ASSERT_TRUE(frame.Create());
    frame.Panes().OnConnectUsbDevice();
    frame.Scan().NetworkScan().OnCommandStep();  // after the 300 ms wait
    unit = frame.DeviceLinks().DirectConnectionDevice();
    ASSERT_NE(unit, nullptr);
    CDialogProperties& host = frame.Panes().m_pPropertiesView->Host();
    panel = static_cast<CTaskDevicePanel*>(host.Panel(m_slot));
    // Identified and its first session over; then, with the Properties pane open, chosen in
    // the Devices pane.
    ASSERT_TRUE(WaitUntil([&] {
      return unit->m_nKind == m_kind && unit->m_pController && unit->m_pController->IsQueueEmpty() &&
             unit->m_pController->m_bReady;
    })) << frame.Log().m_StatusLog.Text().toStdString();
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame.Selection().SelectCanvasDevice(unit, true);
    frame.Selection().ShowCanvasPanelNow();
    ASSERT_EQ(host.ShownPanel(), panel);
    ASSERT_EQ(panel->Device(), unit);
  }
  void TearDown() override {
    if (unit)
      unit->StopTimer();
    sim.terminate();
    if (!sim.waitForFinished(paneloverusb::kStartMs))
      sim.kill();
    ports.reset();
    ReloadComPortTable();
  }

  QString Shown() const { return frame.Log().MessagePane()->Line(); }

  QString m_profile;
  QStringList m_extraArgs;  // more of the simulator's arguments, set by a test's fixture
  int m_kind;
  int m_slot;
  bool m_verbose;
  TempHome home;
  QProcess sim;
  QByteArray simLog;
  std::unique_ptr<ScopedEnv> ports;
  FakePrompts prompts;
  Frame frame;
  CSDevice* unit = nullptr;
  CTaskDevicePanel* panel = nullptr;
};

