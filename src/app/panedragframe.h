// What the Devices and IP System trees ask of the window while an item is dragged: the other
// pane's view and tree. The main window owns one and gives it to both trees.
#pragma once

#include "ui/dragdropframe.h"

#include <functional>

class CControllerView;
class CSProjectView;

class CPaneDragFrame : public IDragDropFrame {
public:
  CPaneDragFrame(CSProjectView* devices, CControllerView* ipSystem, std::function<int()> zoom)
      : m_pDevices(devices), m_pIPSystem(ipSystem), m_zoom(std::move(zoom)) {}

  QWidget* GetPaneView(int kind) override;
  CDragDropTreeCtrl* GetPaneTree(int kind) override;
  // The trees drag onto each other only; the library pane's drops and the element lists' edit
  // modes are not theirs.
  bool IsOverLibraryView(QPoint, Qt::KeyboardModifiers) override { return false; }
  void SetEditMode(int, bool) override {}
  int GetCanvasZoom() override { return m_zoom ? m_zoom() : 100; }
  int GetDeviceImage(quintptr) override { return -1; }

private:
  CSProjectView* m_pDevices;
  CControllerView* m_pIPSystem;
  std::function<int()> m_zoom;
};
