// Every seed and every crash file found so far, through the same entry points the fuzzers
// run: a crash that was fixed stays fixed.
#include "targets/fuzztargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

// gtest names a target by its folder.
void PrintTo(const FuzzTarget& t, std::ostream* os) { *os << t.name; }

namespace {

// The files of one folder (none when it does not exist), hidden files left out.
QStringList FilesOf(const QString& dir) {
  QStringList out;
  for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files, QDir::Name))
    out << f.absoluteFilePath();
  return out;
}

class Replay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(Replay, EveryCorpusAndCrashFile) {
  const FuzzTarget& t = GetParam();
  const QString root = QStringLiteral(QXMS_FUZZ_DIR "/");
  const QStringList corpus = FilesOf(root + "corpus/" + t.name);
  ASSERT_FALSE(corpus.isEmpty()) << "no seeds for " << t.name;
  for (const QString& path : corpus + FilesOf(root + "crashes/" + t.name)) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    const QByteArray bytes = file.readAll();
    // A sanitizer ends the process: the last name printed is the input that did it.
    std::fprintf(stderr, "%s\n", qPrintable(path));
    EXPECT_EQ(t.run(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())), 0)
        << qPrintable(path);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(kFuzzTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
