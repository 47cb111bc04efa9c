// Stand-ins for the main window as the IP switcher model sees it, and a controller link that
// writes down every call in order.
#pragma once

#include "common/fakehost.h"
#include "device/controllertcp.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "ipswitch/ipswitcher.h"
#include "network/ipcommandengine.h"
#include "network/iptvfakes.h"

#include <QStringList>
#include <memory>
#include <set>
#include <vector>

// Like the real link: a reconnect is refused while one is under way, a send on a link that is
// not connected fails.
class RecordingLink : public IControllerTcpLink {
public:
  bool IsControllerConnected() override { return connected; }
  int ReconnectController(const QString& ip, const QString& port) override {
    if (busy)
      return 0;
    calls << "connect " + ip + ":" + port;
    connected = true;
    return 1;
  }
  void ResetControllerLink() override {
    calls << QStringLiteral("reset");
    connected = false;
  }
  bool IsControllerBusy() override { return busy; }
  void PauseControllerLink(int ms) override { calls << QStringLiteral("pause %1").arg(ms); }
  int SendRawToController(const uint8_t* bytes, int count) override {
    if (!connected)
      return 0;
    calls << "raw " + QByteArray(reinterpret_cast<const char*>(bytes), count).toHex(' ').toUpper();
    return 1;
  }
  int SendControllerCommand(const QString& text) override {
    if (!connected)
      return 0;
    calls << "text " + text;
    return 1;
  }
  // Only the texts and raw blocks, in order.
  QStringList Sent() const {
    QStringList out;
    for (const QString& c : calls)
      if (c.startsWith("text ") || c.startsWith("raw "))
        out << c;
    return out;
  }

  QStringList calls;
  bool connected = false;
  bool busy = false;
};

// The device layer's owner of the units: its controller link is the recording one.
class UnitOwner : public FakeDeviceHost {
public:
  explicit UnitOwner(IControllerTcpLink* link) : m_link(link) {}
  IControllerTcpLink* ControllerTcpLink() override { return m_link; }

private:
  IControllerTcpLink* m_link;
};

class FakeIPSwitcherHost : public IIPSwitcherHost {
public:
  int EncoderCount() override { return static_cast<int>(encoders.size()); }
  CSDevice* EncoderAt(int i) override { return encoders[static_cast<size_t>(i)].get(); }
  int DecoderCount() override { return static_cast<int>(decoders.size()); }
  CSDevice* DecoderAt(int i) override { return decoders[static_cast<size_t>(i)].get(); }
  CIPCommandEngine& IPEngine() override { return engine; }
  void SelectIPTransmitter(int index, bool, bool) override { reselected << QStringLiteral("TX %1").arg(index); }
  void SelectIPReceiver(int index, bool, bool) override { reselected << QStringLiteral("RX %1").arg(index); }
  CSDevice* SelectedDevice() override { return selected; }
  bool IsDeviceAlive(const CSDevice* device) override {
    if (!device)
      return false;
    if (device == selected || alive.count(device))
      return true;
    for (const auto* list : {&encoders, &decoders})
      for (const auto& d : *list)
        if (d.get() == device)
          return true;
    return false;
  }
  IControllerTcpLink* ControllerTcpLink() override { return link; }
  QString SwitchersFolder() override { return folder; }
  void StartPassTimer(double) override { timer = true; }
  void StopPassTimer() override { timer = false; }
  int SwitcherCount() override { return static_cast<int>(switchers.size()); }
  CSDevice* SwitcherAt(int i) override { return switchers[static_cast<size_t>(i)].get(); }
  CSDevice* ConfigurationDevice() override { return configuration; }
  void ShowDeviceOnCanvas(CSDevice* device, bool force) override {
    drawn.push_back(device);
    (void)force;
  }
  void SetElementProperty(CSDevice&, int flag, const QString& page, const QString& sub, const QString& group,
                          const QString& element, const QString& property, const QString& value) override {
    properties << QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(flag).arg(page, sub, group, element, property, value);
  }
  void ColorPanelLists(CSDevice&) override { ++colored; }
  void FillIPSwitcherLists(CSDevice&) override { ++filled; }
  void RefreshProjectView() override { ++treeRebuilds; }
  void SelectSwitcherEntry(CSDevice&, IODeviceInfo* entry, bool) override { selectedEntry = entry; }
  void RefreshIPSystemTree() override { ++ipTreeRebuilds; }
  void NoteUserGroup(int index, bool transmitter) override {
    noted << QStringLiteral("%1 %2").arg(transmitter ? "TX" : "RX").arg(index);
  }

  // An NV540 unit at 127.0.0.<host> port 23 that reported system id `sysid` for itself.
  CSDevice& AddUnit(bool decoder, int host, int sysid = 0) {
    auto unit = std::make_unique<CSDevice>(nullptr);
    unit->m_nKind = decoder ? KIND_NV540DEC : KIND_NV540ENC;
    unit->m_Dev.m_strIP = QStringLiteral("127.000.000.%1").arg(host, 3, 10, QLatin1Char('0'));
    unit->m_Dev.m_strTcpPort = QStringLiteral("23");
    unit->m_nOwnSystemId = unit->m_nSentSystemId = sysid;
    auto& list = decoder ? decoders : encoders;
    list.push_back(std::move(unit));
    return *list.back();
  }

  std::vector<std::unique_ptr<CSDevice>> encoders, decoders, switchers;
  CSDevice* configuration = nullptr;
  std::vector<CSDevice*> drawn;
  QStringList properties;
  int colored = 0, filled = 0, treeRebuilds = 0, ipTreeRebuilds = 0;
  IODeviceInfo* selectedEntry = nullptr;
  FakeIPHost ipHost;  // the engine's window: its status lines
  FakeIPSockets sockets;  // what the engine's ticks send, and the units' answers on their connections
  CIPCommandEngine engine{&ipHost, &sockets};
  QStringList reselected;
  QStringList noted;  // the records the window's record of unsent settings was told of
  CSDevice* selected = nullptr;
  std::set<const CSDevice*> alive;
  IControllerTcpLink* link = nullptr;
  QString folder;
  bool timer = false;
};
