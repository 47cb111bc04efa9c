// The settings file "QXMS.ini" (window, project and docking choices) and the close sequence.
#include "app/settings/framesettings.h"

#include "app/settings/toolkitstore.h"
#include "platform/inifile.h"
#include "platform/prompts.h"

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

namespace {

const QString kWindow = QStringLiteral("Window");
const QString kProject = QStringLiteral("Project");

// The show states and the flag of the classic window placement.
constexpr int SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;
constexpr int WPF_RESTORETOMAXIMIZED = 2;

}  // namespace

CFrameSettings::CFrameSettings(IFrameSettingsHost& host, QWidget& window, QString version)
    : m_host(host), m_window(window), m_strVersion(std::move(version)) {}

CFrameSettings::~CFrameSettings() = default;

// Reads from m_pStartSettings while that is set; otherwise each call makes its own CIniFile on
// m_strIniPath, so a run of reads then makes one per key.
int CFrameSettings::GetProfileInt(const QString& section, const QString& key, int def) const {
  if (m_pStartSettings)
    return m_pStartSettings->GetProfileInt(section, key, def);
  return qxms::CIniFile(m_strIniPath).GetProfileInt(section, key, def);
}

QString CFrameSettings::GetProfileString(const QString& section, const QString& key, const QString& def) const {
  if (m_pStartSettings)
    return m_pStartSettings->GetProfileString(section, key, def);
  return qxms::CIniFile(m_strIniPath).GetProfileString(section, key, def);
}

void CFrameSettings::ReadDockingSettings() {
  // Declared outside the choice below so that a file made here outlives the reference to it
  // through the host's call; it stays empty when m_pStartSettings serves.
  std::optional<qxms::CIniFile> own;
  const qxms::CIniFile& ini = m_pStartSettings ? *m_pStartSettings : own.emplace(m_strIniPath);
  m_host.ReadDockingSettings(ini);
}

void CFrameSettings::ReadWindowPlace() {
  const int left = GetProfileInt(kWindow, QStringLiteral("left"), -1);
  const int right = GetProfileInt(kWindow, QStringLiteral("right"), -1);
  const int top = GetProfileInt(kWindow, QStringLiteral("top"), -1);
  const int bottom = GetProfileInt(kWindow, QStringLiteral("bottom"), -1);
  // -1 stands for a missing edge: unless all four are there, the window keeps the geometry it has.
  // The file holds edges, not sizes, so left 100 and right 900 give a width of 800.
  if (left != -1 && right != -1 && top != -1 && bottom != -1)
    m_window.setGeometry(left, top, right - left, bottom - top);
  m_nPlacementFlags = GetProfileInt(kWindow, QStringLiteral("flags"), 0);
}

// Each call makes a new store and destroys the one before, so a reference from an earlier call
// must not be used after it. SaveCommandBarsState writes through the same store.
const CToolkitStore& CFrameSettings::ReadToolkitStore() {
  m_pToolkitStore = std::make_unique<CToolkitStore>();
  return *m_pToolkitStore;
}

bool CFrameSettings::WriteSettings(QString* problem) {
  qxms::CIniFile ini(m_strIniPath);
  // Filled before anything is saved, so it holds text on success too: only the return value tells
  // whether the save failed.
  if (problem)
    *problem = ini.NotWritten();
  const QRect r = m_window.geometry();
  ini.WriteProfileInt(kWindow, QStringLiteral("left"), r.left());
  // Left plus width, because QRect::right() is one less. At left 100 and width 800 this writes
  // 900, which ReadWindowPlace turns back into 800; right() would give 899 and lose a pixel at
  // every save and read.
  ini.WriteProfileInt(kWindow, QStringLiteral("right"), r.left() + r.width());
  ini.WriteProfileInt(kWindow, QStringLiteral("top"), r.top());
  ini.WriteProfileInt(kWindow, QStringLiteral("bottom"), r.top() + r.height());
  ini.WriteProfileString(kProject, QStringLiteral("login"), m_host.Login());
  ini.WriteProfileString(kProject, QStringLiteral("project"), m_host.ProjectPath());
  ini.WriteProfileInt(kProject, QStringLiteral("user_filtr"), m_host.UserFilter());
  ini.WriteProfileString(kProject, QStringLiteral("version"), m_strVersion);
  const Qt::WindowStates states = m_window.windowState();
  // Starts from the flags ReadWindowPlace kept, so their other bits are written back. A window
  // both minimized and maximized is written as state 2, and only the added flag tells that it was
  // maximized.
  int flags = m_nPlacementFlags;
  if ((states & Qt::WindowMinimized) && (states & Qt::WindowMaximized))
    flags |= WPF_RESTORETOMAXIMIZED;
  ini.WriteProfileInt(kWindow, QStringLiteral("state"),
                      (states & Qt::WindowMinimized)   ? SW_SHOWMINIMIZED
                      : (states & Qt::WindowMaximized) ? SW_SHOWMAXIMIZED
                                                       : SW_SHOWNORMAL);
  ini.WriteProfileInt(kWindow, QStringLiteral("flags"), flags);
  m_host.WriteDockingSettings(ini);
  return ini.Save();  // a file that cannot be written keeps what it held
}

bool CFrameSettings::SaveCommandBarsState(QString* problem) {
  if (!m_pToolkitStore)
    m_pToolkitStore = std::make_unique<CToolkitStore>();
  return m_pToolkitStore->SetValue(QStringLiteral("CommandBars"), m_host.CommandBarsState(), problem);
}

// False when either question is refused, before the undo history is cleared or any setting
// written.
bool CFrameSettings::OnClose() {
  // A text still being typed is taken first: the questions below then know of it.
  m_host.TakeTypedField();
  m_host.CancelCanvasTool();
  if (!m_host.ConfirmSendUnitSettings())
    return false;
  if (!m_host.ConfirmSaveSwitcher())
    return false;
  m_host.ClearUndoHistory();
  if (m_host.IsFrameReady()) {
    // The window is going: the status log would not be seen.
    QStringList problems;
    // A failure here does not keep WriteSettings from being tried: both problems go into one box,
    // and the close goes on after it.
    QString problem;
    if (!SaveCommandBarsState(&problem))
      problems << problem;
    problem.clear();
    if (!WriteSettings(&problem))
      problems << (problem.isEmpty() ? QStringLiteral("cannot write \"%1\"").arg(m_strIniPath) : problem);
    if (!problems.isEmpty())
      qxms::AppMessageBox(QStringLiteral("Settings not saved: ") + problems.join(QStringLiteral("; ")), qxms::MB_OK,
                          &m_window);
  }
  return true;
}

void CFrameSettings::OnDestroy() {
  if (m_bDestroyed)
    return;
  // Set before the host is called, so a call coming back in during CloseDocking returns at once.
  m_bDestroyed = true;
  m_host.CloseDocking(m_host.IsFrameReady());
}
