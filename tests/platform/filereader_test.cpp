// Files read whole on the UI thread: the limit is checked before the read, to the byte.
#include "platform/filereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using qxms::FileNotRegularText;
using qxms::FileTooLargeText;
using qxms::ReadWholeFile;
using qxms::WholeFileRead;

TEST(WholeFile, ReadsUpToItsLimitAndRefusesOneByteMore) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    qint64 size;
    WholeFileRead result;
  };
  const Case cases[] = {{0, WholeFileRead::Read}, {99, WholeFileRead::Read}, {100, WholeFileRead::Read},
                        {101, WholeFileRead::TooLarge}, {5000, WholeFileRead::TooLarge}};
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::number(c.size));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(static_cast<qsizetype>(c.size), 'a'));
    f.close();
    QByteArray bytes("left over");
    EXPECT_EQ(ReadWholeFile(path, 100, bytes), c.result) << c.size;
    EXPECT_EQ(bytes.size(), c.result == WholeFileRead::Read ? c.size : 0) << c.size;
  }
  QByteArray bytes;
  EXPECT_EQ(ReadWholeFile(dir.filePath("missing"), 100, bytes), WholeFileRead::CannotRead);
  EXPECT_EQ(FileTooLargeText("a.swt", 4 * 1024 * 1024), "The file 'a.swt' is larger than 4 MB: it is not read.");
  EXPECT_EQ(FileTooLargeText("b", 100), "The file 'b' is larger than 100 bytes: it is not read.");
  EXPECT_EQ(FileTooLargeText("c.qcp", 1536 * 1024), "The file 'c.qcp' is larger than 1.5 MB: it is not read.");
}

// What a copied folder or an unpacked archive can hold under a file's name: each is refused at
// once as no regular file, never opened for a read that waits for a writer or never ends; a link
// to a regular file is read as that file. (A pipe's open that waited would hold the case until a
// writer came: none does.)
TEST(WholeFile, APipeADeviceASocketOrAFolderIsRefusedAtOnceAndALinkToAFileIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
  const auto native = [](const QString& p) { return QFile::encodeName(p); };
  ASSERT_EQ(::mkfifo(native(path("pipe.swt")).constData(), 0600), 0);
  // A device of the test's own: never a link to the system's.
  const bool device = ::mknod(native(path("zero")).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
  if (device)
    ASSERT_TRUE(QFile::link(path("zero"), path("zero.swt")));
  ASSERT_TRUE(QFile::link(path("pipe.swt"), path("topipe.swt")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.swt"));
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = native(path("socket.swt"));
  ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  QStringList refused = {path("pipe.swt"), path("topipe.swt"), path("folder.swt"), path("socket.swt")};
  // Where the system lets the test make one (as root, as the suite runs).
  if (device)
    refused << path("zero") << path("zero.swt");

  for (const QString& file : refused) {
    SCOPED_TRACE(file.toStdString());
    QByteArray bytes("left over");
    EXPECT_EQ(ReadWholeFile(file, 100, bytes), WholeFileRead::NotRegular);
    EXPECT_TRUE(bytes.isEmpty());
    for (const QIODevice::OpenMode mode : {QIODevice::ReadOnly, QIODevice::ReadWrite, QIODevice::Append}) {
      QFile opened(file);
      bool notRegular = false;
      EXPECT_FALSE(qxms::OpenRegularFile(opened, mode, &notRegular));
      EXPECT_TRUE(notRegular);
      EXPECT_FALSE(opened.isOpen());
    }
    EXPECT_TRUE(qxms::IsNotRegularFile(file));
  }
  ::close(listener);

  QFile regular(path("a.swt"));
  ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
  regular.write("{}");
  regular.close();
  ASSERT_TRUE(QFile::link(path("a.swt"), path("link.swt")));
  QByteArray bytes;
  EXPECT_EQ(ReadWholeFile(path("link.swt"), 100, bytes), WholeFileRead::Read);
  EXPECT_EQ(bytes, "{}");
  QFile appended(path("a.swt"));
  bool notRegular = true;
  ASSERT_TRUE(qxms::OpenRegularFile(appended, QIODevice::Append, &notRegular));
  EXPECT_FALSE(notRegular);
  EXPECT_EQ(appended.write("!"), 1);
  appended.close();
  EXPECT_EQ(ReadWholeFile(path("a.swt"), 100, bytes), WholeFileRead::Read);
  EXPECT_EQ(bytes, "{}!");
  EXPECT_FALSE(qxms::IsNotRegularFile(path("a.swt")));
  EXPECT_FALSE(qxms::IsNotRegularFile(path("missing.swt")));
  EXPECT_EQ(ReadWholeFile(path("missing.swt"), 100, bytes), WholeFileRead::CannotRead);
  EXPECT_EQ(FileNotRegularText("a.swt"), "The file 'a.swt' is not a regular file: it is not read.");
}
