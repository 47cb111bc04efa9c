// The properties host that fills the Properties pane. It owns one panel per slot and shows the
// one that belongs to the selected object: a device by its kind code, an IP switcher input or
// output, or a video-over-IP record. It forwards the pane's Read and Update buttons to the panel
// of the stored object. The fallback panel is created with the host's window; every other panel
// when it is first used, so that start-up builds only what it shows.
//
// A model panel joins the host by its slot: MakePanel (panelfactory.cpp) builds it, and the
// tables in dialogproperties.cpp say which objects it shows and whether it reads and updates.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CPropertyPanel;
class CUnsentSettings;
class IPropertiesFrame;

class CDialogProperties : public QWidget {
  Q_OBJECT
public:
  // Item kinds (the pages the main window passes).
  enum : int {
    PAGE_NONE = 0,
    PAGE_DEVICE = 3,
    PAGE_SWITCHER_INPUT = 16,
    PAGE_SWITCHER_OUTPUT = 17,
    PAGE_TX_RECORD = 29,
    PAGE_RX_RECORD = 30,
  };
  // The panels in member order.
  enum Slot : int {
    SLOT_EMPTY,       // the fallback panel that is shown
    SLOT_EMPTY2,      // a second fallback panel: created and measured, never shown
    SLOT_RL300,
    SLOT_HC4100,
    SLOT_NV6200_RX,
    SLOT_NV6200_TX,
    SLOT_VIRTUAL_RX,  // an IP switcher output
    SLOT_VIRTUAL_TX,  // an IP switcher input
    SLOT_NV540_RX,    // decoder
    SLOT_NV540_TX,    // encoder
    SLOT_TAR8X8,
    SLOT_VEL8X8R,
    SLOT_LU8X8E,
    kSlotCount
  };
  using PanelFactory = std::function<std::unique_ptr<CPropertyPanel>(int slot)>;

  // `factory` builds the panel of each slot (tests), when the slot is first used; MakePanel by
  // default.
  explicit CDialogProperties(QWidget* parent = nullptr, PanelFactory factory = {});
  ~CDialogProperties() override;

  // The program's panel for a slot.
  static std::unique_ptr<CPropertyPanel> MakePanel(int slot);

  // Creates the window inside `parent` (the owner view) and the fallback panel; false when that
  // panel could not be created (OnCreate answered -1).
  virtual bool Create(QWidget* parent);
  int OnCreate();

  // Hides the shown panel and shows the one for the kind and object (a null object is kind 0),
  // filled from the object. The object shown already is filled again in place, around the
  // field the user is typing in (CTaskPanel::RefillKeepingTyping). Before Create it only notes
  // the object, which Create then shows.
  void ShowProperties(int kind, void* object);
  // Read and Update of the panel of the stored kind and object.
  virtual void ReadDeviceSettings();
  virtual void UpdateDeviceSettings();
  void SetTaskPanelTheme(int theme);
  // A text being typed in the shown panel is whole: a close, a save or a command takes it
  // first, as leaving the field does. The focus stays where it is.
  void EndTyping();
  // The object is about to be deleted: no panel may keep it, and the host shows nothing when it
  // was the shown one.
  void ForgetObject(const void* object);
  // The record of unsent settings the panels show and write to: the window's, given before
  // Create; without one the host keeps its own.
  void SetUnsentRecord(CUnsentSettings* record) { m_pUnsent = record; }
  CUnsentSettings& UnsentRecord();
  // Every unit the record lists that holds a value the user set and the unit does not have,
  // judged now by the panel of its kind (whatever is shown), in the order first shown.
  struct Unsent {
    int kind;
    void* object;
  };
  std::vector<Unsent> UnsentUnits();
  bool IsUnsent(int kind, void* object);
  // Sends the unit's unsent settings as its panel's Update (and the buttons of blocks that keep
  // their values) would; the pane shows what it showed.
  void SendUnsentOf(int kind, void* object);
  // The unit's unsent settings are dropped by the user's answer: it shows what it has.
  void DropUnsentOf(int kind, void* object);
  void ResizeShownPanel();
  void OnCanvasSelectionChanged() {}
  void OnObjectLockChanged() {}
  QRect GetPanelRect() const { return {}; }
  QRect GetPanelRect2() const { return {}; }

  int CurrentPage() const { return m_nKind; }
  void* CurrentObject() const { return m_pObject; }
  // The panel of a slot, made (and, once the host is created, created hidden) at its first use;
  // null for a slot outside the table.
  CPropertyPanel* Panel(int slot);
  // The panel of a slot when it has been made, else null; makes nothing.
  CPropertyPanel* PanelIfMade(int slot) const;
  CPropertyPanel* ShownPanel() const { return m_pShownPanel; }
  QSize ShownSize() const { return m_ShownSize; }
  QSize MinimumPanelSize(int slot);
  // The slot that shows the object of `kind`, or -1 when the fallback panel does.
  static int SlotFor(int kind, const void* object);

  QWidget* m_pOwnerView = nullptr;           // the Properties pane's view
  IPropertiesFrame* m_pMainFrame = nullptr;  // not owned; read by the panels

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The panel of `slot`, shown, filled and laid out; false when the panel cannot be created.
  bool ShowSlot(int slot, void* object);
  // The shown panel filled again from its object, without hiding it.
  void RefillShownPanel();
  // The panel with its window created; null when its creation failed.
  CPropertyPanel* CreatedPanel(int slot);

  PanelFactory m_Factory;
  std::array<std::unique_ptr<CPropertyPanel>, kSlotCount> m_Panels;
  std::array<bool, kSlotCount> m_PanelCreated{};
  std::array<QSize, kSlotCount> m_MinSizes{};
  int m_nTheme = -1;  // the last theme given; none yet
  CPropertyPanel* m_pShownPanel = nullptr;
  QSize m_ShownSize;
  int m_nKind = PAGE_NONE;
  void* m_pObject = nullptr;  // not owned
  bool m_bCreated = false;
  CUnsentSettings* m_pUnsent = nullptr;  // not owned
  std::unique_ptr<CUnsentSettings> m_pOwnUnsent;
};
