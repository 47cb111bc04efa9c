// The docking layout object and its XML file: root "DockingPaneLayouts", one element per
// layout section holding the main window's dock state and each pane's caption, options and
// mode (docked, on an auto-hide strip, floating with its geometry, or hidden). A file is read
// without any DTD or entity and refused whole when anything in the section is malformed.
#pragma once

#include "platform/filereader.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <vector>

enum class PaneMode { Docked, AutoHidden, Floating, Hidden };
enum class PaneSide { Left, Right, Top, Bottom };

struct PaneRecord {
  int id = 0;
  QString caption;
  int options = 0;
  PaneMode mode = PaneMode::Docked;
  PaneSide side = PaneSide::Left;  // the strip of an auto-hidden pane
  QRect floating;                  // the frame of a floating pane
};

class CDockingPaneLayout {
public:
  static constexpr char kRoot[] = "DockingPaneLayouts";
  static constexpr qint64 kMaxFileSize = qxms::kMaxSettingsFileBytes;  // far above any layout we write
  static constexpr int kMaxCaption = 255;
  static constexpr int kMaxExtent = 32000;        // a floating frame's coordinates and size

  // Takes `section` of the file; false (the object unchanged) when the file cannot be read, is
  // not a well-formed layout document, or lacks the section. A file above kMaxFileSize is not
  // read, and *problem (when given) says so.
  bool Load(const QString& path, const QString& section, QString* problem = nullptr);
  bool LoadFromBytes(const QByteArray& xml, const QString& section);
  // Writes a new document holding only `section`, whole through a temporary file.
  bool Save(const QString& path, const QString& section) const;
  QByteArray ToBytes(const QString& section) const;

  QByteArray m_State;               // QMainWindow::saveState
  std::vector<PaneRecord> m_Panes;  // in the manager's pane order
};
