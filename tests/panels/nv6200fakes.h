// The main window as the NV6200 panels and the upgrade dialogs see it: a real command engine
// over recording sockets, so that queued requests go through the ring the program uses.
#pragma once

#include "network/iptvfakes.h"
#include "panels/panelfakes.h"

#include <QStringList>

class FakeNV6200Frame : public FakePropertiesFrame {
public:
  FakeNV6200Frame() {
    engine.PrepareRequestHeader(Address(127, 0, 0, 1));
    engine.ReceiverCount = 0;
    engine.TransmitterCount = 0;
  }
  CIPCommandEngine* IPCommandEngine() override { return &engine; }
  CIPSwitcher* IPSwitcherModel() override { return switcher; }
  CSDevice* EditedIPSwitcher() override { return edited; }
  void RefreshIPSystemTree() override { ++ipSystemRefreshes; }
  void RefreshAllDevices(int kind, int index) override { lost.push_back({kind, index}); }
  void RefreshProjectView() override { ++projectRefreshes; }
  void AddStatusLine(const QString& text) override { log << text; }
  bool SaveStatusLog() override { return ++saves > 0; }

  // The ring's entries from the oldest: "address code value1|value2|target".
  QStringList Queued() const {
    QStringList out;
    for (int i = 0; i < engine.QueuedCount(); ++i) {
      const IPCommandInfo c = engine.QueuedAt(i);
      out << QStringLiteral("%1 %2 %3|%4|%5").arg(c.Address).arg(c.CommandCode).arg(c.Value1, c.Value2, c.Target);
    }
    return out;
  }
  QList<int> QueuedCodes() const {
    QList<int> out;
    for (int i = 0; i < engine.QueuedCount(); ++i)
      out << engine.QueuedAt(i).CommandCode;
    return out;
  }

  FakeIPHost ipHost;
  FakeIPSockets sockets;
  CIPCommandEngine engine{&ipHost, &sockets};
  CIPSwitcher* switcher = nullptr;
  CSDevice* edited = nullptr;
  int ipSystemRefreshes = 0, projectRefreshes = 0, saves = 0;
  std::vector<std::pair<int, int>> lost;
  QStringList log;
};
