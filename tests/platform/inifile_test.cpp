/*
 * Checks CIniFile by putting raw bytes into a temporary home, reading or editing them through the
 * class, and comparing values, whole file contents or permissions. Reads go through GetProfileInt
 * and GetProfileString. Edits go through the two Write calls and then Save, whose result must be
 * checked before the bytes are compared. The contents are compared byte for byte because untouched
 * lines, line ends and comments have to survive an edit.
 */
#include "common/testutil.h"
#include "platform/inifile.h"

#include <QFile>
#include <gtest/gtest.h>

using qxms::CIniFile;

namespace {

// Opening with WriteOnly truncates, so a second call in the same home replaces the contents under
// the same path. The QFile destructor flushes and closes, so the bytes are on disk once this
// returns.
QString WriteFile(const TempHome& home, const QByteArray& bytes) {
  const QString path = home.Path() + "QXMS.ini";
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(IniFile, IntegersReadLikeThePlatformReadsThem) {
  // Blanks and one sign may lead, then digits count up to the first other character: "0x10" stops
  // at the x and gives 0, and "- 5" gives 0 because a blank follows the sign. Values out of range
  // clamp, so 2147483648 becomes 2147483647. The lowest int is written as a subtraction because
  // 2147483648 does not fit an int.
  struct { const char* text; int expected; } cases[] = {
      {"12abc", 12}, {"-3", -3}, {"abc", 0}, {"", 0}, {"  +7", 7}, {"- 5", 0},
      {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"99999999999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1}, {"0x10", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CIniFile::ParseInt(c.text), c.expected) << c.text;
}

TEST(IniFile, ReadsMatchWithoutCaseAndFallBackToTheDefault) {
  TempHome home;
  const QString path = WriteFile(home, "; settings\r\n[docking]\r\nOpacity = 254 \r\nside=abc\r\n"
                                       "[Project]\r\nproject= C:\\P\\x.qsp \r\nempty=\r\n");
  CIniFile ini(path);
  EXPECT_EQ(ini.GetProfileInt("Docking", "opacity", -1), 254);
  // A key that is present but holds no number reads as 0; the default is only for a missing key,
  // section or file.
  EXPECT_EQ(ini.GetProfileInt("DOCKING", "SIDE", -1), 0);
  EXPECT_EQ(ini.GetProfileInt("Docking", "theme", -1), -1);
  EXPECT_EQ(ini.GetProfileInt("Window", "left", -1), -1);
  EXPECT_EQ(ini.GetProfileString("project", "Project", "d"), "C:\\P\\x.qsp");
  // Present but empty counts as a value, so the default is not used.
  EXPECT_EQ(ini.GetProfileString("Project", "empty", "d"), "");
  EXPECT_EQ(ini.GetProfileString("Project", "missing", "d"), "d");
  EXPECT_EQ(CIniFile(home.Path() + "none.ini").GetProfileInt("Window", "left", -1), -1);
}

TEST(IniFile, TextsStopAt255Characters) {
  TempHome home;
  CIniFile ini(WriteFile(home, "[Project]\nproject=" + QByteArray(300, 'p') + "\n"));
  EXPECT_EQ(ini.GetProfileString("Project", "project", {}).size(), 255);
}

TEST(IniFile, WritesChangeOnlyTheirLinesAndAddInPlace) {
  TempHome home;
  const QByteArray before =
      "; kept \t comment\r\n[Window]\r\nLEFT = 5\r\n  odd line without equals\r\n\r\n"
      "[Other]\r\nx=1\r\n";
  const QString path = WriteFile(home, before);
  CIniFile ini(path);
  // The key is found without regard to case, and its line is rewritten in the caller's spelling
  // without blanks: "LEFT = 5" becomes "left=10".
  ini.WriteProfileInt("window", "left", 10);
  // A new key goes after the section's last line that is not blank, so the empty line before
  // [Other] still separates the two.
  ini.WriteProfileInt("Window", "right", 20);
  // A missing section is added at the end, with the file's own \r\n. The leading blank of the
  // value is written as given and trimmed only on reading.
  ini.WriteProfileString("Project", "version", " v.1.1.0");
  ini.WriteProfileInt("Project", "user_filtr", 0);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path),
            QByteArray("; kept \t comment\r\n[Window]\r\nleft=10\r\n  odd line without equals\r\n"
                       "right=20\r\n\r\n[Other]\r\nx=1\r\n[Project]\r\nversion= v.1.1.0\r\n"
                       "user_filtr=0\r\n"));
  EXPECT_EQ(CIniFile(path).GetProfileString("Project", "version", {}), "v.1.1.0");
}

TEST(IniFile, ALastLineWithoutItsEndGetsOneBeforeNewLines) {
  TempHome home;
  const QString path = WriteFile(home, "[A]\na=1");
  CIniFile ini(path);
  // Without the added line end the new key would run into the old value, as "a=1b=2".
  ini.WriteProfileInt("A", "b", 2);
  ini.WriteProfileInt("B", "c", 3);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFile(path), QByteArray("[A]\na=1\nb=2\n[B]\nc=3\n"));
}

// A new settings file may hold the service password: it is created readable by its owner
// only, whatever the umask. A file that exists keeps the permissions it was given.
TEST(IniFile, ANewFileIsTheOwnersOnlyAndAnOldOneKeepsItsPermissions) {
  TempHome home;
  const QString path = home.Path() + "QXMS.ini";
  CIniFile ini(path);
  ini.WriteProfileString("Service", "password", "secret");
  ASSERT_TRUE(ini.Save());
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // The mask drops the user flags, which Qt reports for the current user beside the owner's.
  EXPECT_EQ(QFile::permissions(path) & (ownerOnly | others), ownerOnly);
  ASSERT_TRUE(ini.Save());  // saved again: still its owner's only
  EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());

  // The path is the one saved above, so the file is still its owner's only until the next line
  // widens it.
  const QString shared = WriteFile(home, "[A]\na=1\n");
  ASSERT_TRUE(QFile::setPermissions(shared, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  CIniFile old(shared);
  old.WriteProfileInt("A", "b", 2);
  ASSERT_TRUE(old.Save());
  EXPECT_EQ(QFile::permissions(shared) & (ownerOnly | others), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// A save replaces the settings file it read, and only while it is still that one: a file another
// copy of the program wrote since, or made where none was read, stays as it is.
TEST(IniFile, ASaveReplacesOnlyTheFileItRead) {
  TempHome home;
  const QString path = home.Path() + "QXMS.ini";
  for (const bool wasThere : {true, false}) {
    SCOPED_TRACE(wasThere);
    QFile::remove(path);
    if (wasThere)
      WriteFile(home, "[A]\na=1\n");
    CIniFile ini(path);
    ini.WriteProfileInt("A", "b", 2);
    // The new contents are as long as the old, so a change of size alone could not reveal them.
    WriteFile(home, "[A]\na=9\n");
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(ReadFile(path), QByteArray("[A]\na=9\n"));
  }
}

TEST(IniFile, ASaveIntoAMissingFolderFails) {
  TempHome home;
  CIniFile ini(home.Path() + "no/such/folder/QXMS.ini");
  // Neither opening nor editing reports the missing folder; the failure shows in the result of
  // Save.
  ini.WriteProfileInt("A", "a", 1);
  EXPECT_FALSE(ini.Save());
}

}  // namespace
