// The control-system project the window works on: the project record (its clock ticks the
// window's title), the project and module paths formed at the start from "QXMS.ini" and the
// command line, the login and user filter kept in the settings' [Project] section, the compile
// flag the compile box reads, and the transfer with the project server (commands 329 and 330).
// It keeps the window's title (ISProjectOwner). The window owns it; it reaches the window only
// through IFrameProjectHost.
#pragma once

#include "app/project/projecttransfer.h"
#include "app/project/sproject.h"
#include "ui/dialogflowcompiler.h"

#include <QString>
#include <cstdint>
#include <memory>

class CCommandMap;
class QWidget;

// What the project asks of the window.
class IFrameProjectHost {
public:
  virtual ~IFrameProjectHost() = default;
  // A value of "QXMS.ini" (`def` when it has none).
  virtual QString ProfileString(const QString& section, const QString& key, const QString& def) = 0;
  // How a transfer of the commands ended.
  virtual void AddStatusLineTimed(const QString& text) = 0;
};

class CFrameProject : public ISProjectOwner {
public:
  static constexpr char kTitleFormat[] = "Tessaly Management Software %s";
  static constexpr char kVersion[] = " v.1.1.0";
  static constexpr int kProjectPathLimit = 255;

  // `window`: the window whose title this keeps, the parent of the transfer's dialogs.
  CFrameProject(IFrameProjectHost& host, QWidget& window);
  ~CFrameProject() override;
  CFrameProject(const CFrameProject&) = delete;
  CFrameProject& operator=(const CFrameProject&) = delete;

  void UpdateTitle() override;
  // The project path from "QXMS.ini" (cut to kProjectPathLimit), or the command line's, and the
  // project's folders formed from it.
  void FormProjectPaths();
  // Commands 329 and 330.
  void RegisterCommands(CCommandMap& map) { m_ProjectTransfer.RegisterCommands(map); }
  CSProject* Project() const { return m_pProject.get(); }

  std::unique_ptr<CSProject> m_pProject;
  QString m_strProjectPath;
  QString m_strModulePath;
  QString m_strLogin;
  int m_nUserFilter = 0;
  uint8_t m_bCompileRunning = 0;  // non-zero while a project compiles; nothing sets it yet
  CCompileFlagOwner m_CompileOwner;  // what the compile box reads
  // Commands 329 and 330 and the single-file transfers with the project server.
  CProjectTransfer m_ProjectTransfer;

private:
  IFrameProjectHost& m_host;
  QWidget& m_window;
};
