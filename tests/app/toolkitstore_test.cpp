// The toolkit state file: its INI text as QSettings writes and reads it, and the store that keeps
// every line it did not set.
#include "app/settings/toolkitstore.h"
#include "app/settings/toolkitstoretext.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// QSettings itself, over files of ours: the reference for the format. Each read is of a new
// file: QSettings keeps what it parsed of a file until its time stamp or size changes.
class Reference {
public:
  QByteArray Written(const QMap<QString, QVariant>& values) {
    const QString path = NextPath();
    {
      QSettings settings(path, QSettings::IniFormat);
      for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    }
    return ReadFile(path);
  }
  QSettings* Read(const QByteArray& text) {
    const QString path = NextPath();
    WriteFile(path, text);
    m_pSettings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return m_pSettings.get();
  }

private:
  QString NextPath() { return m_dir.filePath(QString::number(++m_nFiles) + ".conf"); }
  QTemporaryDir m_dir;
  int m_nFiles = 0;
  std::unique_ptr<QSettings> m_pSettings;
};

QByteArray RandomBytes(QRandomGenerator& random, int size, QByteArrayView alphabet = {}) {
  QByteArray out(size, '\0');
  for (char& c : out)
    c = alphabet.isEmpty() ? static_cast<char>(random.bounded(256)) : alphabet[random.bounded(int(alphabet.size()))];
  return out;
}

// Byte arrays are written exactly as QSettings writes them, and read back from its files: files
// written before read back, and QSettings would read ours.
TEST(ToolkitStoreText, AByteArrayIsWrittenAndReadAsQSettingsDoes) {
  Reference reference;
  QByteArray every;
  for (int i = 0; i < 256; ++i)
    every += char(i);
  std::vector<QByteArray> values = {
      every,
      QByteArray(),
      QByteArray("\0" "1a\x01" "f\x7f" "9 \0", 10),  // hex digits after numeric escapes
      " lead and trail ",
      "a;b,c=d",  // the whole value quoted
      "\"q\" \\",
      "\xff\xfe" "0",
  };
  QRandomGenerator random(130);
  for (int i = 0; i < 300; ++i)
    values.push_back(RandomBytes(random, random.bounded(40)));
  QMap<QString, QVariant> byKey;
  QMap<QByteArray, QByteArray> set;
  for (size_t i = 0; i < values.size(); ++i) {
    byKey.insert("Key" + QString::number(i), values[i]);
    set.insert("Key" + QByteArray::number(qulonglong(i)), values[i]);
  }
  const QByteArray theirs = reference.Written(byKey);
  const CToolkitStoreText read(theirs);
  const QList<QByteArray> lines = theirs.split('\n');
  QSettings* const readingOurs = reference.Read(CToolkitStoreText(QByteArray("[Other]\nk=1\n")).With(set));
  for (size_t i = 0; i < values.size(); ++i) {
    const QByteArray key = "Key" + QByteArray::number(qulonglong(i));
    SCOPED_TRACE(values[i].toHex().toStdString());
    EXPECT_TRUE(lines.contains(key + '=' + CToolkitStoreText::EncodeByteArray(values[i])));
    EXPECT_EQ(read.Value(key), values[i]);
    EXPECT_EQ(readingOurs->value(QString::fromLatin1(key)).toByteArray(), values[i]);
  }
  EXPECT_EQ(lines.size(), qsizetype(values.size()) + 2) << "one line a value, after \"[General]\"";
}

// Values QSettings never writes but reads (blanks, quotes, every escape, lists, comments) mean
// what they mean to it; what it reads as no byte array is none to us either.
TEST(ToolkitStoreText, AValueMeansWhatItMeansToQSettings) {
  Reference reference;
  std::vector<QByteArray> texts = {
      "  @ByteArray(a b)  ",  "\"@ByteArray(a)\"  ", "@ByteArray(a),b",   "\"@ByteArray(a,b)\"",
      "@ByteArray(a;b)",      "@ByteArray(\\q\\x41\\101\\x100\\x)", "@ByteArray(a\\ )", "@ByteArray(\\",
      "@ByteArray(a)\"b",     "plain text",          "@@ByteArray(a)",    "@Variant(\\0\\0\\0\\x7f)",
  };
  QRandomGenerator random(5203);
  for (int i = 0; i < 200; ++i)
    texts.push_back("@ByteArray(" + RandomBytes(random, random.bounded(12), "\\\"x07af9 \t,;()@") + ")" +
                    RandomBytes(random, random.bounded(3), " \t\")"));
  for (const QByteArray& text : texts) {
    SCOPED_TRACE(text.toHex().toStdString());
    // One line and no line end: a quote left open makes QSettings take the next line in too,
    // where ours ends at the line's end.
    const QVariant theirs = reference.Read("Key=" + text)->value("Key");
    const std::optional<QByteArray> ours = CToolkitStoreText::DecodeByteArray(text);
    if (theirs.typeId() == QMetaType::QByteArray) {
      ASSERT_TRUE(ours.has_value());
      EXPECT_EQ(*ours, theirs.toByteArray());
    } else {
      EXPECT_FALSE(ours.has_value());
    }
  }
}

// Only the lines of the keys set change; every other byte stays, wherever the key goes.
TEST(ToolkitStoreText, ASaveRewritesOnlyTheLinesOfTheKeysSet) {
  const QByteArray line = "CommandBars=@ByteArray(new)";
  struct Case {
    const char* name;
    QByteArray before, after;
  };
  const Case cases[] = {
      {"no file", "", "[General]\n" + line + "\n"},
      {"other sections only", "[Other]\nk=1\n", "[General]\n" + line + "\n\n[Other]\nk=1\n"},
      {"a line we cannot read only", "t", "[General]\n" + line + "\n\nt"},
      {"after the general section's last key", "[General]\nA=1\n\n[Other]\nk=1\n",
       "[General]\nA=1\n" + line + "\n\n[Other]\nk=1\n"},
      {"after a header without keys", "[general]\n[Other]\nk=1\n", "[general]\n" + line + "\n[Other]\nk=1\n"},
      {"keys before any header are general", "A=1\n[Other]\nk=1\n", "A=1\n" + line + "\n[Other]\nk=1\n"},
      {"after a last line cut short", "[General]\nA=1", "[General]\nA=1\n" + line + "\n"},
      {"in place, its line end kept", "[General]\r\nCommandBars=@ByteArray(old)\r\nZ=1\r\n",
       "[General]\r\n" + line + "\r\nZ=1\r\n"},
      {"a cut value replaced whole", "[General]\nCommandBars=@ByteArray(\\x", "[General]\n" + line + "\n"},
      {"its later lines go", "CommandBars=a\n[Other]\nCommandBars=b\n[General]\n  CommandBars = c\nZ=1\n",
       line + "\n[Other]\nCommandBars=b\n[General]\nZ=1\n"},
      {"comments and other sections' keys stay", ";CommandBars=x\n[Other]\nCommandBars=y\n",
       "[General]\n" + line + "\n\n;CommandBars=x\n[Other]\nCommandBars=y\n"},
      {"keys QSettings would rename stay", "[General]\n/a=1\nCommand%42ars=2\n",
       "[General]\n/a=1\nCommand%42ars=2\n" + line + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CToolkitStoreText(c.before).With({{"CommandBars", "new"}}), c.after);
    EXPECT_EQ(CToolkitStoreText(c.after).Value("CommandBars"), "new");
  }
}

class ToolkitStore : public ::testing::Test {
protected:
  QString Store() const { return CToolkitStore::FilePath(); }
  TempHome home;
};

// A file QSettings could not take whole: bytes that are no UTF-8 in keys and values, sequences
// cut at a line's end, a line without "=", a key it renames. The save changes the one line of the
// key it sets and nothing else, and says nothing went wrong.
TEST_F(ToolkitStore, ASaveKeepsEveryLineItDidNotSet) {
  const QByteArray before =
      "[General]\n"
      "caf\xe9=\xff\xfe\n"                 // Latin-1, and bytes no UTF-8 has
      "k\xc3=v\xe2\x82\n"                  // sequences cut short
      "CommandBars=@ByteArray(old)\n"
      "a line cut short\n"
      "/a=1\n"
      "[\xc3\x28]\n"
      "\xf0\x9f=\"\xe2\x82\xac\" \r\n"
      "t";
  ASSERT_TRUE(WriteFile(Store(), before));
  CToolkitStore store;
  EXPECT_EQ(store.Value("CommandBars"), "old");
  QString problem;
  ASSERT_TRUE(store.SetValue("CommandBars", "new\xff", &problem)) << problem.toStdString();
  QByteArray after = before;
  after.replace("CommandBars=@ByteArray(old)", "CommandBars=@ByteArray(new\\xff)");
  EXPECT_EQ(ReadFile(Store()), after);
  EXPECT_EQ(CToolkitStore().Value("CommandBars"), "new\xff");
}

// The start parses the file and the save writes it, whatever its size; it is parsed again only
// when it changed in between, and then what changed is kept.
TEST_F(ToolkitStore, TheFileIsParsedOnceUnlessItChangedBeforeTheSave) {
  QByteArray keys = "[General]\n";
  for (int i = 0; i < 85'000; ++i)
    keys += "k" + QByteArray::number(i) + "=abc\n";
  ASSERT_TRUE(WriteFile(Store(), keys));
  CToolkitStore store;
  EXPECT_EQ(store.Parses(), 1);
  EXPECT_TRUE(store.Contains("k84999"));
  QString problem;
  ASSERT_TRUE(store.SetValue("CommandBars", "state", &problem)) << problem.toStdString();
  EXPECT_EQ(store.Parses(), 1);
  EXPECT_EQ(ReadFile(Store()), keys + "CommandBars=@ByteArray(state)\n");
  ASSERT_TRUE(store.SetValue("CommandBars", "later", &problem)) << problem.toStdString();
  EXPECT_EQ(store.Parses(), 1) << "its own write is not a change";

  // Another writer between the read and the save.
  ASSERT_TRUE(WriteFile(Store(), "[General]\nOther=@ByteArray(theirs)\n"));
  ASSERT_TRUE(store.SetValue("Own", "ours", &problem)) << problem.toStdString();
  EXPECT_EQ(store.Parses(), 2);
  EXPECT_EQ(ReadFile(Store()),
            "[General]\nOther=@ByteArray(theirs)\nCommandBars=@ByteArray(later)\nOwn=@ByteArray(ours)\n");
}

// A save that the next start could not read, or a key that would need escapes, is refused and
// said; the file stays as it was.
TEST_F(ToolkitStore, ASaveTheStartCouldNotReadIsRefused) {
  const QByteArray full = "[General]\nA=" + QByteArray(int(qxms::kMaxSettingsFileBytes) - 20, 'x') + "\n";
  ASSERT_TRUE(WriteFile(Store(), full));
  CToolkitStore store;
  QString problem;
  EXPECT_FALSE(store.SetValue("CommandBars", QByteArray(100, 'y'), &problem));
  EXPECT_TRUE(problem.endsWith("it would be larger than 1 MB")) << problem.toStdString();
  EXPECT_FALSE(store.SetValue("Command/Bars", "y", &problem));
  EXPECT_TRUE(problem.endsWith("\"Command/Bars\" is no plain name")) << problem.toStdString();
  EXPECT_EQ(ReadFile(Store()), full);
  EXPECT_FALSE(store.Contains("CommandBars"));
}

}  // namespace
