/*
 * Checks the base64 encoder and decoder in three steps: single characters, short texts with known
 * results, then random bytes compared with the system's base64 command. The text interface works
 * on QString, one byte per character, while Base64Encode takes raw bytes and a length; the last
 * test holds both to the same output. That test passes data through files in a temporary
 * directory, so it needs a shell and base64 on the machine.
 */
#include "library/base64.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a text from code units, so an expected value can hold 0 characters, which count in the
// comparison.
QString Chars(std::initializer_list<char16_t> units) {
  QString out;
  for (char16_t u : units)
    out += QChar(u);
  return out;
}

TEST(Base64, AlphabetBothWays) {
  const struct {
    int value;
    char c;
  } cases[] = {{0, 'A'}, {25, 'Z'}, {26, 'a'}, {51, 'z'}, {52, '0'}, {61, '9'}, {62, '+'}, {63, '/'}};
  // The pairs are the two ends of each run of the alphabet, where an offset that is one out would
  // show.
  for (const auto& c : cases) {
    EXPECT_EQ(CBase64::EncodeChar(c.value), QLatin1Char(c.c));
    EXPECT_EQ(CBase64::DecodeChar(QLatin1Char(c.c)), c.value);
  }
  EXPECT_EQ(CBase64::EncodeChar(-1), QLatin1Char('/'));
  EXPECT_EQ(CBase64::EncodeChar(64), QLatin1Char('/'));
  // Padding and foreign characters give 63, the same as '/', so DecodeChar's result alone cannot
  // tell them apart.
  EXPECT_EQ(CBase64::DecodeChar(QLatin1Char('=')), 63);
  EXPECT_EQ(CBase64::DecodeChar(QChar(0x0141)), 63);
}

TEST(Base64, EncodeAndDecodeTexts) {
  EXPECT_EQ(CBase64::Encode(QStringLiteral("abc")), QStringLiteral("YWJj"));
  EXPECT_EQ(CBase64::Encode(QStringLiteral("a")), QStringLiteral("YQ=="));
  EXPECT_EQ(CBase64::Encode(Chars({0x0100})), QStringLiteral("AA=="));  // the high byte goes
  EXPECT_EQ(CBase64::Encode(QStringLiteral("abcdef"), 3), QStringLiteral("YWJj"));
  // A count past the end of the text stops at its two characters.
  EXPECT_EQ(CBase64::Encode(QStringLiteral("ab"), 9), QStringLiteral("YWI="));
  EXPECT_EQ(CBase64::Encode(QString()), QString());

  int count = -1;
  EXPECT_EQ(CBase64::Decode(QStringLiteral("YWJj"), &count), QStringLiteral("abc"));
  EXPECT_EQ(count, 3);
  const QString a = CBase64::Decode(QStringLiteral("YQ=="), &count);
  EXPECT_EQ(a, QStringLiteral("a"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(a.constData()[1], QChar(0));  // a 0 character follows
  // Without padding the missing characters count as "A": three characters.
  EXPECT_EQ(CBase64::Decode(QStringLiteral("YQ"), &count), Chars({'a', 0, 0}));
  EXPECT_EQ(count, 3);
  // '/' is 63 and 'w' is 48: their first eight bits are all ones, 0xFF.
  EXPECT_EQ(CBase64::Decode(QStringLiteral("/w=="), &count), Chars({0xFF}));
  EXPECT_EQ(CBase64::Decode(QString(), &count), QString());
  EXPECT_EQ(count, 0);
}

// coreutils' base64 on the other side, each way: random inputs of 0 to 64 bytes (every length up
// to 5, so that each padding case is met, then random lengths).
TEST(Base64, AgreesWithCoreutils) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The fixed seed gives the same inputs at every run.
  QRandomGenerator random(51);
  std::vector<QByteArray> inputs;
  constexpr int kInputs = 20;
  for (int n = 0; n < kInputs; ++n) {
    QByteArray bytes(n < 6 ? n : random.bounded(6, 65), '\0');
    for (char& b : bytes)
      b = static_cast<char>(random.bounded(256));
    inputs.push_back(bytes);
    // Two digits keep the shell's sorted order equal to the numeric one: in02 comes before in10.
    QFile in(dir.filePath(QStringLiteral("in%1").arg(n, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    std::string ours;
    Base64Encode(&ours, bytes.constData(), static_cast<size_t>(bytes.size()));
    EXPECT_EQ(QString::fromStdString(ours), CBase64::Encode(QString::fromLatin1(bytes)));
    QFile encoded(dir.filePath(QStringLiteral("ours%1").arg(n, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(encoded.open(QIODevice::WriteOnly));
    encoded.write(ours.data(), static_cast<qint64>(ours.size()));
  }

  auto run = [&](const char* script) {
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    EXPECT_TRUE(sh.waitForFinished(4000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    return sh.readAllStandardOutput();
  };
  // -w0 keeps a long result on one line, and echo ends it, so the empty input gives an empty line
  // and index n stays file n.
  const QList<QByteArray> theirs = run("for f in in*; do base64 -w0 \"$f\"; echo; done").split('\n');
  // The last newline leaves an empty piece after it, hence at least kInputs.
  ASSERT_GE(theirs.size(), kInputs);
  for (int n = 0; n < kInputs; ++n) {
    const QByteArray& input = inputs[static_cast<size_t>(n)];
    std::string ours;
    Base64Encode(&ours, input.constData(), static_cast<size_t>(input.size()));
    EXPECT_EQ(QByteArray::fromStdString(ours), theirs[n]) << n;
  }
  // Our text decoded by base64 gives each input back.
  run("for f in ours*; do base64 -d \"$f\" > \"$f.out\"; done");
  for (int n = 0; n < kInputs; ++n) {
    QFile back(dir.filePath(QStringLiteral("ours%1.out").arg(n, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), inputs[static_cast<size_t>(n)]) << n;
  }
}

}  // namespace
