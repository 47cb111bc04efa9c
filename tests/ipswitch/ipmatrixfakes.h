// The main window as the IP matrix commands and the switcher download see it: dialogs answered
// by a function, a recording ribbon and log, a manual timer and a controller link whose unit
// answers through a function.
#pragma once

#include "common/fakehost.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "ipswitch/ipmatrix.h"
#include "ipswitch/ipmatrixhost.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/switcherrecords.h"
#include "ipswitchfakes.h"
#include "ui/dialog.h"

#include <QStringList>
#include <QTest>
#include <functional>
#include <map>
#include <set>

class FakeIPMatrixHost : public IIPMatrixHost {
public:
  QWidget* DialogParent() override { return nullptr; }
  int RunDialog(CDialog& dialog) override {
    ++dialogs;
    return answer ? answer(dialog) : 2;
  }
  QString SwitchersFolder() override { return folder; }
  CSDevice* CanvasObject() override { return drawn; }
  void ShowDeviceOnCanvas(CSDevice* device, bool) override {
    drawn = device;
    ++draws;
  }
  CSDevice* CanvasDevice() override { return canvas; }
  CSDevice* SelectedDevice() override { return selected; }
  CSDevice* DirectConnectionDevice() override { return direct; }
  IDeviceHost* SwitcherOwner() override { return &owner; }
  void SetRibbonCheck(int id, bool checked) override { checks[id] = checked; }
  void RefreshProjectView() override { ++projectRefreshes; }
  void RefreshIPSystemTree() override { ++systemRefreshes; }
  void RefreshSwitcherList(const QString& selected) override { listRefreshes << selected; }
  void SwitcherListTaken() override { ++listsTaken; }
  void ColorPanelLists(CSDevice&) override { ++colored; }
  QString FormatTimeStamp() override { return QStringLiteral("T "); }
  void AddStatusLine(const QString& text) override { log << text; }
  void SaveStatusLog() override {}
  int FillControllerCombo(QComboBox&) override { return 0; }
  void AddTimer(int kind, double) override { timers.insert(kind); }
  void KillTimerByKind(int kind) override { timers.erase(kind); }

  bool IsControllerConnected() override { return connected; }
  bool IsControllerConnecting() override { return connectTicks > 0; }
  bool ConnectController(const QString& address, int port) override {
    connects << QStringLiteral("%1:%2").arg(address).arg(port);
    if (!acceptConnect)
      return false;
    connectTicks = connectDelay;
    connected = connectDelay == 0 && !refuseConnect;
    return true;
  }
  void DisconnectController() override {
    connected = false;
    ++disconnects;
  }
  bool SendToController(const std::string& bytes) override {
    if (!connected)
      return false;
    sent.push_back(bytes);
    if (unit)
      replies += unit(bytes);
    return true;
  }
  QString TakeControllerReply(const QString& terminator) override {
    const qsizetype at = replies.indexOf(terminator);
    if (at < 0)
      return {};
    const QString line = replies.left(at + terminator.size());
    replies.remove(0, at + terminator.size());
    return line;
  }
  void ClearControllerReplies() override { replies.clear(); }

  // A pending connect completes after this many checks of the link, or is refused.
  void AdvanceLink() {
    if (connectTicks > 0 && --connectTicks == 0)
      connected = !refuseConnect;
  }

  std::function<int(CDialog&)> answer;
  std::function<QString(const std::string&)> unit;  // what the unit answers to each send
  QString folder;
  CSDevice* drawn = nullptr;
  CSDevice* canvas = nullptr;
  CSDevice* selected = nullptr;
  CSDevice* direct = nullptr;
  FakeDeviceHost owner;
  std::map<int, bool> checks;
  int listsTaken = 0;
  int dialogs = 0, draws = 0, projectRefreshes = 0, systemRefreshes = 0, colored = 0, disconnects = 0;
  QStringList listRefreshes, log, connects;
  std::set<int> timers;
  bool connected = false, acceptConnect = true;
  bool refuseConnect = false;  // the connect starts, but the peer refuses it
  int connectDelay = 0, connectTicks = 0;
  std::vector<std::string> sent;
  QString replies;
};

// The commands over a fake window: the model, the lists (with the two scan switchers) and
// the component.
struct IPMatrixFixture {
  IPMatrixFixture() {
    switchers.push_back(Switcher(KIND_IP_SWITCHER));
    switchers.push_back(Switcher(KIND_NV540_SWITCHER));
  }
  static std::unique_ptr<CSDevice> Switcher(int kind) {
    auto sw = std::make_unique<CSDevice>(nullptr);
    sw->m_nKind = kind;
    sw->m_strModel = DeviceModelText(kind);
    return sw;
  }
  CSDevice* Edited() { return matrix.EditedSwitcher(); }
  // A list read as the window has it: started, and its names taken in on a later turn of the
  // loop. False when the folder cannot be listed.
  bool ListSwitchers() {
    if (!matrix.LoadSwitcherList())
      return false;
    const int taken = host.listsTaken;
    return QTest::qWaitFor([&] { return host.listsTaken > taken; }, 10000);
  }

  FakeIPMatrixHost host;
  FakeIPSwitcherHost modelHost;
  CIPSwitcher model{&modelHost};
  std::vector<std::unique_ptr<CSDevice>> switchers;
  QStringList names;
  // The found units are the model's.
  CIPMatrix matrix{&host, model, IPMatrixLists{switchers, modelHost.encoders, modelHost.decoders, names}};
};
