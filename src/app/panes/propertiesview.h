// The Properties pane's view: the properties host under a two-button toolbar, Read (371) and
// Update (372). The panels switch the buttons through the main window; the buttons' commands
// go to the host.
#pragma once

#include "app/panes/paneview.h"
#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"

#include <array>
#include <memory>

class QAction;

class CPropertiesView : public CPaneView {
  Q_OBJECT
public:
  enum : int { kToolBarId = 370, ID_READ_DEVICE = 371, ID_UPDATE_DEVICE = 372 };

  // `host` replaces the properties host (tests); the view owns it either way.
  explicit CPropertiesView(QWidget* parent = nullptr, std::unique_ptr<CDialogProperties> host = nullptr);
  ~CPropertiesView() override;

  void SetMainFrame(IPropertiesFrame* frame) { m_pHost->m_pMainFrame = frame; }
  CDialogProperties& Host() const { return *m_pHost; }
  // The property panels take the task-panel theme.
  void SetPanelTheme(int theme) { m_pHost->SetTaskPanelTheme(theme); }

  // Both buttons unchecked and disabled, then the host shows the object on the page.
  virtual void ShowObject(int page, void* object);
  void ResetToggleStates();
  // Index 0 Read, 1 Update; bit 0 of the state enables, bit 1 checks. A repeated state
  // leaves the button alone.
  void SetToggleState(int index, int state);
  int ToggleState(int index) const { return index == 0 || index == 1 ? m_nToggleStates[index] : 0; }
  void OnDeviceCommand(int id);
  QAction* ToolBarControl(int index) const;
  QRect GetPanelRect() const { return m_pHost->GetPanelRect(); }
  QRect GetPanelRect2() const { return m_pHost->GetPanelRect2(); }

protected:
  QWidget* CreatePaneContent() override;
  void FillToolBar(QToolBar* bar) override;

private:
  std::unique_ptr<CDialogProperties> m_pHost;
  std::array<int, 2> m_nToggleStates{};
  std::array<QAction*, 2> m_Controls{};
};
