/*
 * Sets up the window's project and works out its paths: a default, replaced by the settings'
 * value, replaced by the command line's. The result is split into the global project folders.
 */
#include "app/project/frameproject.h"

#include "app/project/projectpath.h"
#include "platform/appglobals.h"

#include <QWidget>

// m_host is bound after m_ProjectTransfer, so the callbacks may run only once construction is
// over.
CFrameProject::CFrameProject(IFrameProjectHost& host, QWidget& window)
    : m_pProject(std::make_unique<CSProject>()),
      m_CompileOwner(&window, m_bCompileRunning),
      m_ProjectTransfer(&window, [this] { return m_pProject.get(); },
                        [this](const QString& line) { m_host.AddStatusLineTimed(line); }),
      m_host(host),
      m_window(window) {
  m_pProject->m_pOwner = this;
}

CFrameProject::~CFrameProject() = default;

void CFrameProject::UpdateTitle() { m_window.setWindowTitle(QString::asprintf(kTitleFormat, kVersion)); }

void CFrameProject::FormProjectPaths() {
  m_strProjectPath = g_strProjectFolder + QStringLiteral("NewProject.qsp");
  m_strModulePath = g_strProjectFolder + QStringLiteral("NewModule.mod");
  m_strProjectPath =
      m_host.ProfileString(QStringLiteral("Project"), QStringLiteral("project"), m_strProjectPath).left(kProjectPathLimit);
  // This path is not cut to kProjectPathLimit.
  const QString fromCommandLine = ProjectPathFromArguments(g_strCommandLine);
  if (!fromCommandLine.isEmpty())
    m_strProjectPath = fromCommandLine;
  if (m_strProjectPath.isEmpty())
    return;
  const ProjectFolders folders = SplitProjectPath(m_strProjectPath);
  g_strProjectName = folders.name;
  // Overwrites the folder the defaults above start from, so a second call would form them
  // elsewhere.
  g_strProjectFolder = folders.folder;
  g_strProjectResFolder = folders.resFolder;
  g_strPackFolder = folders.packFolder;
}
