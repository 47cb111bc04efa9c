// The selection without the window: a fake host records what the selection asks of it, and the
// real request ring takes a record's status queries.
#include "app/selection/selectionrouting.h"

#include "device/csdevice.h"
#include "network/iptvfakes.h"

#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FakeSelectionHost : public ISelectionHost {
public:
  CPropertiesView* PropertiesView() override { return nullptr; }
  void FitPropertiesPane() override {}
  CChildView* CanvasView() override { return nullptr; }
  CSDevice* DirectDevice() override { return direct; }
  void ShowEveryDeviceCategory() override { calls << "every category"; }
  void ClearSelectedElement() override { calls << "no element"; }
  CSDevice* EditedIPSwitcher() override { return nullptr; }
  void StopPreview() override { calls << "preview stops"; }
  void RefreshProjectView() override { calls << "devices tree"; }
  void RefreshAllDevices(int kind, int index) override { calls << QStringLiteral("refresh %1 %2").arg(kind).arg(index); }
  QString FormatTimeStamp() override { return QString(); }
  void AddStatusLine(const QString& text) override { log << text; }
  void AddStatusLineTimed(const QString& text) override { log << text; }
  bool IsWindowGoing() override { return false; }
  CSDevice* direct = nullptr;
  QStringList calls, log;
};

// A device whose link is only counted.
class CountingDevice : public CSDevice {
public:
  void CloseLink() override { ++closes; }
  void OnLinkOpened(bool) override { ++opens; }
  int closes = 0, opens = 0;
};

// One selection at a time: each device's link closes as it leaves its slot, a record takes the
// place of both devices and queues its status queries, a port takes the record's, and a device
// going takes its port with it.
TEST(SelectionRoutingAlone, OneSelectionAtATimeAndEachLinkClosesAsItLeaves) {
  QObject window;
  FakeIPHost ipHost;
  FakeIPSockets ipSockets;
  CIPCommandEngine engine(&ipHost, &ipSockets);
  engine.Receivers[0].IPAddress = "127.0.0.20";
  engine.Receivers[1].IPAddress = "127.0.0.21";
  engine.ReceiverCount = 2;
  FakeSelectionHost host;
  CSelectionRouting selection(host, window, engine);
  CountingDevice selected, canvas, direct;
  host.direct = &direct;

  selection.SelectDevice(&selected, false);
  EXPECT_EQ(selection.m_pSelectedDevice, &selected);
  EXPECT_EQ(selected.opens, 1);
  selection.SelectCanvasDevice(&canvas, false);
  EXPECT_EQ(selection.m_pSelectedDevice, nullptr);
  EXPECT_EQ(selected.closes, 1);
  EXPECT_EQ(selection.m_pCanvasDevice, &canvas);
  EXPECT_EQ(canvas.opens, 1);
  EXPECT_EQ(host.calls, (QStringList{"no element", "preview stops"}));
  EXPECT_FALSE(selection.CanvasShowPending()) << "no canvas: no panel to wait for";

  // A receiver counted lost: its queries are queued and the window binds again once.
  engine.Receivers[1].MissCount = CIPCommandEngine::kLostScore + 1;
  selection.SelectIPReceiver(&engine.Receivers[1], true, false);
  EXPECT_EQ(selection.m_pCanvasDevice, nullptr);
  EXPECT_EQ(canvas.closes, 1);
  EXPECT_EQ(engine.SelectedRx, 1);
  EXPECT_EQ(selection.SelectedReceiverIndex(), 1);
  EXPECT_EQ(engine.QueuedCount(), 12);
  EXPECT_EQ(engine.QueuedAt(0).CommandCode, 31) << "the first query queued first";
  EXPECT_EQ(engine.QueuedAt(11).CommandCode, 263);
  EXPECT_EQ(host.calls.back(), QStringLiteral("refresh %1 1").arg(CIPCommandEngine::kLostReceiverKind));

  CountingDevice sw;
  sw.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  selection.SelectSwitcherOutput(sw.m_Outputs[0].get(), true);
  EXPECT_EQ(selection.SelectedReceiver(), nullptr);
  EXPECT_EQ(selection.m_pSelectedPort, sw.m_Outputs[0].get());
  selection.ForgetDevice(&sw);
  EXPECT_EQ(selection.m_pSelectedPort, nullptr);

  // The directly connected device shows every category of the Devices tree.
  selection.SelectDevice(&direct, false);
  EXPECT_EQ(host.calls.back(), "every category");
  selection.CloseLinks();
  EXPECT_EQ(direct.closes, 1);
  EXPECT_EQ(selection.m_pSelectedDevice, nullptr);
}

}  // namespace
