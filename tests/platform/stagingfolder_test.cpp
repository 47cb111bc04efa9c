#include "common/testutil.h"
#include "platform/filereader.h"
#include "platform/stagingfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using qxms::CStagingFolder;

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void PutFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QStringList Listing(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(StagingFolder, StagedFilesMoveInTogetherAndTheFolderGoes) {
  TempHome home;
  const QString a = home.Path() + "a.qcp", b = home.Path() + "b.lib";
  PutFile(a, "old a");  // b is new
  {
    CStagingFolder staging(home.Path());
    ASSERT_TRUE(staging.IsValid());
    EXPECT_EQ(QFileInfo(staging.Path()).absolutePath(), QDir::cleanPath(home.Path()));
    const QString sa = staging.Stage(a);
    EXPECT_EQ(staging.Stage(a), sa);
    EXPECT_EQ(staging.StagedPath(b), QString());
    PutFile(sa, "new a");
    PutFile(staging.Stage(b), "new b");
    EXPECT_EQ(ReadFile(a), "old a") << "nothing moves before MoveIn";
    EXPECT_TRUE(staging.MoveIn());
  }
  EXPECT_EQ(ReadFile(a), "new a");
  EXPECT_EQ(ReadFile(b), "new b");
  EXPECT_EQ(Listing(home.Path()), (QStringList{"a.qcp", "b.lib"}));
}

TEST(StagingFolder, AMoveThatFailsPutsBackEveryFileAlreadyMoved) {
  struct Case {
    const char* name;
    bool blockSecond;   // the second destination is a folder: nothing can replace it
    bool lastArrived;   // the last staged file exists
  } cases[] = {{"a destination that cannot be replaced", true, true},
               {"a staged file that never arrived", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const QString a = home.Path() + "a", b = home.Path() + "b", n = home.Path() + "new";
    PutFile(a, "old a");
    if (c.blockSecond)
      QDir().mkpath(b + "/inside");
    else
      PutFile(b, "old b");
    {
      CStagingFolder staging(home.Path());
      PutFile(staging.Stage(a), "new a");
      PutFile(staging.Stage(n), "new n");
      PutFile(staging.Stage(b), "new b");
      const QString last = staging.Stage(home.Path() + "z");
      if (c.lastArrived)
        PutFile(last, "new z");
      QString failed;
      EXPECT_FALSE(staging.MoveIn(&failed));
      EXPECT_EQ(failed, c.blockSecond ? b : home.Path() + "z");
    }
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_FALSE(QFile::exists(n)) << "a file that was not there before is gone again";
    if (!c.blockSecond)
      EXPECT_EQ(ReadFile(b), "old b");
    EXPECT_EQ(Listing(home.Path()), (QStringList{"a", "b"}));
  }
}

// A download never lands on a name that is no regular file: a pipe would hold the copy kept
// of the old file for ever, and a link to a device or to nothing would be replaced by a file.
// Each stays as it was, and so does every destination moved before it.
TEST(StagingFolder, ADestinationThatIsNoRegularFileFailsTheMoveAndStays) {
  TempHome home;
  const QString a = home.Path() + "a.qcp", b = home.Path() + "b.lib";
  PutFile(b, "old b");
  ASSERT_TRUE(QFile::link(b, home.Path() + "link.lib"));
  const QString places[] = {home.Path() + "pipe.qcp", home.Path() + "device.qcp", home.Path() + "nowhere.qcp"};
  ASSERT_TRUE(PutPipe(places[0]));
  ASSERT_TRUE(PutDeviceLink(places[1]));
  ASSERT_TRUE(QFile::link(home.Path() + "made.qcp", places[2]));
  for (const QString& place : places) {
    SCOPED_TRACE(place.toStdString());
    CStagingFolder staging(home.Path());
    PutFile(staging.Stage(a), "new a");
    PutFile(staging.Stage(place), "new");
    QString failed;
    EXPECT_FALSE(staging.MoveIn(&failed));
    EXPECT_EQ(failed, place);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(qxms::IsNoRegularFileToWrite(place));
  }
  EXPECT_TRUE(QFileInfo(places[0]).isFile() == false && QFileInfo(places[1]).isSymLink() && QFileInfo(places[2]).isSymLink());
  EXPECT_FALSE(QFile::exists(home.Path() + "made.qcp"));
  // A link to a regular file is replaced as before, its target kept.
  CStagingFolder staging(home.Path());
  PutFile(staging.Stage(home.Path() + "link.lib"), "new b");
  EXPECT_TRUE(staging.MoveIn());
  EXPECT_EQ(ReadFile(home.Path() + "link.lib"), "new b");
  EXPECT_EQ(ReadFile(b), "old b");
}

}  // namespace
