// A copied folder or an unpacked archive can hold, under the names of the files the program reads,
// a named pipe (whose open waits for a writer that never comes) or a link to a device (whose read
// never ends). Put in every folder the program reads at start and when asked, through the real
// window: each is refused at once and said where the user looks, the window shows and answers,
// and its end waits for no worker of ours, whatever that worker waits for.
#include "app/choosing.h"
#include "app/ipsystem/controllerview.h"
#include "app/canvas/framecanvas.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/qxtool.h"
#include "common/fakeprompts.h"
#include "common/switcherfile.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "common/waitpictures.h"
#include "platform/filereader.h"
#include "platform/workerpool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThreadPool>
#include <QtTest/QTest>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr int kWaitMs = 10000;  // a hang guard: each wait ends at its event

struct Kind {
  const char* name;
  bool (*put)(const QString& path);
};

const Kind kKinds[] = {{"pipe", PutPipe}, {"device", PutDeviceLink}};

// The home of a user's install whose folders hold `kind` under the names the program reads:
// settings, the saved layout, the canvas's pictures and a panel template in res/, a picture of
// the IP switcher's panel, two configurations in Switchers (beside a good one of each kind).
bool FillHome(const TempHome& home, const Kind& kind, bool settings = true) {
  const QString at = home.Path();
  if (!InstallResources(home) ||
      !WriteSwitcherFile(home, "Hall", R"({"switcher" : {"name" : "Hall", "n_in" : 2, "n_out" : 2}})"))
    return false;
  QFile wall(at + "Switchers/Wall.qsw");
  if (!wall.open(QIODevice::WriteOnly) || wall.write(R"({"switcher" : {"name" : "Wall", "n_in" : 2, "n_out" : 2}})") <= 0)
    return false;
  wall.close();
  for (const char* file : {"QXMS.ini", "ControlLayout.xml", "res/iPad_Scr.jpg", "res/emul_local.png",
                           "res/NV540_Switcher.qcp", "res/panel_btn_in_up_154x64.png", "Switchers/Stuck.swt",
                           "Switchers/Stuck.qsw"})
    if ((settings || std::strcmp(file, "QXMS.ini") != 0) && !kind.put(at + file))
      return false;
  return true;
}

// Workers of our pool held until the gate opens: whatever a worker may wait on.
class Gate {
public:
  void Hold(QThreadPool& pool, int workers) {
    for (int i = 0; i < workers; ++i)
      pool.start([this] {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_nHeld;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bOpen; });
      });
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_nHeld == workers; });
  }
  void Open() {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_bOpen = true;
    m_changed.notify_all();
  }
  ~Gate() { Open(); }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_nHeld = 0;
  bool m_bOpen = false;
};

TEST(FilesThatNeverEnd, InEveryFolderEachIsSaidTheWindowAnswersAndItsEndWaitsForNoWorker) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempHome home;
    FakePrompts prompts;
    ASSERT_TRUE(FillHome(home, kind));
    const QString at = home.Path();
    auto app = std::make_unique<CQXToolApp>();
    ASSERT_TRUE(app->InitInstance({"/opt/qxms/qxms"}));
    CTestWindow frame(*app);
    EXPECT_TRUE(frame.Window().isVisible());
    // It paints, and a message posted to it is taken in.
    EXPECT_FALSE(frame.Window().grab().isNull());
    bool answered = false;
    QMetaObject::invokeMethod(&frame.Window(), [&answered] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kWaitMs));

    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);
    frame.Scan().RecreateIPSwitchers();
    CControllerView& ip = *frame.Panes().ControllerView();
    RefreshSwitcherListAndWait(ip);
    // The list's read-ahead went over the pipe or the device and ended.
    qxms::FileWorkPool().waitForDone();
    // The toolkit's painter splits large fills over that pool and leaves it a moment after its
    // paint returns; work of ours blocked on the file would never leave it.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs)) << "work of ours on the toolkit's pool";

    // A configuration that is one: refused with its box; the one shown stays.
    ChooseConfiguration(ip, "Hall");
    WaitForPictures(frame.Canvas().TextureCache());
    ASSERT_EQ(frame.Panes().SwitcherAt(2) ? frame.Panes().SwitcherAt(2)->m_Edit.m_strName : QString(), "Hall");
    for (const char* listed : {"Stuck", "(4K) Stuck"}) {
      prompts.boxes.clear();
      ChooseConfiguration(ip, listed);
      ASSERT_EQ(prompts.boxes.size(), 1u) << listed;
      EXPECT_EQ(prompts.boxes[0].text, qxms::FileNotRegularText(QString(listed).remove("(4K) ") +
                                                                (QString(listed).startsWith("(4K)") ? ".qsw" : ".swt")));
      EXPECT_EQ(frame.Panes().SwitcherAt(2)->m_Edit.m_strName, "Hall");
    }
    // An NV540 configuration whose panel template is one: its line, and no panel.
    ChooseConfiguration(ip, "(4K) Wall");

    const QString log = frame.Log().m_StatusLog.Text();
    for (const char* file : {"QXMS.ini", "ControlLayout.xml", "res/iPad_Scr.jpg", "res/emul_local.png",
                             "res/NV540_Switcher.qcp", "res/panel_btn_in_up_154x64.png"})
      EXPECT_TRUE(log.contains(qxms::FileNotRegularText(at + file))) << file << "\n" << log.toStdString();
    EXPECT_EQ(log.count(qxms::FileNotRegularText(at + "res/panel_btn_in_up_154x64.png")), 1) << "said once";

    // The end: the window closes and goes while both workers of our pool wait (a list read
    // queued behind them); nothing of ours is on the toolkit's pool, which the application's end
    // waits for.
    Gate gate;
    gate.Hold(qxms::FileWorkPool(), qxms::FileWorkPool().maxThreadCount());
    ip.RefreshSwitcherList();
    prompts.boxes.clear();
    EXPECT_TRUE(frame.Window().close());
    // Settings it could not read are not written over, and the close says so.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_TRUE(prompts.boxes[0].text.contains(qxms::FileNotRegularText(at + "QXMS.ini")));
    app.reset();
    // The layout saved as the window went left them as they are (a save through the link would
    // have put a file in the device's place).
    for (const char* file : {"ControlLayout.xml", "QXMS.ini"})
      EXPECT_TRUE(qxms::IsNotRegularFile(at + file)) << file;
    EXPECT_EQ(qxms::FileWorkPool().activeThreadCount(), qxms::FileWorkPool().maxThreadCount())
        << "the end waited for a worker";
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs));
    // The list read queued behind them runs after its window went, on what it holds, and
    // what it finds is not taken in.
    gate.Open();
    qxms::FileWorkPool().waitForDone();
  }
}

// The program itself, started on such a home: its window shows (a paint on the screen ends it,
// as the start-up bench's does) and the program ends, by its own main and exit path. Its settings
// file is a plain one here: the close says in a box that settings it could not read are not saved
// over, and no one is there to answer it.
TEST(FilesThatNeverEnd, TheProgramStartsOnSuchAHomeShowsItsWindowAndEnds) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempHome home;
    ASSERT_TRUE(FillHome(home, kind, false));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QXMS_HOME", home.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QXMS_QUIT_AFTER_SHOWN", "1");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QDir::cleanPath(SimPath("/../..")) + "/qxms", {});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    // A hang guard: the program ends at its first paint on the screen.
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
  }
}

}  // namespace
