// The IP System side of the panes' main window, for fakes of tests that only use the Devices
// side: nothing listed, no configuration, no records, every command unbuilt.
#pragma once

#include "app/panes/paneframe.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/ipswitcherhost.h"

#include <QStringList>
#include <memory>

// Answers the window interface with fixed values and ignores what it is told, so a derived fake
// overrides just the calls its test needs. Zero counts go with null lookups and -1 selections, so
// loops over units and checks of the selection find nothing. The name list and the switcher model
// are the only state, and both are handed out by reference.
class PaneFrameStubs : public IPaneFrame {
public:
  const QStringList& SwitcherNameList() const override { return names; }
  bool LoadSwitcherList() override { return false; }
  bool ConfirmSaveSwitcher() override { return true; }
  bool LoadSwitcherFile(const QString&) override { return true; }
  // Reports success yet leaves the caller's SwitcherFileRead untouched.
  bool ReadSwitcherFile(const QString&, SwitcherFileRead&) override { return true; }
  void TakeSwitcherFile(const SwitcherFileRead&) override {}
  std::unique_ptr<VideoWallInfo> AddVideoWall(int) override { return nullptr; }
  CIPSwitcher& IPSwitcher() override { return model; }
  TreeItemHandle BuildNetworkRoot(IDeviceTree*, int, TreeItemHandle) override { return nullptr; }
  int TransmitterCount() const override { return 0; }
  int ReceiverCount() const override { return 0; }
  IPTransmitterInfo* TransmitterAt(int) const override { return nullptr; }
  IPReceiverInfo* ReceiverAt(int) const override { return nullptr; }
  // -1 means no selection, since 0 would be a valid index.
  int SelectedTransmitterIndex() const override { return -1; }
  int SelectedReceiverIndex() const override { return -1; }
  IODeviceInfo* SelectedPort() const override { return nullptr; }
  void SelectSwitcherInput(IODeviceInfo*, bool) override {}
  void SelectSwitcherOutput(IODeviceInfo*, bool) override {}
  void ClearSelections() override {}
  bool IsCommandBuilt(int) const override { return false; }
  void RunCommand(int) override {}
  void TakeTypedField() override {}

  QStringList names;
  // Lives as long as the stub, so a reference from IPSwitcher() must not outlive it.
  CIPSwitcher model{nullptr};
};
