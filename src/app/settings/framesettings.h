// The settings file "QXMS.ini" (the window's place, the project choices, docking's section),
// the toolkit store the command bars' state is kept in, and the close sequence: the questions
// before the window goes, then both files written. The window owns it; it reaches the window
// only through IFrameSettingsHost and the window widget it is handed.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class CToolkitStore;
class QWidget;
namespace qxms {
class CIniFile;
}

// What the settings and the close ask of the window.
class IFrameSettingsHost {
public:
  virtual ~IFrameSettingsHost() = default;
  // The field being typed in Properties is taken whole.
  virtual void TakeTypedField() = 0;
  virtual void CancelCanvasTool() = 0;
  // The question about every unit with settings not sent: true when the close may go on; its
  // Yes holds the close until the units have taken them, then closes again.
  virtual bool ConfirmSendUnitSettings() = 0;
  // The edited IP switcher's question: true when the close may go on.
  virtual bool ConfirmSaveSwitcher() = 0;
  virtual void ClearUndoHistory() = 0;
  // The window was made whole (Create() completed).
  virtual bool IsFrameReady() = 0;
  // What [Project] keeps.
  virtual QString Login() = 0;
  virtual QString ProjectPath() = 0;
  virtual int UserFilter() = 0;
  // Docking's own section of the file, and its end (the layout saved when the window was made).
  virtual void ReadDockingSettings(const qxms::CIniFile& ini) = 0;
  virtual void WriteDockingSettings(qxms::CIniFile& ini) = 0;
  virtual void CloseDocking(bool frameReady) = 0;
  virtual QByteArray CommandBarsState() = 0;
};

class CFrameSettings {
public:
  // `window`: its place is kept, and it parents the close's box; `version` goes to [Project].
  CFrameSettings(IFrameSettingsHost& host, QWidget& window, QString version);
  ~CFrameSettings();
  CFrameSettings(const CFrameSettings&) = delete;
  CFrameSettings& operator=(const CFrameSettings&) = delete;

  const QString& IniPath() const { return m_strIniPath; }
  void SetIniPath(const QString& path) { m_strIniPath = path; }
  // The file as the window's making read it, once: every read until the window is made takes
  // this copy (nothing writes the file before the close); null ends it.
  void SetStartSettings(const qxms::CIniFile* start) { m_pStartSettings = start; }
  // The settings file, read at each call as the private-profile functions do.
  int GetProfileInt(const QString& section, const QString& key, int def) const;
  QString GetProfileString(const QString& section, const QString& key, const QString& def) const;
  void ReadDockingSettings();
  // The window's stored place: its rectangle when the file has one, and the placement flags
  // kept for the close (the window always starts in its normal state).
  void ReadWindowPlace();

  // Read at the start and kept for the close, which then parses the file again only when it
  // changed in between.
  const CToolkitStore& ReadToolkitStore();
  CToolkitStore* ToolkitStore() const { return m_pToolkitStore.get(); }

  // The close sequence: false when the user kept the window open.
  bool OnClose();
  // The window's end, once: docking saves its layout and takes its panes in.
  void OnDestroy();
  bool IsDestroyed() const { return m_bDestroyed; }

  // False when "QXMS.ini" could not be written whole (the old file is kept); *problem says why
  // when the file was refused as too large to read, or is there and cannot be read.
  bool WriteSettings(QString* problem = nullptr);
  // Stores the command bars' state in the toolkit store and reads it back; false, with why in
  // *problem, when the store did not take it whole (a full disk, a file that cannot be written).
  bool SaveCommandBarsState(QString* problem);

private:
  IFrameSettingsHost& m_host;
  QWidget& m_window;
  const QString m_strVersion;
  QString m_strIniPath;
  const qxms::CIniFile* m_pStartSettings = nullptr;
  int m_nPlacementFlags = 0;  // [Window] "flags": kept and written back
  std::unique_ptr<CToolkitStore> m_pToolkitStore;
  bool m_bDestroyed = false;
};
