// The canvas without the window: a plain main window holds its view, a fake host records what the
// canvas asks of the window, and the real request ring takes the ticks that are its own.
#include "app/canvas/framecanvas.h"

#include "core/undorecord.h"
#include "network/ipcommandengine.h"
#include "network/iptvfakes.h"

#include <QMainWindow>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

class FakeCanvasHost : public IFrameCanvasHost {
public:
  void OnScanTimer() override { calls << "scan"; }
  void OnPreviewTimer() override { calls << "previews"; }
  void StepSwitcherDownload() override { calls << "switcher download"; }
  bool StepFirmwareUpload() override {
    calls << "upload";
    return uploading;
  }
  void OnProjectClockTick() override { calls << "clock"; }
  bool HasWindow() override { return true; }
  bool IsNetworkMode() override { return true; }
  void SetZoom(int percent, bool apply) override { calls << QStringLiteral("zoom %1 %2").arg(percent).arg(apply); }
  void SetFitToWindow(int, bool) override {}
  void AddStatusLine(const QString& text) override { log << text; }
  void AddStatusLineTimed(const QString& text) override { log << text; }
  void PushUndoCommand(std::unique_ptr<CUndoRecord>) override {}
  void LogButtonPressed(const QString&) override {}
  void OnProjectReleased(CDeviceProject*) override {}
  CElement* GetSelectedElement() override { return nullptr; }
  int GetEditMode() override { return 0; }
  void SetEditMode(int, bool) override {}
  void ShowElementMenu(int, int) override {}
  void OnCanvasHook(CElement*, bool) override {}
  bool HoldPanelPress(CDeviceProject*, std::function<void(CDeviceProject&)>) override { return false; }
  void ShowObjectProperties(CSDevice*) override {}
  void SelectIPReceiver(IPReceiverInfo* record) override { selectedReceiver = record; }
  IODeviceInfo* SelectedSwitcherOutput() override { return nullptr; }
  void SelectSwitcherOutput(IODeviceInfo*, bool) override {}
  CSDevice* NV540DecoderAt(int) override { return nullptr; }
  bool IsPreviewRunning() override { return false; }
  void StartPreview() override {}
  void StopPreview() override {}
  void NoteUserGroup(int, bool) override {}
  bool uploading = false;
  IPReceiverInfo* selectedReceiver = nullptr;
  QStringList calls, log;
};

struct CanvasAlone {
  FakeIPHost ipHost;
  FakeIPSockets ipSockets;
  CIPCommandEngine engine{&ipHost, &ipSockets};
  FakeCanvasHost host;
  QMainWindow window;
  CFrameCanvas canvas{host, window, engine};
  CTimerService& Timers() { return canvas.View()->Timers(); }
  // The timer id of the kind's slot; 0 when no slot holds the kind.
  int TimerOf(int kind) {
    for (int slot = 1; slot <= CTimerService::kSlotCount; ++slot)
      if (Timers().SlotKind(slot) == kind)
        return slot + 1;
    return 0;
  }
};

// The canvas's view ticks each job's owner through the host, the project's clock too.
TEST(FrameCanvasAlone, EachTimerKindReachesItsOwner) {
  CanvasAlone c;
  ASSERT_TRUE(c.canvas.CreateCanvasView());
  EXPECT_EQ(c.window.centralWidget(), c.canvas.View());
  EXPECT_EQ(c.canvas.View()->MainFrame(), &c.canvas);
  const struct {
    int kind;
    const char* call;
  } cases[] = {{5, "scan"}, {23, "previews"}, {28, "switcher download"}};
  for (const auto& k : cases) {
    c.host.calls.clear();
    c.canvas.AddTimer(k.kind, 0.1);
    const int id = c.TimerOf(k.kind);
    ASSERT_NE(id, 0) << k.kind;
    c.Timers().Tick(id);
    EXPECT_EQ(c.host.calls, QStringList{k.call}) << k.kind;
    c.canvas.KillTimerByKind(k.kind);
    EXPECT_EQ(c.TimerOf(k.kind), 0) << k.kind;
  }
  c.host.calls.clear();
  c.Timers().Tick(CTimerService::kClockTimerId);
  EXPECT_EQ(c.host.calls, QStringList{"clock"});

  // Once the window goes, nothing reaches the host any more.
  c.canvas.DetachView();
  c.host.calls.clear();
  c.canvas.AddTimer(5, 0.1);
  c.Timers().Tick(c.TimerOf(5));
  c.Timers().Tick(CTimerService::kClockTimerId);
  EXPECT_TRUE(c.host.calls.isEmpty());
}

// Kind 4 is the wait dialog's countdown first, the TFTP upload's step without a dialog; with
// neither it stops and the countdown is zero.
TEST(FrameCanvasAlone, TheWaitTickStopsOnlyWhenNothingWaits) {
  const struct {
    bool dialog, uploading;
    bool kept;
    int secondsAfter;
    QStringList calls;
  } cases[] = {
      {true, true, true, 2, {}},             // the countdown goes on; the upload is not asked
      {false, true, true, 3, {"upload"}},    // the upload steps
      {false, false, false, 0, {"upload"}},  // nothing waits: kind 4 stops
  };
  for (const auto& k : cases) {
    CanvasAlone c;
    ASSERT_TRUE(c.canvas.CreateCanvasView());
    c.engine.WaitDialog = k.dialog;
    c.engine.WaitSeconds = 3;
    c.host.uploading = k.uploading;
    c.canvas.AddTimer(CIPCommandEngine::kTimerWait, 1.0);
    c.Timers().Tick(c.TimerOf(CIPCommandEngine::kTimerWait));
    EXPECT_EQ(c.TimerOf(CIPCommandEngine::kTimerWait) != 0, k.kept) << k.dialog << k.uploading;
    EXPECT_EQ(c.engine.WaitSeconds, k.secondsAfter) << k.dialog << k.uploading;
    EXPECT_EQ(c.host.calls, k.calls) << k.dialog << k.uploading;
  }
}

// The switcher panels find a receiver by its MAC in the listed part of the ring's table: a MAC
// not read yet matches nothing, and a choice past the listed part selects nothing.
TEST(FrameCanvasAlone, PanelServicesMatchOnlyListedReceiversByKnownMAC) {
  CanvasAlone c;
  c.engine.Receivers[0].IPAddress = "127.0.0.20";
  c.engine.Receivers[0].MACAddress = "00:11:22:33:44:55";
  c.engine.Receivers[0].GroupID = 7;
  c.engine.Receivers[1].IPAddress = "127.0.0.21";  // its MAC not read yet
  c.engine.Receivers[2] = c.engine.Receivers[0];
  c.engine.ReceiverCount = 2;
  CFramePanelServices& services = c.canvas.PanelServices();
  const struct {
    int index;
    const char* mac;
    bool found;
  } cases[] = {
      {0, "00:11:22:33:44:55", true}, {0, "00:11:22:33:44:56", false}, {1, "", false}, {2, "00:11:22:33:44:55", false},
  };
  for (const auto& k : cases) {
    QString address;
    int group = -1;
    EXPECT_EQ(services.GetIPReceiver(k.index, k.mac, address, group), k.found) << k.index << k.mac;
    EXPECT_EQ(address, k.found ? "127.0.0.20" : "") << k.index << k.mac;
    EXPECT_EQ(group, k.found ? 7 : -1) << k.index << k.mac;
  }
  services.SelectIPReceiver(2);
  EXPECT_EQ(c.host.selectedReceiver, nullptr);
  services.SelectIPReceiver(1);
  EXPECT_EQ(c.host.selectedReceiver, &c.engine.Receivers[1]);
}

}  // namespace
