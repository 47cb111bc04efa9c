// The window's one selection and what Properties shows for it: a device, the canvas device, the
// canvas object, a port of the IP switcher, or a transmitter or receiver record. Each selection
// clears what excludes it, closes and opens device links, tells Properties what to show and, for a
// record, queues the status queries that fill its page. It also brings a device's panel onto the
// canvas on later turns (its template read beside the window, its project loaded a share a turn)
// and keeps the presses made on a panel about to be replaced. The window owns it and forwards
// what its interfaces are asked; what it needs of the window it asks through ISelectionHost.
#pragma once

#include "platform/turnwait.h"
#include "project/childview.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CDeviceProject;
class CIPCommandEngine;
class CProjectLoad;
class CPropertiesView;
class CSDevice;
class QObject;
struct IODeviceInfo;
struct IPReceiverInfo;
struct IPTransmitterInfo;
namespace Json {
class Value;
}

// What the selection asks of the window.
class ISelectionHost {
public:
  virtual ~ISelectionHost() = default;
  // The Properties pane's view (null without one) and the fit of its pane to the panel shown.
  virtual CPropertiesView* PropertiesView() = 0;
  virtual void FitPropertiesPane() = 0;
  // The canvas; null before the window is made.
  virtual CChildView* CanvasView() = 0;
  // The directly connected device (the window's own slot).
  virtual CSDevice* DirectDevice() = 0;
  // The direct device is selected: the Devices tree again and the filter on every category.
  virtual void ShowEveryDeviceCategory() = 0;
  // A device's panel takes the canvas: the designer's selected element goes.
  virtual void ClearSelectedElement() = 0;
  // Entry 2 of the switcher list (the configuration being edited), or null.
  virtual CSDevice* EditedIPSwitcher() = 0;
  // The switcher panel's preview pictures stop (none may be asked for a panel going).
  virtual void StopPreview() = 0;
  virtual void RefreshProjectView() = 0;
  // Binds the IP switchers again and redraws, after a unit counted as lost was selected.
  virtual void RefreshAllDevices(int kind, int index) = 0;
  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // The window is being destroyed: what is dropped then goes unsaid.
  virtual bool IsWindowGoing() = 0;
};

class CSelectionRouting {
public:
  // `window`: the object on whose thread the panel's later steps run (they end with it);
  // `engine`: the video-over-IP request ring whose selected records and read masks are the
  // selection's record half (its scheduler polls them).
  CSelectionRouting(ISelectionHost& host, QObject& window, CIPCommandEngine& engine);
  ~CSelectionRouting();
  CSelectionRouting(const CSelectionRouting&) = delete;
  CSelectionRouting& operator=(const CSelectionRouting&) = delete;

  // --- the selection
  void SelectDevice(CSDevice* device, bool showAgain);
  void SelectCanvasDevice(CSDevice* device, bool showAgain);
  void SelectSwitcherInput(IODeviceInfo* port, bool show);
  void SelectSwitcherOutput(IODeviceInfo* port, bool show);
  void SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read);
  void SelectIPReceiver(IPReceiverInfo* record, bool show, bool read);
  // By the record's place in its table (the IP switcher code's way); nothing past the table.
  void SelectIPTransmitterAt(int index, bool show, bool read);
  void SelectIPReceiverAt(int index, bool show, bool read);
  void ClearSelections();
  IPTransmitterInfo* SelectedTransmitter() const;
  IPReceiverInfo* SelectedReceiver() const;
  int SelectedTransmitterIndex() const;
  int SelectedReceiverIndex() const;
  // The canvas device's link, and the selected device's, close (in that order); the slots empty.
  void CloseLinks();
  // A device going leaves every slot, and a port of it the port slot.
  void ForgetDevice(const CSDevice* device);

  // --- Properties
  // Properties shows the object on the page (nothing without the Properties view).
  void ShowPropertiesPage(int page, void* object);
  void ShowObjectProperties(void* object);
  // Shows the device again when it is the selected, canvas or directly connected device.
  void ShowDevicePropertiesIfSelected(CSDevice* device);
  void RefreshCanvasAudioPage();
  // The field being typed in the Properties pane is judged whole, the focus left where it is.
  void TakeTypedField();

  // --- the canvas
  // Makes the device the one drawn on the canvas; without `force` nothing when it already is.
  // The device is the canvas object at return; its panel comes on the turns after, as a panel
  // shown soon comes (its template read beside the window, its project loaded a turn's share a
  // step), fitted to the device as it stands then. A panel of the same device still coming stays
  // asked; a device without a panel template leaves a panel coming as it leaves one shown.
  void ShowDeviceOnCanvas(CSDevice* device, bool force);
  // Two turns: the template read and loaded into the panel's project, then fitted and shown. The
  // device named is the wait's object: when it goes first, the wait is dropped with the panel
  // read for it; where it was the configuration (entry 2), the panel of the configuration that
  // stands there when the turn comes is asked for instead.
  void ShowDeviceOnCanvasSoon(CSDevice* device);
  bool CanvasShowPending() const { return m_pCanvasSoon || m_CanvasWait.Pending(); }
  // The panel asked for and still coming, shown now: its template read and its project loaded in
  // this turn (for code and tests that need the panel at once, never a user's path).
  void ShowCanvasPanelNow();
  // A press on the shown panel of the device whose new panel comes: kept and run on the new one.
  bool HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press);
  // The panel coming, its read, its load and the presses held for it go (said, unless the window
  // is going).
  void DropCanvasSoon();
  // The window goes: the held presses go unsaid, then the panel coming.
  void DropForWindowEnd();
  // The soon panel's load while elements are left to load, and whether its template was taken in
  // and its load begun (tests watch them).
  CProjectLoad* CanvasSoonLoad() const { return m_pCanvasSoonLoad.get(); }
  bool CanvasSoonLoadBegun() const { return m_bCanvasSoonBegun; }

  // The slots (not owned): the selected device, the canvas device (their links open), the device
  // drawn on the canvas, the switcher input or output selected last.
  CSDevice* m_pSelectedDevice = nullptr;
  CSDevice* m_pCanvasDevice = nullptr;
  CSDevice* m_pCanvasObject = nullptr;
  IODeviceInfo* m_pSelectedPort = nullptr;

  static constexpr size_t kHeldPressesMax = 64;
  static constexpr int kCanvasLoadTurnMs = 8;
  // A step of a panel shown soon (its template read, or fitted and shown) takes about this much at
  // thousands of ports, with the window's paint after it: it waits for a turn that holds little so
  // far, a few passes at most.
  static constexpr int kCanvasStepRoomMs = 9;
  static constexpr int kCanvasStepWaits = 3;

private:
  // The device ShowDeviceOnCanvasSoon shows on later turns, its panel once read, and their wait:
  // a direct show or the window's end drop them (DropCanvasSoon); the device's deletion drops them
  // too, and the configuration's panel is asked again for the one that replaces it.
  // ShowDeviceOnCanvas and SelectCanvasDevice ask for their panels the same way, having set the
  // slots in their own step: the step that shows it then shows only the panel.
  enum class CanvasSoon { Object, Panel, DevicePanel };

  template <typename Record>
  struct RecordSide;
  template <typename Record>
  void SelectRecord(const RecordSide<Record>& side, Record* record, bool show, bool query);
  void SelectPort(IODeviceInfo* port, bool show, int page);
  bool IsEditedSwitcher(const CSDevice* device);
  void RunHeldPresses(CSDevice* device);
  void DropHeldPresses();
  void AskCanvasSoon(CSDevice* device, CanvasSoon kind);
  // A panel for the device, asked by a show that set the slots itself.
  void AskPanelOnCanvas(CSDevice* device, CanvasSoon kind);
  // The step that shows the panel asked for.
  void ShowCanvasSoonPanel();
  void SetCanvasWaitCursor(bool on);
  // A panel shown soon would set the canvas object when it comes: what is asked now drops it.
  // (A panel asked by a show that set the slots itself stays, as the panel would stay shown.)
  void DropCanvasObjectSoon();
  void EndCanvasSoonLoad();
  void BeginCanvasSoonLoad(CChildView::TemplateLoad begun);
  void AskCanvasStep(bool read);
  // A share of the soon panel's load; false once it is whole.
  bool LoadCanvasSoonPiece();
  // The configuration's panel, for whatever configuration is entry 2 when its turn comes.
  void ShowConfigurationSoon();
  // The canvas object and its panel, read on an earlier turn (null: none to show).
  void ShowPanelOnCanvas(CSDevice* device, bool force, std::unique_ptr<CDeviceProject> panel);

  ISelectionHost& m_host;
  CIPCommandEngine& m_engine;

  CSDevice* m_pCanvasSoon = nullptr;
  CanvasSoon m_CanvasSoonKind = CanvasSoon::Object;
  bool m_bCanvasSoonBegun = false;   // its template taken in and its load begun
  bool m_bCanvasWaitCursor = false;  // the wait cursor is set while a panel comes
  // Presses on the shown panel of the device whose new panel comes (Link shows the configuration
  // again): each runs on the new panel once it is shown, in order. A few hands' worth is kept;
  // they go, said, with a panel that does not come.
  std::vector<std::function<void(CDeviceProject&)>> m_HeldPresses;
  CSDevice* m_pHeldPressDevice = nullptr;
  size_t m_nHeldPressesOver = 0;
  std::unique_ptr<CDeviceProject> m_pCanvasSoonPanel;
  // Its load, while elements are left to load (a step a turn's share): it goes before the panel.
  std::unique_ptr<CProjectLoad> m_pCanvasSoonLoad;
  // What the load reads, let go beside the window once the load ends.
  std::shared_ptr<const Json::Value> m_pCanvasSoonRoot;
  // Its template's read on the file pool, from the ask until the first step takes it in: the
  // canvas wait is held until it is in.
  std::shared_ptr<CChildView::TemplateRead> m_pCanvasSoonRead;
  qxms::TurnWait m_CanvasWait;
};
