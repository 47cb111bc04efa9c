// The IP system as the main window runs it: the IP switcher model (the scan switchers, entries
// 0 and 1, and the edited one, entry 2) with its unit commands, the IP matrix commands (247, 249,
// 551, 571, 582, 592) with the configuration files and the download, the IP System pane's edits
// (552, 555, 556, 558) and the configuration names the pane lists. It is the model's and the
// matrix's host; what it needs of the window it asks through IIPSystemHost.
#pragma once

#include "ipswitch/ipmatrix.h"
#include "ipswitch/ipmatrixhost.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/ipswitcherhost.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CCommandMap;
class CCommandRouter;
class CControllerView;
class CIPCommandEngine;
class CMasterControllerLink;
class IComboList;
class IControllerTcpLink;
class IDeviceHost;
class ISwitcherPanelLogic;
class ISwitcherPanelProject;
class QWidget;
struct IODeviceInfo;
struct IPReceiverInfo;
struct IPTransmitterInfo;

// What the IP system asks of the window: the selection and canvas slots, the panes, the panel,
// the log and the timers.
class IIPSystemHost {
public:
  virtual ~IIPSystemHost() = default;

  // The selection and canvas slots are the window's (null when empty).
  virtual CSDevice* CanvasObject() = 0;
  virtual CSDevice* CanvasDevice() = 0;
  virtual CSDevice* SelectedDevice() = 0;
  virtual CSDevice* DirectConnectionDevice() = 0;
  // The encoder whose probe gave a configuration text.
  virtual CSDevice* ConfigurationDevice() = 0;
  virtual bool IsDeviceAlive(const CSDevice* device) = 0;
  // The owner given to new switcher devices.
  virtual IDeviceHost* DeviceOwner() = 0;
  virtual void ShowDeviceOnCanvas(CSDevice* device, bool force) = 0;
  virtual void ShowDeviceOnCanvasSoon(CSDevice* device) = 0;
  virtual void InvalidateCanvas() = 0;
  // Selections by record table index and of a switcher's entry (Properties shows them).
  virtual void SelectIPTransmitter(int index, bool show, bool read) = 0;
  virtual void SelectIPReceiver(int index, bool show, bool read) = 0;
  virtual void SelectSwitcherInput(IODeviceInfo* entry, bool show) = 0;
  virtual void SelectSwitcherOutput(IODeviceInfo* entry, bool show) = 0;
  // The switcher entry selected last; dropping it empties Properties.
  virtual IODeviceInfo* SelectedPort() = 0;
  virtual void DropSelectedPort() = 0;

  // The IP System pane's view (null in a window without one) and the Devices tree.
  virtual CControllerView* IPSystemView() = 0;
  virtual void RefreshProjectView() = 0;
  // The controllers a switcher can be loaded to.
  virtual int FillControllerCombo(IComboList* combo) = 0;
  // The panel logic the switcher panels are drawn through (tests may put a fake).
  virtual ISwitcherPanelLogic* PanelLogic() = 0;

  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void SaveStatusLog() = 0;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  // A record holds a group the user set that its unit does not have yet: the window's record of
  // unsent settings lists it, so a command that drops units asks about it.
  virtual void NoteUserGroup(int index, bool transmitter) = 0;
};

// The window's lists the IP system reads (the window owns them).
struct IPSystemLists {
  std::vector<std::unique_ptr<CSDevice>>& switchers;  // the scan's two IP switchers first, then the edited one
  std::vector<std::unique_ptr<CSDevice>>& encoders;   // found NV540 encoders
  std::vector<std::unique_ptr<CSDevice>>& decoders;   // found NV540 decoders
};

class CIPSystemCommands : public IIPSwitcherHost, public IIPMatrixHost {
public:
  // `window`: the parent of the dialogs and boxes; `router`: the ribbon's check marks; `engine`:
  // the record tables and the request ring; `link` and `tcp`: the controller link the download
  // and the unit commands use; `panel`: the switcher panels' element properties.
  CIPSystemCommands(IIPSystemHost& host, QWidget& window, CCommandRouter& router, CIPCommandEngine& engine,
                    CMasterControllerLink& link, IControllerTcpLink& tcp, ISwitcherPanelProject& panel,
                    IPSystemLists lists);
  ~CIPSystemCommands() override;
  CIPSystemCommands(const CIPSystemCommands&) = delete;
  CIPSystemCommands& operator=(const CIPSystemCommands&) = delete;

  // The IP matrix commands 247, 249, 551, 571, 582 and 592, and the pane's 552, 555, 556, 558.
  void RegisterMatrixCommands(CCommandMap& map);
  void RegisterPaneCommands(CCommandMap& map);

  CIPSwitcher& IPSwitcher() { return m_IPSwitcher; }
  CIPMatrix& IPMatrix() { return m_IPMatrix; }
  // The configurations of the Switchers folder listed last.
  const QStringList& SwitcherNames() const { return m_SwitcherNames; }
  CSDevice* EditedSwitcher() const { return SwitcherEntry(ipmatrix::kEditedSwitcher); }

  // Replaces entry 2 with the listed configuration; the IP System tree is rebuilt in the step.
  bool LoadSwitcherFile(const QString& listed);
  // A selected entry of the configuration that goes is dropped first.
  bool ReadSwitcherFile(const QString& listed, SwitcherFileRead& read);
  // Taken in and bound again as a scan binds.
  void TakeSwitcherFile(const SwitcherFileRead& read);
  // The scan's own switcher takes the groups; its panel shows the outputs whose route moved.
  void TakeReportedGroups(bool receivers, const std::vector<int>& records);

  // The record tables' used entries; null past them.
  int TransmitterCount() const;
  int ReceiverCount() const;
  IPTransmitterInfo* TransmitterAt(int index) const;
  IPReceiverInfo* ReceiverAt(int index) const;
  // The edited switcher's panel, when the canvas shows it, shows the entry's new name.
  void ShowEndpointName(IODeviceInfo* record, bool input);
  // What Properties says of the unit behind a switcher entry.
  QString SwitcherEntryUnitText(const IODeviceInfo* entry, bool input);

  // IIPSwitcherHost
  int EncoderCount() override { return static_cast<int>(m_lists.encoders.size()); }
  CSDevice* EncoderAt(int index) override;
  int DecoderCount() override { return static_cast<int>(m_lists.decoders.size()); }
  CSDevice* DecoderAt(int index) override;
  CIPCommandEngine& IPEngine() override { return m_engine; }
  void SelectIPTransmitter(int index, bool show, bool read) override { m_host.SelectIPTransmitter(index, show, read); }
  void SelectIPReceiver(int index, bool show, bool read) override { m_host.SelectIPReceiver(index, show, read); }
  CSDevice* SelectedDevice() override { return m_host.SelectedDevice(); }
  bool IsDeviceAlive(const CSDevice* device) override { return m_host.IsDeviceAlive(device); }
  IControllerTcpLink* ControllerTcpLink() override { return &m_tcp; }
  QString SwitchersFolder() override;
  void StartPassTimer(double seconds) override { m_host.AddTimer(ipswitch::kTimerKindSwitcherPass, seconds); }
  void StopPassTimer() override { m_host.KillTimerByKind(ipswitch::kTimerKindSwitcherPass); }
  int SwitcherCount() override { return static_cast<int>(m_lists.switchers.size()); }
  CSDevice* SwitcherAt(int index) override { return SwitcherEntry(index); }
  CSDevice* ConfigurationDevice() override { return m_host.ConfigurationDevice(); }
  void ShowDeviceOnCanvas(CSDevice* device, bool force) override { m_host.ShowDeviceOnCanvas(device, force); }
  void ShowDeviceOnCanvasSoon(CSDevice* device) override { m_host.ShowDeviceOnCanvasSoon(device); }
  void ColorPanelLists(CSDevice& sw) override;
  void FillIPSwitcherLists(CSDevice& sw) override;
  void ShowRoutes(CSDevice& sw, const std::vector<int>& outputs) override;
  void SetElementProperty(CSDevice& sw, int flag, const QString& page, const QString& subPage, const QString& group,
                          const QString& element, const QString& property, const QString& value) override;
  void RefreshProjectView() override { m_host.RefreshProjectView(); }
  void SelectSwitcherEntry(CSDevice& sw, IODeviceInfo* entry, bool input) override;
  void RefreshIPSystemTree() override;
  void NoteUserGroup(int index, bool transmitter) override { m_host.NoteUserGroup(index, transmitter); }

  // IIPMatrixHost
  QWidget* DialogParent() override { return &m_window; }
  int RunDialog(CDialog& dialog) override;
  CSDevice* CanvasObject() override { return m_host.CanvasObject(); }
  CSDevice* CanvasDevice() override { return m_host.CanvasDevice(); }
  CSDevice* DirectConnectionDevice() override { return m_host.DirectConnectionDevice(); }
  IDeviceHost* SwitcherOwner() override { return m_host.DeviceOwner(); }
  void SetRibbonCheck(int id, bool checked) override;
  void RefreshSwitcherList(const QString& selected) override;
  void SwitcherListTaken() override;
  QString FormatTimeStamp() override { return m_host.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_host.AddStatusLine(text); }
  void SaveStatusLog() override { m_host.SaveStatusLog(); }
  int FillControllerCombo(QComboBox& combo) override;
  void AddTimer(int kind, double seconds) override { m_host.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_host.KillTimerByKind(kind); }
  bool IsControllerConnected() override;
  bool IsControllerConnecting() override;
  bool ConnectController(const QString& address, int port) override;
  void DisconnectController() override;
  bool SendToController(const std::string& bytes) override;
  QString TakeControllerReply(const QString& terminator) override;
  void ClearControllerReplies() override;

private:
  CSDevice* SwitcherEntry(int index) const;

  IIPSystemHost& m_host;
  QWidget& m_window;
  CCommandRouter& m_router;
  CIPCommandEngine& m_engine;
  CMasterControllerLink& m_link;
  IControllerTcpLink& m_tcp;
  ISwitcherPanelProject& m_panel;
  IPSystemLists m_lists;
  QStringList m_SwitcherNames;
  CIPSwitcher m_IPSwitcher{this};
  CIPMatrix m_IPMatrix{this, m_IPSwitcher, IPMatrixLists{m_lists.switchers, m_lists.encoders, m_lists.decoders,
                                                         m_SwitcherNames}};
};
