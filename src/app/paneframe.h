// What the pane views (Devices, IP System, the libraries) need of the main window: its lists,
// its selections, its tree builders and its operations. The main window implements it; tests
// give a fake.
#pragma once

#include "device/devicetree.h"

#include <QString>

class CSDevice;
class CSProject;
struct IPTransmitterInfo;
struct IPReceiverInfo;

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

  // --- operations
  virtual void ShowDevicesAsTree() = 0;
  virtual void ShowDevicesAsIcons() = 0;
  virtual void OnNetworkScan() = 0;
  virtual void OnAddToScan() = 0;
  virtual void OnConnectLanDevice() = 0;
  virtual void OnConnectUsbDevice() = 0;
  virtual void ShowDeviceOnCanvas(CSDevice* device, bool force) = 0;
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
};
