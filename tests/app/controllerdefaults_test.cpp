/*
 * Checks how a controller defaults record is loaded from and saved to a 1056-byte binary file in
 * the program folder. Constructing the record does the load, and where the file is missing or its
 * tag is wrong, it also writes the defaults. Each test therefore prepares the file first,
 * constructs a record, then compares both its fields and the bytes on disk. The fixture gives each
 * test its own home folder and moves the current folder elsewhere.
 */
#include "app/ipsystem/controllerdefaults.h"
#include "common/testutil.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The expected file is kept as hex text; fromHex skips characters that are not hex digits, so line
// breaks do no harm.
QByteArray GoldenDefaults() {
  return QByteArray::fromHex(QByteArray::fromStdString(ReadFixture("app/fixtures/controllerdefaults/default.hex")));
}

class ControllerDefaultsTest : public ::testing::Test {
protected:
  // The current folder lies elsewhere: the record must not follow it.
  ControllerDefaultsTest() : m_oldCurrent(QDir::currentPath()) { QDir::setCurrent(m_current.path()); }
  // Runs before the members are destroyed, so the temporary folder is no longer the current one
  // when it is removed.
  ~ControllerDefaultsTest() override { QDir::setCurrent(m_oldCurrent); }

  QString FilePath() const { return home.Path() + "QX-HCXXXX.qxd"; }
  // An empty result stands for an empty file as well as for one that cannot be opened.
  QByteArray FileBytes() const {
    QFile file(FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void WriteFile(const QByteArray& bytes) { WriteBytes(FilePath(), bytes); }
  static void ExpectDefaults(const CControllerDefaults& record) {
    EXPECT_EQ(record.Tag(), "QX-HCXXXX_QXD");
    EXPECT_EQ(record.m_Address, (std::array<uint8_t, 4>{192, 168, 0, 239}));
    EXPECT_EQ(record.m_nPort, 23);
    EXPECT_EQ(record.m_nOption1, 1);
    EXPECT_EQ(record.m_nOption2, 0);
    EXPECT_EQ(record.Name(), "NONE");
  }

  TempHome home;
  QTemporaryDir m_current;
  QString m_oldCurrent;
};

TEST_F(ControllerDefaultsTest, NoFileWritesTheDefaultRecordInTheProgramFolder) {
  const QByteArray golden = GoldenDefaults();
  ASSERT_EQ(golden.size(), CControllerDefaults::kRecordSize);
  CControllerDefaults record;
  ExpectDefaults(record);
  EXPECT_EQ(FileBytes().toHex(), golden.toHex());
  EXPECT_EQ(record.Encode(), golden);
  EXPECT_FALSE(QFile::exists(m_current.path() + "/QX-HCXXXX.qxd"));

  // An independent reader sees the same fields.
  QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
  QProcess reader;
  // The fixed folders are searched first; if python3 is in neither, the bare name leaves the
  // search to PATH.
  reader.start(python.isEmpty() ? QStringLiteral("python3") : python,
               {FixturePath("/app/fixtures/controllerdefaults/read_qxd.py"), FilePath()});
  ASSERT_TRUE(reader.waitForFinished(4000));
  EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromLatin1(reader.readAllStandardOutput()),
            "tag=QX-HCXXXX_QXD\ntag_tail=0000\nreserved=0,0\naddress=192.168.0.239\nport=23\n"
            "options=1,0\nname=NONE\nname_tail_zero=1\n");
}

TEST_F(ControllerDefaultsTest, AWrongTagIsRewrittenWithTheDefaults) {
  QByteArray almost = GoldenDefaults();
  almost.replace(0, 16, "QX-HCXXXX_QXDAAA");  // the right letters, but no zero inside the field
  QByteArray other = GoldenDefaults();
  other[12] = 'E';
  other[18] = 1;  // the address the file held
  // Four ways to fail the tag check: no zero in the field, one wrong letter, a file shorter than
  // the tag, and an empty file.
  for (const QByteArray& bytes : {almost, other, QByteArray(5, 'x'), QByteArray()}) {
    WriteFile(bytes);
    CControllerDefaults record;
    ExpectDefaults(record);
    EXPECT_EQ(FileBytes(), GoldenDefaults());
  }
}

TEST_F(ControllerDefaultsTest, AShortFileFillsOnlyTheFrontAndStays) {
  // Twenty bytes end inside the address, which takes bytes 17 to 20: the file gives 10, 1 and 2,
  // and the last part keeps its reset value 239.
  QByteArray bytes(20, '\0');
  // The explicit length keeps the zero that ends the tag: 13 letters and the zero make 14 bytes.
  bytes.replace(0, 14, QByteArray("QX-HCXXXX_QXD\0", 14));
  bytes[16] = 5;  // reserved
  bytes[17] = 10;
  bytes[18] = 1;
  bytes[19] = 2;
  WriteFile(bytes);
  CControllerDefaults record;
  EXPECT_EQ(record.Tag(), "QX-HCXXXX_QXD");
  EXPECT_EQ(record.m_nReserved1, 5);
  EXPECT_EQ(record.m_Address, (std::array<uint8_t, 4>{10, 1, 2, 239}));
  EXPECT_EQ(record.m_nPort, 23);
  EXPECT_EQ(record.m_nOption1, 1);
  EXPECT_EQ(record.m_nOption2, 0);
  EXPECT_EQ(record.Name(), "") << "the reset name";
  EXPECT_EQ(FileBytes(), bytes) << "a file with the right tag is left as it is";
}

TEST_F(ControllerDefaultsTest, ANameWithoutAZeroIsReadWithinItsFieldAndWrittenBack) {
  QByteArray bytes = GoldenDefaults();
  // The name fills bytes 32 to 1055, up to the record's end, so a read that looked for a zero
  // would run past it.
  bytes.replace(32, 1024, QByteArray(1024, 'A'));
  bytes[22] = static_cast<char>(0x92);  // port 4242 = 0x1092
  bytes[23] = 0x10;
  // Low byte first, as with the port: fe ff ff ff is 0xfffffffe, which is -2 as a signed 32-bit
  // value.
  bytes.replace(24, 4, QByteArray::fromHex("feffffff"));  // option -2
  WriteFile(bytes);
  CControllerDefaults record;
  EXPECT_EQ(record.Name(), QString(1024, 'A'));
  EXPECT_EQ(record.m_nPort, 4242);
  EXPECT_EQ(record.m_nOption1, -2);
  record.Save();
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(ControllerDefaultsTest, SetNameKeepsAtMost1023BytesAndAZero) {
  CControllerDefaults record;
  record.SetName(QString(2000, 'x'));
  EXPECT_EQ(record.Name(), QString(1023, 'x'));
  record.Save();
  const QByteArray saved = FileBytes();
  ASSERT_EQ(saved.size(), 1056);
  EXPECT_EQ(saved.mid(32, 1023), QByteArray(1023, 'x'));
  // The name starts at 32, so after 1023 bytes the closing zero falls on 32 + 1023 = 1055, the
  // last byte.
  EXPECT_EQ(saved[1055], '\0');

  record.SetName(QString::fromUtf8("Caf\u00e9 \u263a"));
  // The name is stored as Latin-1: the accented letter is the single byte e9, and the symbol,
  // which has no Latin-1 code, becomes a question mark.
  EXPECT_EQ(record.Name(), QString::fromUtf8("Caf\u00e9 ?"));
  record.Save();
  EXPECT_EQ(FileBytes().mid(32, 8), QByteArray("Caf\xe9 ?\0\0", 8)) << "the rest of the old name is cleared";
  // Six name bytes and two zeros were compared above; the other 1024 - 8 = 1016 must be zero too,
  // with no x left.
  EXPECT_EQ(FileBytes().mid(40), QByteArray(1016, '\0'));
}

TEST_F(ControllerDefaultsTest, FailuresStaySilent) {
  // There but unreadable: the reset values, and the file is left alone.
  ASSERT_TRUE(QDir().mkdir(FilePath()));
  {
    CControllerDefaults record;
    // Unlike a missing file, one that cannot be read leaves tag and name empty instead of giving
    // the written defaults.
    EXPECT_EQ(record.Tag(), "");
    EXPECT_EQ(record.Name(), "");
    EXPECT_EQ(record.m_nPort, 23);
    EXPECT_EQ(record.m_Address, (std::array<uint8_t, 4>{192, 168, 0, 239}));
    record.Save();
  }
  EXPECT_TRUE(QFileInfo(FilePath()).isDir());

  // A folder that cannot be made (it lies under a file): the record still holds the defaults.
  const QString plainFile = home.Path() + "plain";
  WriteBytes(plainFile, "x");
  const QByteArray old = qgetenv("QXMS_HOME");
  qputenv("QXMS_HOME", (plainFile + "/sub/").toLocal8Bit());
  qxms::ResetFolders();
  {
    CControllerDefaults record;
    ExpectDefaults(record);
  }
  // Put back before the fixture ends, with the folders reset again so that later lookups use the
  // test's home.
  qputenv("QXMS_HOME", old);
  qxms::ResetFolders();
  EXPECT_FALSE(QFile::exists(plainFile + "/sub/QX-HCXXXX.qxd"));
}

}  // namespace
