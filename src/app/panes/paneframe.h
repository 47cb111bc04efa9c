// What the pane views (Devices, IP System, the libraries) need of the main window: its lists,
// its selections, its tree builders and its operations. The window's panes (CFramePanes)
// implement it; tests give a fake.
#pragma once

#include "device/devicetree.h"

#include <QString>
#include <QStringList>
#include <memory>

class CIPSwitcher;
class CSDevice;
class CSProject;
struct IODeviceInfo;
struct SwitcherFileRead;
struct IPTransmitterInfo;
struct IPReceiverInfo;
struct VideoWallInfo;

class IPaneFrame {
public:
  virtual ~IPaneFrame() = default;

  // --- lists: the switcher list's entries 0 and 1 are the switchers a scan builds
  virtual int SwitcherCount() const = 0;
  virtual CSDevice* SwitcherAt(int index) const = 0;
  // The Devices tree's group item the builder recorded (nettree::Group), or null.
  virtual TreeItemHandle DeviceGroupItem(int group) const = 0;
  // True while the object a Devices-tree item of that image shows is still held by the window.
  virtual bool IsTreeObjectAlive(int image, const void* data) const = 0;

  // --- modes and selections
  virtual int DevicesViewMode() const = 0;  // 0 tree, 1 icons
  virtual int ConnectionMode() const = 0;   // 0 none, 1 scan, 2 added, 3 USB/RS-232, 4 LAN
  virtual CSDevice* GetCanvasObject() const = 0;
  virtual CSDevice* GetSelectedDevice() const = 0;
  virtual CSDevice* CanvasSelectedDevice() const = 0;
  virtual IPTransmitterInfo* SelectedTransmitter() const = 0;
  virtual IPReceiverInfo* SelectedReceiver() const = 0;

  // --- builders
  virtual TreeItemHandle BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) = 0;
  // The IP System tree: the configuration root and entry 2 below it; `showAddresses` 1 puts
  // each entry's address and MAC address into its text.
  virtual TreeItemHandle BuildNetworkRoot(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) = 0;

  // --- operations
  virtual void ShowDevicesAsTree() = 0;
  virtual void ShowDevicesAsIcons() = 0;
  virtual void OnNetworkScan() = 0;
  virtual void OnAddToScan() = 0;
  virtual void OnConnectLanDevice() = 0;
  virtual void OnConnectUsbDevice() = 0;
  virtual void ShowDeviceOnCanvas(CSDevice* device, bool force) = 0;
  // Shown on a later turn of the loop (the step that asks ends first); a device deleted
  // meanwhile is not shown, and a show asked directly meanwhile wins.
  virtual void ShowDeviceOnCanvasSoon(CSDevice* device) { ShowDeviceOnCanvas(device, true); }
  // A show asked for later has turns still to run.
  virtual bool CanvasShowPending() const { return false; }
  virtual void SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) = 0;
  virtual void SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) = 0;
  virtual bool RescanSelectedDevice(const QString& address) = 0;
  virtual void SelectDevice(CSDevice* device, bool showAgain) = 0;
  virtual void SelectCanvasDevice(CSDevice* device, bool showAgain) = 0;
  virtual void OnPaneContextMenu(int) {}

  // --- what the library panes read and set
  virtual int RibbonContext() const { return 0; }  // the active contextual ribbon tab, 0: none
  virtual CSProject* ControlProject() const { return nullptr; }
  // Set while an in-place text editor is open: the window's designer keys stand aside.
  virtual void SetInPlaceEdit(bool) {}

  // --- the IP System pane: the configuration files, the edited switcher (entry 2) and its model
  virtual const QStringList& SwitcherNameList() const = 0;
  // Lists the Switchers folder again, beside the window: false when it cannot be listed. The
  // names come in on a later turn, and the IP System pane's combo is filled again then.
  virtual bool LoadSwitcherList() = 0;
  // A list read has not come in yet.
  virtual bool SwitcherListUnderway() const { return false; }
  // Configurations the folder held past what the list keeps (at the last list read).
  virtual int UnlistedSwitcherCount() const { return 0; }
  // False when the user keeps the current configuration (the save question was cancelled).
  virtual bool ConfirmSaveSwitcher() = 0;
  // Replaces entry 2 with the listed configuration read from its file.
  // False when the file was refused: the configuration shown before stays.
  virtual bool LoadSwitcherFile(const QString& name) = 0;
  // Its two halves, for a choice spread over turns of the loop: the file read and checked
  // (false: refused as above, nothing changed), then taken in as entry 2 and bound; the
  // caller clears or rebuilds the IP System tree in that turn (its items pointed into the
  // configuration that went).
  virtual bool ReadSwitcherFile(const QString& name, SwitcherFileRead& read) = 0;
  virtual void TakeSwitcherFile(const SwitcherFileRead& read) = 0;
  // Asks for a new video wall starting at that output; null when the user declined.
  virtual std::unique_ptr<VideoWallInfo> AddVideoWall(int firstOutput) = 0;
  // Entry 2 exists and its linked flag is 1.
  virtual bool IsIPSwitcherLinked() const;
  virtual CIPSwitcher& IPSwitcher() = 0;
  // The record tables' used entries; null past them.
  virtual int TransmitterCount() const = 0;
  virtual int ReceiverCount() const = 0;
  virtual IPTransmitterInfo* TransmitterAt(int index) const = 0;
  virtual IPReceiverInfo* ReceiverAt(int index) const = 0;
  // Positions in the record tables; -1 when none is selected.
  virtual int SelectedTransmitterIndex() const = 0;
  virtual int SelectedReceiverIndex() const = 0;
  // The switcher input or output selected last; null when none.
  virtual IODeviceInfo* SelectedPort() const = 0;
  virtual void SelectSwitcherInput(IODeviceInfo* entry, bool force) = 0;
  virtual void SelectSwitcherOutput(IODeviceInfo* entry, bool force) = 0;
  virtual void ClearSelections() = 0;
  // The toolbar buttons that do what a main-window command does run that command; a command
  // whose action is not built yet leaves its button disabled.
  virtual bool IsCommandBuilt(int id) const = 0;
  virtual void RunCommand(int id) = 0;
  // A pane's own button takes the text being typed in the Properties pane first, as every
  // command does.
  virtual void TakeTypedField() = 0;
};
