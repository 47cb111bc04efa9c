// The status log and the project alone, each with a fake host in place of the window: the
// Status pane's buttons through the log, a worker's posted line, the project's paths.
#include "app/log/framelog.h"
#include "app/log/messagepane.h"
#include "app/project/frameproject.h"
#include "common/testutil.h"
#include "platform/appglobals.h"
#include "platform/clock.h"
#include "platform/folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <utility>

namespace {

// As the Properties pane does: a field typed and not yet taken puts its line in the log when the
// window takes it.
class TypedFieldHost : public IFrameLogHost {
public:
  CFrameLog* log = nullptr;
  QString typed;
  void TakeTypedField() override {
    if (log && !typed.isEmpty())
      log->AddStatusLineTimed(std::exchange(typed, QString()));
  }
};

TEST(FrameLogAlone, TheStatusPanesSaveTakesTheTypedFieldFirst) {
  TempHome home;
  InitFolderGlobals(home.Path());
  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  QObject window;
  TypedFieldHost host;
  CFrameLog log(host, window);
  host.log = &log;
  CStatusView view;
  log.AttachStatusView(&view);
  log.AddStatusLineTimed(QStringLiteral("Scan done."));
  host.typed = QStringLiteral("Name put back: \"Hall\"");

  view.OnStatusCommand(CStatusView::ID_SAVE_STATUS);
  QFile saved(home.Path() + "status.txt");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("09:05:03    Scan done.\r\n09:05:03    Name put back: \"Hall\"\r\n"));
  EXPECT_TRUE(log.m_StatusLog.Text().isEmpty());

  log.AddStatusLine(QStringLiteral("more\r\n"));
  view.OnStatusCommand(CStatusView::ID_CLEAR_STATUS);
  EXPECT_TRUE(log.m_StatusLog.Text().isEmpty());
  log.AttachStatusView(nullptr);
  qxms::SetClock(nullptr);
}

// A worker's line is written on the window's turn, stamped and shown on the status bar; one
// posted while the window goes is dropped with it.
TEST(FrameLogAlone, AWorkersLineComesOnTheWindowsTurnAndGoesWithTheWindow) {
  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  TypedFieldHost host;
  auto window = std::make_unique<QObject>();
  CFrameLog log(host, *window);
  CMessagePane pane;
  log.SetMessagePane(&pane);
  std::thread worker([&] { log.PostStatusLine(QStringLiteral("TFTP: block 7 sent.")); });
  worker.join();
  EXPECT_TRUE(log.m_StatusLog.Text().isEmpty()) << "written before the window's turn";
  QCoreApplication::sendPostedEvents(window.get());
  EXPECT_EQ(log.m_StatusLog.Text(), QStringLiteral("09:05:03    TFTP: block 7 sent.\r\n"));
  EXPECT_EQ(pane.Line(), QStringLiteral("09:05:03 TFTP: block 7 sent."));

  std::thread late([&] { log.PostStatusLine(QStringLiteral("late")); });
  late.join();
  window.reset();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(log.m_StatusLog.Text().contains(QStringLiteral("late")));
  log.SetMessagePane(nullptr);
  qxms::SetClock(nullptr);
}

class SettingsHost : public IFrameProjectHost {
public:
  QString setting;  // [Project] project; null: none
  QStringList lines;
  QString ProfileString(const QString& section, const QString& key, const QString& def) override {
    return section == "Project" && key == "project" && !setting.isNull() ? setting : def;
  }
  void AddStatusLineTimed(const QString& text) override { lines << text; }
};

TEST(FrameProjectAlone, ThePathComesFromTheSettingsOrTheCommandLine) {
  const QString longPath = "/srv/" + QString(300, 'r') + ".qsp";
  const struct {
    const char* name;
    QString setting;
    QStringList commandLine;
    QString path;    // the project path formed
    QString folder;  // the project folder after ("" for the program folder)
  } cases[] = {
      {"none: the program folder's", QString(), {}, "NewProject.qsp", ""},
      {"the setting's", "/p/x.qsp", {}, "/p/x.qsp", "/p/"},
      {"a long setting cut", longPath, {}, longPath.left(255), "/srv/"},
      {"the command line over the setting", "/p/x.qsp", {"qxms", "/srv/rooms/hall.qsp"}, "/srv/rooms/hall.qsp",
       "/srv/rooms/"},
      {"an empty setting: no folders formed", "", {}, "", ""},
  };
  for (const auto& c : cases) {
    TempHome home;
    InitFolderGlobals(home.Path());
    g_strCommandLine = c.commandLine;
    QWidget window;
    SettingsHost host;
    host.setting = c.setting;
    CFrameProject project(host, window);
    project.FormProjectPaths();
    const QString programFolder = home.Path();
    EXPECT_EQ(project.m_strProjectPath, c.path.startsWith('/') || c.path.isEmpty() ? c.path : programFolder + c.path)
        << c.name;
    EXPECT_EQ(g_strProjectFolder, c.folder.isEmpty() ? programFolder : c.folder) << c.name;
    EXPECT_EQ(project.m_strModulePath, programFolder + "NewModule.mod") << c.name;
    g_strCommandLine.clear();
  }
}

}  // namespace
