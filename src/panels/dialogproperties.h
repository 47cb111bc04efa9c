// The properties host that the Properties pane holds: one property panel per device model,
// showing the one that fits the selected object. Until the model panels exist it shows an
// empty panel for every page.
#pragma once

#include <QRect>
#include <QWidget>

// What the panels ask of the main window.
class IPropertiesFrame {
public:
  virtual ~IPropertiesFrame() = default;
  // Button 0 Read, 1 Update of the Properties toolbar; bit 0 enabled, bit 1 checked.
  virtual void SetPropertiesToggle(int index, int state) = 0;
};

class CDialogProperties : public QWidget {
  Q_OBJECT
public:
  // Pages: 0 none, 3 a device, 16 and 17 IP-switcher ports, 29 and 30 video-over-IP records.
  enum : int { PAGE_NONE = 0, PAGE_DEVICE = 3, PAGE_TX_RECORD = 29, PAGE_RX_RECORD = 30 };

  explicit CDialogProperties(QWidget* parent = nullptr);
  ~CDialogProperties() override;

  // Creates the window inside `parent` (the owner view); false when that fails.
  virtual bool Create(QWidget* parent);

  // Hides the shown panel and shows the one for the page; a null object is page 0.
  void ShowProperties(int page, void* object);
  int CurrentPage() const { return m_nPage; }
  void* CurrentObject() const { return m_pObject; }

  // Read and Update of the shown model panel; nothing without one.
  virtual void ReadDeviceSettings() {}
  virtual void UpdateDeviceSettings() {}
  void SetTaskPanelTheme(int) {}
  QRect GetPanelRect() const { return {}; }
  QRect GetPanelRect2() const { return {}; }
  void OnCanvasSelectionChanged() {}
  void OnObjectLockChanged() {}

  QWidget* m_pOwnerView = nullptr;          // the Properties pane's view
  IPropertiesFrame* m_pMainFrame = nullptr;  // not owned

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* m_pEmptyPanel = nullptr;
  int m_nPage = PAGE_NONE;
  void* m_pObject = nullptr;
};
