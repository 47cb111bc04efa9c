// The window's pane views (Devices, IP System, Properties, Status, the two libraries) and what
// they ask of the window: the network trees built from the window's lists, the Devices tree's
// group items, whether what a tree item shows is still held, the controller choice. It is the
// panes' frame (IPaneFrame) and the Properties panels' (IPropertiesFrame); the selection, the IP
// system, the scan and the view commands they reach are asked through IFramePanesHost.
#pragma once

#include "app/panes/paneframe.h"
#include "device/iorecords.h"
#include "network/networktrees.h"
#include "panels/propertiesframe.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>
#include <array>
#include <memory>
#include <vector>

class CControllerView;
class CDockingPaneManager;
class CIPCommandEngine;
class CLibDeviceView;
class CLibGroupView;
class CLogFrame;
class CPaneDragFrame;
class CPaneView;
class CPropertiesView;
class CSProjectView;
class CStatusView;
class CUnsentSettings;
class IComboList;
class IStatusCommands;
class QWidget;
namespace themes {
struct PaneBorder;
}

// What the panes ask of the window and of its other components.
class IFramePanesHost {
public:
  virtual ~IFramePanesHost() = default;

  // --- what the views are made with: the Status pane's frame of lines, the canvas's zoom for a
  //     drag, the designer's answers to a drag over the library and to a list's edit mode
  virtual CLogFrame* LogFrame() = 0;
  virtual int CanvasZoom() = 0;
  virtual bool IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers modifiers) = 0;
  virtual void SetEditMode(int mode, bool showProperties) = 0;
  // The Status pane's commands, and the log shown in the view from its first showing on.
  virtual IStatusCommands* StatusCommands() = 0;
  virtual void ShowLogIn(CStatusView* view) = 0;
  // The IP Receivers and IP Transmitters views (the video-over-IP ring's), attached and framed
  // with the others.
  virtual CPaneView* ReceiversView() = 0;
  virtual CPaneView* TransmittersView() = 0;

  // --- the window's slots and the scan
  virtual CSDevice* DirectDevice() = 0;
  // True while one of the window's lists or slots holds the device.
  virtual bool IsDeviceAlive(const CSDevice* device) = 0;
  virtual int ConnectionMode() = 0;
  virtual QString SubnetPrefix() = 0;
  virtual void OnNetworkScan() = 0;
  virtual void OnAddToScan() = 0;
  virtual void OnConnectLanDevice() = 0;
  virtual void OnConnectUsbDevice() = 0;
  virtual bool RescanSelectedDevice(const QString& address) = 0;

  // --- the selection (CSelectionRouting)
  virtual CSDevice* CanvasObject() = 0;
  virtual CSDevice* SelectedDevice() = 0;
  virtual CSDevice* CanvasDevice() = 0;
  virtual IODeviceInfo* SelectedPort() = 0;
  virtual IPTransmitterInfo* SelectedTransmitter() = 0;
  virtual IPReceiverInfo* SelectedReceiver() = 0;
  virtual int SelectedTransmitterIndex() = 0;
  virtual int SelectedReceiverIndex() = 0;
  virtual void SelectDevice(CSDevice* device, bool showAgain) = 0;
  virtual void SelectCanvasDevice(CSDevice* device, bool showAgain) = 0;
  virtual void SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) = 0;
  virtual void SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) = 0;
  virtual void SelectSwitcherInput(IODeviceInfo* port, bool show) = 0;
  virtual void SelectSwitcherOutput(IODeviceInfo* port, bool show) = 0;
  virtual void ClearSelections() = 0;
  virtual void ShowDeviceOnCanvas(CSDevice* device, bool force) = 0;
  virtual void ShowDeviceOnCanvasSoon(CSDevice* device) = 0;
  virtual bool CanvasShowPending() = 0;
  virtual void ShowDevicePropertiesIfSelected(CSDevice* device) = 0;
  virtual void RefreshCanvasAudioPage() = 0;
  virtual void TakeTypedField() = 0;

  // --- the IP system (CIPSystemCommands)
  virtual CIPSwitcher& IPSwitcher() = 0;
  virtual const QStringList& SwitcherNames() = 0;
  virtual bool LoadSwitcherList() = 0;
  virtual bool SwitcherListUnderway() = 0;
  virtual int UnlistedSwitcherCount() = 0;
  virtual bool ConfirmSaveSwitcher() = 0;
  virtual bool LoadSwitcherFile(const QString& name) = 0;
  virtual bool ReadSwitcherFile(const QString& name, SwitcherFileRead& read) = 0;
  virtual void TakeSwitcherFile(const SwitcherFileRead& read) = 0;
  virtual std::unique_ptr<VideoWallInfo> AddVideoWall(int firstOutput) = 0;
  virtual bool IsIPSwitcherLinked() = 0;
  virtual int TransmitterCount() = 0;
  virtual int ReceiverCount() = 0;
  virtual IPTransmitterInfo* TransmitterAt(int index) = 0;
  virtual IPReceiverInfo* ReceiverAt(int index) = 0;
  virtual void RefreshIPSystemTree() = 0;
  virtual void ShowEndpointName(IODeviceInfo* record, bool input) = 0;
  virtual QString SwitcherEntryUnitText(const IODeviceInfo* entry, bool input) = 0;

  // --- the view commands, the designer, the project, the commands, the docking theme
  virtual int DevicesViewMode() = 0;
  virtual void ShowDevicesAsTree() = 0;
  virtual void ShowDevicesAsIcons() = 0;
  virtual int RibbonContext() = 0;
  virtual void SetInPlaceEdit(bool on) = 0;
  virtual CSProject* ControlProject() = 0;
  virtual bool IsCommandBuilt(int id) = 0;
  virtual void RunCommand(int id) = 0;
  virtual int TaskPanelTheme() = 0;
  // The window's own keys switched the video firmware buttons on.
  virtual bool FirmwareControls() = 0;
  virtual void InvalidateCanvas() = 0;

  // --- the log
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  virtual bool SaveStatusLog() = 0;
};

// The window's lists the trees show (the window owns them).
struct PaneLists {
  DeviceList& found;         // controllers and the other units the probe found
  DeviceList& transmitters;  // NV540 encoders
  DeviceList& receivers;     // NV540 decoders
  DeviceList& switchers;     // the scan's two IP switchers first, then the edited configuration
};

class CFramePanes : public IPaneFrame, public IPropertiesFrame {
public:
  // `window`: the views' parent; `panes`: the docking manager the views are attached to;
  // `engine`: the video-over-IP tables the trees list. Makes the Status, Devices and IP System
  // views and the drag frame they share.
  CFramePanes(IFramePanesHost& host, QWidget& window, CDockingPaneManager& panes, CIPCommandEngine& engine,
              PaneLists lists);
  ~CFramePanes() override;
  CFramePanes(const CFramePanes&) = delete;
  CFramePanes& operator=(const CFramePanes&) = delete;

  // The Properties view (showing what `unsent` holds) and the library views, made after the
  // video-over-IP views, in the order the window has always made its children.
  void MakePropertiesAndLibraryViews(CUnsentSettings& unsent);
  // At Create: the Devices pane's view attached; the others know the window and come with their
  // first showing.
  void AttachPaneViews();
  // A pane about to show first: its view made, attached and told the window.
  void AttachPaneView(int paneId);
  // Every pane view knows the window and takes `border` as its frame.
  void ApplyPaneViewBorder(const themes::PaneBorder& border);

  CSProjectView* ProjectView() const { return m_pProjectView; }
  CControllerView* ControllerView() const { return m_pControllerView; }
  CPropertiesView* PropertiesView() const { return m_pPropertiesView; }

  // --- the network trees (the panes empty their tree first) and the controller choice
  int FillControllerCombo(IComboList* combo);
  NetworkTreeSource TreeSource();
  // The Devices tree again, keeping its first visible item; and emptied at once and built again
  // on a later turn (its items point at what is about to be deleted).
  void RefreshProjectView() override;
  void RefreshProjectViewSoon();

  // --- IPaneFrame
  int SwitcherCount() const override { return static_cast<int>(m_lists.switchers.size()); }
  CSDevice* SwitcherAt(int index) const override;
  TreeItemHandle DeviceGroupItem(int group) const override;
  bool IsTreeObjectAlive(int image, const void* data) const override;
  int DevicesViewMode() const override { return m_host.DevicesViewMode(); }
  int ConnectionMode() const override { return m_host.ConnectionMode(); }
  CSDevice* GetCanvasObject() const override { return m_host.CanvasObject(); }
  CSDevice* GetSelectedDevice() const override { return m_host.SelectedDevice(); }
  CSDevice* CanvasSelectedDevice() const override { return m_host.CanvasDevice(); }
  IPTransmitterInfo* SelectedTransmitter() const override { return m_host.SelectedTransmitter(); }
  IPReceiverInfo* SelectedReceiver() const override { return m_host.SelectedReceiver(); }
  TreeItemHandle BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) override;
  TreeItemHandle BuildNetworkRoot(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) override;
  void ShowDevicesAsTree() override { m_host.ShowDevicesAsTree(); }
  void ShowDevicesAsIcons() override { m_host.ShowDevicesAsIcons(); }
  void OnNetworkScan() override { m_host.OnNetworkScan(); }
  void OnAddToScan() override { m_host.OnAddToScan(); }
  void OnConnectLanDevice() override { m_host.OnConnectLanDevice(); }
  void OnConnectUsbDevice() override { m_host.OnConnectUsbDevice(); }
  void ShowDeviceOnCanvas(CSDevice* device, bool force) override { m_host.ShowDeviceOnCanvas(device, force); }
  void ShowDeviceOnCanvasSoon(CSDevice* device) override { m_host.ShowDeviceOnCanvasSoon(device); }
  bool CanvasShowPending() const override { return m_host.CanvasShowPending(); }
  void SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) override {
    m_host.SelectIPTransmitter(record, show, read);
  }
  void SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) override {
    m_host.SelectIPReceiver(record, show, read);
  }
  bool RescanSelectedDevice(const QString& address) override { return m_host.RescanSelectedDevice(address); }
  void SelectDevice(CSDevice* device, bool showAgain) override { m_host.SelectDevice(device, showAgain); }
  void SelectCanvasDevice(CSDevice* device, bool showAgain) override { m_host.SelectCanvasDevice(device, showAgain); }
  int RibbonContext() const override { return m_host.RibbonContext(); }
  CSProject* ControlProject() const override { return m_host.ControlProject(); }
  void SetInPlaceEdit(bool on) override { m_host.SetInPlaceEdit(on); }
  const QStringList& SwitcherNameList() const override { return m_host.SwitcherNames(); }
  bool LoadSwitcherList() override { return m_host.LoadSwitcherList(); }
  bool SwitcherListUnderway() const override { return m_host.SwitcherListUnderway(); }
  int UnlistedSwitcherCount() const override { return m_host.UnlistedSwitcherCount(); }
  bool ConfirmSaveSwitcher() override { return m_host.ConfirmSaveSwitcher(); }
  bool LoadSwitcherFile(const QString& name) override { return m_host.LoadSwitcherFile(name); }
  bool ReadSwitcherFile(const QString& name, SwitcherFileRead& read) override {
    return m_host.ReadSwitcherFile(name, read);
  }
  void TakeSwitcherFile(const SwitcherFileRead& read) override { m_host.TakeSwitcherFile(read); }
  std::unique_ptr<VideoWallInfo> AddVideoWall(int firstOutput) override { return m_host.AddVideoWall(firstOutput); }
  bool IsIPSwitcherLinked() const override { return m_host.IsIPSwitcherLinked(); }
  CIPSwitcher& IPSwitcher() override { return m_host.IPSwitcher(); }
  int TransmitterCount() const override { return m_host.TransmitterCount(); }
  int ReceiverCount() const override { return m_host.ReceiverCount(); }
  IPTransmitterInfo* TransmitterAt(int index) const override { return m_host.TransmitterAt(index); }
  IPReceiverInfo* ReceiverAt(int index) const override { return m_host.ReceiverAt(index); }
  int SelectedTransmitterIndex() const override { return m_host.SelectedTransmitterIndex(); }
  int SelectedReceiverIndex() const override { return m_host.SelectedReceiverIndex(); }
  IODeviceInfo* SelectedPort() const override { return m_host.SelectedPort(); }
  void SelectSwitcherInput(IODeviceInfo* port, bool show) override { m_host.SelectSwitcherInput(port, show); }
  void SelectSwitcherOutput(IODeviceInfo* port, bool show) override { m_host.SelectSwitcherOutput(port, show); }
  void ClearSelections() override { m_host.ClearSelections(); }
  bool IsCommandBuilt(int id) const override { return m_host.IsCommandBuilt(id); }
  void RunCommand(int id) override { m_host.RunCommand(id); }
  void TakeTypedField() override { m_host.TakeTypedField(); }

  // --- IPropertiesFrame
  void SetPropertiesToggle(int toggle, int state) override;
  int GetTaskPanelTheme() override { return m_host.TaskPanelTheme(); }
  void ShowDevicePropertiesIfSelected(CSDevice* device) override { m_host.ShowDevicePropertiesIfSelected(device); }
  int GetVideoFirmwareFlag() override { return m_host.FirmwareControls() ? 1 : 0; }
  void RefreshCanvasAudioPage() override { m_host.RefreshCanvasAudioPage(); }
  int ConfirmInitWarning(const QString& text) override;
  CSDevice* EditedIPSwitcher() override { return SwitcherAt(2); }
  void RebuildIPInputs(CSDevice& sw, IODeviceInfo* entry) override;
  void RebuildIPOutputs(CSDevice& sw, IODeviceInfo* entry) override;
  void RefreshIPSystemTree() override { m_host.RefreshIPSystemTree(); }
  void ShowEndpointName(IODeviceInfo* record, bool input) override { m_host.ShowEndpointName(record, input); }
  QString SwitcherEntryUnitText(const IODeviceInfo* entry, bool input) override {
    return m_host.SwitcherEntryUnitText(entry, input);
  }
  CIPCommandEngine* IPCommandEngine() override { return &m_engine; }
  CIPSwitcher* IPSwitcherModel() override { return &m_host.IPSwitcher(); }
  // Binds the IP switchers to the found units again and refreshes the trees and the canvas;
  // both arguments are informative only.
  void RefreshAllDevices(int kind = 0, int index = 0) override;
  void AddStatusLine(const QString& text) override { m_host.AddStatusLine(text); }
  void AddStatusLineTimed(const QString& text) override { m_host.AddStatusLineTimed(text); }
  bool SaveStatusLog() override { return m_host.SaveStatusLog(); }

  // The views, children of the window (a test may put its own in place).
  CStatusView* m_pStatusView = nullptr;          // a child of the Status pane once attached
  CSProjectView* m_pProjectView = nullptr;       // pane 130
  CControllerView* m_pControllerView = nullptr;  // pane 131
  std::unique_ptr<CPaneDragFrame> m_pPaneDrag;   // the trees and the library lists while dragging
  CPropertiesView* m_pPropertiesView = nullptr;  // pane 135
  CLibDeviceView* m_pLibDeviceView = nullptr;    // pane 136
  CLibGroupView* m_pLibGroupView = nullptr;      // pane 137

private:
  IFramePanesHost& m_host;
  QWidget& m_window;
  CDockingPaneManager& m_panes;
  CIPCommandEngine& m_engine;
  PaneLists m_lists;
  // The Devices tree's group handles: the two switcher items, Controllers, Switchers, Processors.
  std::array<TreeItemHandle, nettree::kGroups> m_DeviceGroups{};
};
