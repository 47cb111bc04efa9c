// What the IP matrix commands and the switcher download need of the main window: its
// dialogs' parent and modal loop, the canvas and selection slots, the ribbon's check marks,
// the panes' refreshes, the status log, the timer service and the controller TCP link. The
// main window implements it; tests pass a fake.
#pragma once

#include <QString>
#include <string>

class CDialog;
class IDeviceHost;
class CSDevice;
class QComboBox;
class QWidget;

class IIPMatrixHost {
public:
  virtual ~IIPMatrixHost() = default;

  // The parent of the dialogs and message boxes.
  virtual QWidget* DialogParent() = 0;
  // Runs the dialog modally (CDialog::DoModal in the program); its result.
  virtual int RunDialog(CDialog& dialog) = 0;

  // The folder of the configuration files, ending in '/'.
  virtual QString SwitchersFolder() = 0;

  // The device drawn on the canvas (null for none), and drawing one there.
  virtual CSDevice* CanvasObject() = 0;
  virtual void ShowDeviceOnCanvas(CSDevice* device, bool force) = 0;
  // The selection slots (null when empty).
  virtual CSDevice* CanvasDevice() = 0;
  virtual CSDevice* SelectedDevice() = 0;
  virtual CSDevice* DirectConnectionDevice() = 0;
  // The owner a new switcher device is given.
  virtual IDeviceHost* SwitcherOwner() = 0;

  // The ribbon button's check mark.
  virtual void SetRibbonCheck(int id, bool checked) = 0;
  // The Devices tree and the IP System tree again, each keeping its first visible item.
  virtual void RefreshProjectView() = 0;
  virtual void RefreshIPSystemTree() = 0;
  // The IP System pane's list refresh: `selected` becomes its configuration name, the Switchers
  // folder is listed again and the configuration of that name is loaded from its file.
  virtual void RefreshSwitcherList(const QString& selected) = 0;
  // A list read of the Switchers folder has come in: the configuration names are the new ones.
  virtual void SwitcherListTaken() {}
  // The switcher panel's input and output lists recoloured by entry state.
  virtual void ColorPanelLists(CSDevice&) {}

  // The status log.
  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void SaveStatusLog() = 0;
  // The controllers a switcher can be loaded to, for the loading dialog's combo.
  virtual int FillControllerCombo(QComboBox& combo) = 0;

  // The canvas timer service (owner-less jobs by kind).
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;

  // --- the controller TCP link as the download uses it; nothing here waits
  virtual bool IsControllerConnected() = 0;
  // A connect is under way.
  virtual bool IsControllerConnecting() = 0;
  // Starts a connect to the numeric address; false when it failed at once.
  virtual bool ConnectController(const QString& address, int port) = 0;
  virtual void DisconnectController() = 0;
  // true when the bytes were sent.
  virtual bool SendToController(const std::string& bytes) = 0;
  // The controller reply buffer: a line up to and including `terminator` (removed), or nothing.
  virtual QString TakeControllerReply(const QString& terminator) = 0;
  virtual void ClearControllerReplies() = 0;
};
