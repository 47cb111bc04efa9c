// What the Devices and IP System trees and the library lists ask of the window while an item is
// dragged: the other pane's view and tree, the library view, the edit mode. The main window owns
// one and gives it to them.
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
  // The window's answers to a drag ending over the library view and to a list's press that
  // chooses an edit mode; without them neither does anything.
  void SetWindowHooks(std::function<bool(QPoint, Qt::KeyboardModifiers)> overLibrary,
                      std::function<void(int, bool)> editMode) {
    m_overLibrary = std::move(overLibrary);
    m_editMode = std::move(editMode);
  }
  bool IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers modifiers) override {
    return m_overLibrary && m_overLibrary(screen, modifiers);
  }
  void SetEditMode(int mode, bool showProperties) override {
    if (m_editMode)
      m_editMode(mode, showProperties);
  }
  int GetCanvasZoom() override { return m_zoom ? m_zoom() : 100; }
  int GetDeviceImage(quintptr) override { return -1; }

private:
  CSProjectView* m_pDevices;
  CControllerView* m_pIPSystem;
  std::function<int()> m_zoom;
  std::function<bool(QPoint, Qt::KeyboardModifiers)> m_overLibrary;
  std::function<void(int, bool)> m_editMode;
};
