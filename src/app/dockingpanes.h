// The eight docking panes around the canvas, each with its caption and, once attached, its
// view. Layout files, auto-hide strips and the docking options come later; for now pane 130
// is docked at the left and the others stand in the places the arrangement gives them.
#pragma once

#include <QString>
#include <array>

class QDockWidget;
class QMainWindow;
class QWidget;

struct DockingPaneRow {
  int id;
  const char* caption;
};

class CDockingPanes {
public:
  enum : int {
    ID_PANE_DEVICES = 130,
    ID_PANE_IP_SYSTEM = 131,
    ID_PANE_IP_RECEIVERS = 132,
    ID_PANE_IP_TRANSMITTERS = 133,
    ID_PANE_STATUS = 134,
    ID_PANE_PROPERTIES = 135,
    ID_PANE_DEVICES_LIBRARY = 136,
    ID_PANE_GROUPS_LIBRARY = 137,
  };
  static constexpr int kPaneCount = 8;
  // In the order of creation.
  static const std::array<DockingPaneRow, kPaneCount> kPanes;

  // Creates the eight panes on the frame; false when they exist already.
  bool CreatePanes(QMainWindow* frame);
  QDockWidget* FindPane(int id) const;
  // Puts the view into the pane (a missing pane is skipped).
  void AttachView(int id, QWidget* view);
  static QString Caption(int id);

private:
  std::array<QDockWidget*, kPaneCount> m_Panes{};
};
