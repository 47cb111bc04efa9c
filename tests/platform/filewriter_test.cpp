#include "common/filesizelimit.h"
#include "common/testutil.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <gtest/gtest.h>

#include <functional>

using qxms::CFileWriter;
using qxms::WriteFileWhole;

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void PutFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Pattern(qsizetype size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(seed + i % 61);
  return bytes;
}

constexpr rlim_t kLimit = 8192;

// Short saves sit whole in a buffered file's write buffer and the last piece of a long one
// too: each size here must be refused, and the old file must stay byte for byte.
TEST(FileWriter, AWriteThatFallsShortKeepsTheOldFile) {
  struct Case {
    const char* name;
    qsizetype size;
    int pieces;  // the content handed over in this many writes
  } cases[] = {
      {"one byte past the limit", kLimit + 1, 1},
      {"12 KiB in one write", 12288, 1},
      {"12 KiB in many small writes", 12288, 96},
      {"past the 16 KiB buffer", 40000, 7},
  };
  for (const Case& c : cases) {
    TempHome home;
    const QString path = home.Path() + "kept.bin";
    const QByteArray old = Pattern(3000, 'a');
    PutFile(path, old);
    const QByteArray next = Pattern(c.size, 'A');
    CFileWriter writer(path);
    bool written = false;
    {
      FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.Active());
      written = writer.Open();
      const qsizetype step = c.size / c.pieces + 1;
      for (qsizetype at = 0; written && at < c.size; at += step)
        written = writer.Write(next.constData() + at, std::min(step, c.size - at));
      written = writer.Commit() && written;
    }
    EXPECT_FALSE(written) << c.name;
    // What happened and how far it got, never "Unknown error".
    EXPECT_TRUE(writer.ErrorString().endsWith(": the file-size limit is reached (8192 bytes were written)"))
        << c.name << ": " << writer.ErrorString().toStdString();
    EXPECT_EQ(ReadFile(path), old) << c.name;
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files), QStringList{"kept.bin"}) << c.name << ": no temporary file is left";
  }
}

TEST(FileWriter, WritesThroughTheDeviceFailTheCommitEvenWhenUnchecked) {
  TempHome home;
  const QString path = home.Path() + "pack.bin";
  PutFile(path, "old");
  CFileWriter writer(path);
  {
    FileSizeLimit limit(kLimit);
    ASSERT_TRUE(writer.Open());
    const QByteArray piece = Pattern(5000, 'x');
    writer.Device().write(piece);  // a caller that does not look at the count
    writer.Device().write(piece);
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_EQ(ReadFile(path), "old");
}

TEST(FileWriter, AWholeWriteReplacesTheFileAndANewFolderOrNameFailsCleanly) {
  TempHome home;
  const QString path = home.Path() + "whole.bin";
  PutFile(path, "old");
  const QByteArray next = Pattern(70000, '0');
  QString error;
  EXPECT_TRUE(WriteFileWhole(path, next, &error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(ReadFile(path), next);

  EXPECT_FALSE(WriteFileWhole(home.Path() + "no/such/folder/f.bin", next, &error));
  EXPECT_FALSE(error.isEmpty());

  // Nothing written after a failed open, and a writer left without Commit removes its temporary file.
  {
    CFileWriter writer(path);
    ASSERT_TRUE(writer.Open());
    EXPECT_TRUE(writer.Write("abandoned", 9));
  }
  EXPECT_EQ(ReadFile(path), next);
  EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files), QStringList{"whole.bin"});
}

// A save whose name is a pipe or a link to a device: the rename would put the file in the
// device's place (through the link, where it points; as root that is a system device). A link
// to nothing would make its target wherever it points. The save fails saying why and leaves
// each as it was; a link to a regular file is written through.
TEST(FileWriter, ASaveToAPipeOrALinkToADeviceFailsAndLeavesThemAsTheyWere) {
  TempHome home;
  const QString pipe = home.Path() + "ControlLayout.xml";
  const QString device = home.Path() + "Layout2.xml";
  const QString nowhere = home.Path() + "Layout3.xml";
  ASSERT_TRUE(PutPipe(pipe));
  ASSERT_TRUE(PutDeviceLink(device));
  ASSERT_TRUE(QFile::link(home.Path() + "gone/made.xml", nowhere));
  for (const QString& path : {pipe, device, nowhere}) {
    SCOPED_TRACE(path.toStdString());
    QString error;
    EXPECT_FALSE(WriteFileWhole(path, QByteArray("<layout/>"), &error));
    EXPECT_TRUE(error.contains("is not a regular file")) << error.toStdString();
    EXPECT_TRUE(qxms::IsNoRegularFileToWrite(path));
  }
  EXPECT_TRUE(qxms::IsNotRegularFile(pipe));
  EXPECT_TRUE(QFileInfo(device).isSymLink());
  EXPECT_TRUE(QFileInfo(nowhere).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(home.Path() + "gone"));
  PutFile(home.Path() + "target.xml", "old");
  ASSERT_TRUE(QFile::link(home.Path() + "target.xml", home.Path() + "link.xml"));
  EXPECT_TRUE(WriteFileWhole(home.Path() + "link.xml", QByteArray("new")));
  EXPECT_EQ(ReadFile(home.Path() + "target.xml"), "new");
}

// A create writes a new file only: whatever is under the name (a file, a folder, a pipe, a link,
// to nothing too) is left as it is and the write says so; a create that fails short leaves no
// name behind, neither its claim nor a temporary file.
TEST(FileWriter, ACreateNeverReplacesWhatIsThere) {
  TempHome home;
  const QString file = home.Path() + "Lobby.swt", folder = home.Path() + "Hall.swt";
  const QString pipe = home.Path() + "Pipe.swt", nowhere = home.Path() + "Link.swt";
  PutFile(file, "the user's configuration");
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_TRUE(PutPipe(pipe));
  ASSERT_TRUE(QFile::link(home.Path() + "made.swt", nowhere));
  for (const QString& path : {file, folder, pipe, nowhere}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(qxms::IsNameTaken(path));
    QString error;
    EXPECT_FALSE(WriteFileWhole(path, QByteArray("blank"), &error, qxms::WriteMode::CreateNew));
    EXPECT_EQ(error, qxms::NameTakenText(path));
  }
  EXPECT_EQ(ReadFile(file), "the user's configuration");
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(qxms::IsNotRegularFile(pipe));
  EXPECT_FALSE(QFileInfo::exists(home.Path() + "made.swt"));

  const QString fresh = home.Path() + "Desk.swt";
  EXPECT_FALSE(qxms::IsNameTaken(fresh));
  {
    FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(WriteFileWhole(fresh, Pattern(3 * kLimit, 'a'), nullptr, qxms::WriteMode::CreateNew));
  }
  EXPECT_FALSE(qxms::IsNameTaken(fresh)) << "the claim goes with the failed write";
  EXPECT_TRUE(WriteFileWhole(fresh, QByteArray("new"), nullptr, qxms::WriteMode::CreateNew));
  EXPECT_EQ(ReadFile(fresh), "new");
  EXPECT_EQ(QDir(home.Path()).entryList({"Desk*", ".*Desk*"}, QDir::Files | QDir::Hidden), QStringList{"Desk.swt"});
}

// A write over a file read replaces it only while it is still that one, asked as the write
// commits: another writer's file (changed in place, renamed over it, or come where nothing was
// read) stays byte for byte and the write says Changed; the same bytes written again lose nothing
// and are replaced; a file read and gone since is made anew. What is written reads back as the
// identity the next write goes by.
TEST(FileWriter, AWriteOverAFileReadReplacesOnlyThatFile) {
  TempHome home;
  const QString path = home.Path() + "Lobby.swt";
  const auto readNow = [&] {
    const qxms::FileStamp before = qxms::StampOfFile(path);
    QByteArray bytes;
    EXPECT_EQ(qxms::ReadWholeFile(path, 1024, bytes), qxms::WholeFileRead::Read);
    return qxms::IdentityOfRead(before, bytes);
  };
  const struct Case {
    const char* what;
    std::function<void()> between;  // what happens after the read
    qxms::WriteResult result;
  } cases[] = {
      {"nothing", [] {}, qxms::WriteResult::Written},
      {"changed in place", [&] { PutFile(path, "another writer's"); }, qxms::WriteResult::Changed},
      {"the same size in place", [&] { PutFile(path, "THE USER'S"); }, qxms::WriteResult::Changed},
      {"renamed over it", [&] {
         PutFile(path + ".new", "another writer's");
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QFile::rename(path + ".new", path));
       }, qxms::WriteResult::Changed},
      {"the same bytes written again", [&] {
         ASSERT_TRUE(QFile::remove(path));
         PutFile(path, "the user's");
       }, qxms::WriteResult::Written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutFile(path, "the user's");
    const qxms::FileIdentity read = readNow();
    c.between();
    const QByteArray before = ReadFile(path);
    QString error;
    qxms::FileIdentity written;
    EXPECT_EQ(qxms::WriteOverFileRead(path, "saved", 5, read, &error, &written), c.result);
    if (c.result == qxms::WriteResult::Changed) {
      EXPECT_EQ(ReadFile(path), before);
      EXPECT_EQ(error, qxms::ChangedSinceReadText(path));
      continue;
    }
    EXPECT_EQ(ReadFile(path), "saved");
    EXPECT_TRUE(qxms::IsFileAsRead(path, written));
    EXPECT_EQ(written.stamp, qxms::StampOfFile(path));
  }

  // Nothing read: only a new file; one that came is another's.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(qxms::WriteOverFileRead(path, "new", 3, {}), qxms::WriteResult::Written);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(qxms::WriteOverFileRead(path, "newer", 5, {}), qxms::WriteResult::Changed);
  EXPECT_EQ(ReadFile(path), "new");
  // A file read and gone since: made anew.
  const qxms::FileIdentity read = readNow();
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(qxms::WriteOverFileRead(path, "again", 5, read), qxms::WriteResult::Written);
  EXPECT_EQ(ReadFile(path), "again");
  EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Lobby.swt"});
}

}  // namespace
