// The developer tools alone, with a fake host in place of the window: a folder's run beside the
// window, the second command refused while it runs, the end of a run whose tools are gone; the
// rolling sequence number, the time text and the mouse points.
#include "app/devtools/devtools.h"
#include "common/heldfilepool.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FakeHost : public IDevToolsHost {
public:
  QStringList lines;
  void AddStatusLineTimed(const QString& text) override { lines << text; }
};

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(DevToolsAlone, ARunEndsInItsToolsWhileTheyLiveAndNowhereAfter) {
  TempHome home;
  const QString dir = home.Path() + "tools/";
  ASSERT_TRUE(QDir().mkpath(dir));
  Write(dir + "c.qcp", QByteArray(100, 'c'));
  FakeHost host;
  {
    CDevTools tools(host, nullptr);
    HeldFilePool pool;
    tools.EncryptAllFiles(dir);
    EXPECT_TRUE(tools.FolderWorkUnderway());
    tools.ConvertAllTgaToPng(dir);
    EXPECT_EQ(host.lines, QStringList{"Convert All .tga images to .png: not started, the files of \"" + dir +
                                      "\" are still being worked.\r\n"});
    pool.Free();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tools.FolderWorkUnderway(); }, 60000));
    EXPECT_EQ(tools.m_FileNames, QStringList{"c.qcp"});
    EXPECT_TRUE(QFile::exists(dir + "back/c.qcp"));
    CDevTools::SetStandardCursor(Qt::ArrowCursor);
  }

  // Tools that go while their run is under way: the run ends on its own and says nothing.
  host.lines.clear();
  {
    HeldFilePool pool;
    auto tools = std::make_unique<CDevTools>(host, nullptr);
    tools->ConvertAllTgaToPng(dir);
    tools.reset();
  }
  FinishFileWork();
  EXPECT_TRUE(host.lines.isEmpty());
  CDevTools::SetStandardCursor(Qt::ArrowCursor);
}

TEST(DevToolsAlone, SequenceTimeAndMousePoints) {
  FakeHost host;
  CDevTools tools(host, nullptr);
  for (int i = 1; i <= 99; ++i)
    ASSERT_EQ(tools.TakeSequenceNumber(), i);
  EXPECT_EQ(tools.TakeSequenceNumber(), 1);
  tools.ClearSequenceNumber();
  EXPECT_EQ(tools.TakeSequenceNumber(), 2);
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d$)").match(CDevTools::GetTimeText()).hasMatch())
      << CDevTools::GetTimeText().toStdString();
  EXPECT_EQ(CDevTools::NormalizeMousePoint(0, 0, 1920, 1080), QPoint(0, 0));
  EXPECT_EQ(CDevTools::NormalizeMousePoint(1919, 1079, 1920, 1080), QPoint(65535, 65535));
  EXPECT_EQ(CDevTools::NormalizeMousePoint(1, 1, 1025, 769), QPoint(63, 85));
}

}  // namespace
