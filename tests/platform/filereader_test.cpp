// Files read whole on the UI thread: the limit is checked before the read, to the byte.
#include "platform/filereader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
