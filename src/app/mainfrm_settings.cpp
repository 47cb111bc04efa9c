// The settings file "QXMS.ini" (window, project and docking choices) and the close sequence.
#include "app/mainfrm.h"
#include "app/sendbeforedrop.h"

#include "app/propertiesview.h"
#include "app/toolkitstore.h"
#include "platform/appglobals.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "ui/questiondialogs.h"

#include <optional>

namespace {

const QString kWindow = QStringLiteral("Window");
const QString kProject = QStringLiteral("Project");

// The show states and the flag of the classic window placement.
constexpr int SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;
constexpr int WPF_RESTORETOMAXIMIZED = 2;

}  // namespace

int CMainFrame::GetProfileInt(const QString& section, const QString& key, int def) {
  if (m_pStartSettings)
    return m_pStartSettings->GetProfileInt(section, key, def);
  return qxms::CIniFile(m_strIniPath).GetProfileInt(section, key, def);
}

QString CMainFrame::GetProfileString(const QString& section, const QString& key, const QString& def) {
  if (m_pStartSettings)
    return m_pStartSettings->GetProfileString(section, key, def);
  return qxms::CIniFile(m_strIniPath).GetProfileString(section, key, def);
}

void CMainFrame::ReadDockingSettings() {
  std::optional<qxms::CIniFile> own;
  const qxms::CIniFile& ini = m_pStartSettings ? *m_pStartSettings : own.emplace(m_strIniPath);
  m_pDocking->ReadSettings(ini);
}

bool CMainFrame::WriteSettings(QString* problem) {
  qxms::CIniFile ini(m_strIniPath);
  if (problem)
    *problem = ini.NotWritten();
  const QRect r = geometry();
  ini.WriteProfileInt(kWindow, QStringLiteral("left"), r.left());
  ini.WriteProfileInt(kWindow, QStringLiteral("right"), r.left() + r.width());
  ini.WriteProfileInt(kWindow, QStringLiteral("top"), r.top());
  ini.WriteProfileInt(kWindow, QStringLiteral("bottom"), r.top() + r.height());
  ini.WriteProfileString(kProject, QStringLiteral("login"), m_strLogin);
  ini.WriteProfileString(kProject, QStringLiteral("project"), m_strProjectPath);
  ini.WriteProfileInt(kProject, QStringLiteral("user_filtr"), m_nUserFilter);
  ini.WriteProfileString(kProject, QStringLiteral("version"), QString::fromLatin1(kVersion));
  const Qt::WindowStates states = windowState();
  int flags = m_nPlacementFlags;
  if ((states & Qt::WindowMinimized) && (states & Qt::WindowMaximized))
    flags |= WPF_RESTORETOMAXIMIZED;
  ini.WriteProfileInt(kWindow, QStringLiteral("state"),
                      (states & Qt::WindowMinimized)   ? SW_SHOWMINIMIZED
                      : (states & Qt::WindowMaximized) ? SW_SHOWMAXIMIZED
                                                       : SW_SHOWNORMAL);
  ini.WriteProfileInt(kWindow, QStringLiteral("flags"), flags);
  m_pDocking->WriteSettings(ini);
  return ini.Save();  // a file that cannot be written keeps what it held
}

bool CMainFrame::SaveCommandBarsState(QString* problem) {
  if (!m_pToolkitStore)
    m_pToolkitStore = std::make_unique<CToolkitStore>();
  return m_pToolkitStore->SetValue(QStringLiteral("CommandBars"), m_pCustomize->CommandBarsState(), problem);
}

void CMainFrame::TakeTypedField() {
  if (m_pPropertiesView)
    m_pPropertiesView->Host().EndTyping();
}

bool CMainFrame::ConfirmSendUnitSettings() {
  // Yes: the close comes again once the units have taken them, and asks again about what was
  // set meanwhile.
  return m_pSendBeforeDrop->AskBeforeDrop([this] { close(); });
}

bool CMainFrame::OnClose() {
  // A text still being typed is taken first: the questions below then know of it.
  TakeTypedField();
  m_pDesigner->CancelCanvasTool();
  if (!ConfirmSendUnitSettings())
    return false;
  if (!ConfirmSaveSwitcher())
    return false;
  m_pDesigner->m_UndoHistory.ClearAll();
  if (m_bFrameReady) {
    // The window is going: the status log would not be seen.
    QStringList problems;
    QString problem;
    if (!SaveCommandBarsState(&problem))
      problems << problem;
    problem.clear();
    if (!WriteSettings(&problem))
      problems << (problem.isEmpty() ? QStringLiteral("cannot write \"%1\"").arg(m_strIniPath) : problem);
    if (!problems.isEmpty())
      qxms::AppMessageBox(QStringLiteral("Settings not saved: ") + problems.join(QStringLiteral("; ")), qxms::MB_OK, this);
  }
  return true;
}

void CMainFrame::OnDestroy() {
  if (m_bDestroyed)
    return;
  m_bDestroyed = true;
  m_pDocking->OnDestroy(m_bFrameReady != 0);
}
