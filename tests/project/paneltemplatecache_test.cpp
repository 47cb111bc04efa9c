#include "common/testutil.h"
#include "project/paneltemplatecache.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

class PanelTemplateCacheTest : public ::testing::Test {
protected:
  QString Path(const QString& name) const { return home.Path() + name; }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  // A template whose "uiName" says which version it is; `pad` makes two versions the same size.
  static QByteArray Template(const char* version, int pad = 0) {
    return QByteArray("{\"uiName\": \"") + version + "\", \"pad\": \"" + QByteArray(pad, 'x') + "\"}";
  }
  static std::string NameOf(const CPanelTemplateCache::Template& t) {
    return t.root ? (*t.root)["uiName"].asString() : std::string("(none)");
  }
  TempHome home;
};

TEST_F(PanelTemplateCacheTest, AnUnchangedFileIsParsedOnce) {
  const QString path = Path("IP_Switcher.qcp");
  Write(path, Template("one"));
  CPanelTemplateCache cache;
  const auto first = cache.Read(path);
  const auto again = cache.Read(path);
  ASSERT_TRUE(first.root);
  EXPECT_EQ(again.root, first.root);
  EXPECT_EQ(again.read, qxms::WholeFileRead::Read);
  EXPECT_EQ(again.parsed, JsonRead::Read);
  EXPECT_EQ(cache.FilesRead(), 1);
}

// Each way a template file is changed between two shows: the second read gives the new file.
TEST_F(PanelTemplateCacheTest, AChangedFileIsReadAgain) {
  struct Case {
    const char* name;
    std::function<void(const QString& path)> change;
  };
  const Case cases[] = {
      {"rewritten in place, the same size, a new time",
       [](const QString& path) {
         struct stat st {};
         ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
         Write(path, Template("two"));
         // A later time set outright: the file system's clock may not have moved since.
         const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
       }},
      {"replaced by a new file of the same size and times (a save's rename)",
       [](const QString& path) {
         struct stat st {};
         ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
         const QString fresh = path + ".new";
         Write(fresh, Template("two"));
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fresh).constData(), times, 0), 0);
         ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
       }},
      {"grown", [](const QString& path) { Write(path, Template("two", 40)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path("NV540_Switcher.qcp");
    Write(path, Template("one"));
    CPanelTemplateCache cache;
    ASSERT_EQ(NameOf(cache.Read(path)), "one");
    c.change(path);
    EXPECT_EQ(NameOf(cache.Read(path)), "two");
    EXPECT_EQ(cache.FilesRead(), 2);
    EXPECT_EQ(NameOf(cache.Read(path)), "two");
    EXPECT_EQ(cache.FilesRead(), 2) << "the new file is kept in its turn";
  }
}

// A kept template never stands in for a file that is gone, cannot be read as one, or is broken.
TEST_F(PanelTemplateCacheTest, NothingKeptIsGivenForAFileThatIsNoLongerAGoodTemplate) {
  const QString path = Path("IP_Switcher.qcp");
  CPanelTemplateCache cache;
  Write(path, Template("one"));
  ASSERT_TRUE(cache.Read(path).root);
  ASSERT_TRUE(QFile::remove(path));
  const auto gone = cache.Read(path);
  EXPECT_EQ(gone.read, qxms::WholeFileRead::CannotRead);
  EXPECT_FALSE(gone.root);

  Write(path, Template("one"));
  ASSERT_TRUE(cache.Read(path).root);
  ASSERT_TRUE(PutPipe(path));  // read without waiting for a writer, and refused
  const auto pipe = cache.Read(path);
  EXPECT_EQ(pipe.read, qxms::WholeFileRead::NotRegular);
  EXPECT_FALSE(pipe.root);

  ASSERT_TRUE(QFile::remove(path));
  Write(path, "{\"uiName\": ");
  const auto broken = cache.Read(path);
  EXPECT_EQ(broken.parsed, JsonRead::Malformed);
  EXPECT_FALSE(broken.root);
  const int reads = cache.FilesRead();
  EXPECT_FALSE(cache.Read(path).root);
  EXPECT_EQ(cache.FilesRead(), reads + 1) << "a broken file is not kept: it is read (and said) again";
}

TEST_F(PanelTemplateCacheTest, WhatIsKeptIsBounded) {
  CPanelTemplateCache cache;
  // One file more than are kept, each read once: the first is read again, the last is not.
  const int files = static_cast<int>(CPanelTemplateCache::kKeptFiles) + 1;
  for (int i = 0; i < files; ++i) {
    Write(Path(QString("t%1.qcp").arg(i)), Template("one"));
    ASSERT_TRUE(cache.Read(Path(QString("t%1.qcp").arg(i))).root);
  }
  int reads = cache.FilesRead();
  cache.Read(Path(QString("t%1.qcp").arg(files - 1)));
  EXPECT_EQ(cache.FilesRead(), reads);
  cache.Read(Path("t0.qcp"));
  EXPECT_EQ(cache.FilesRead(), reads + 1);

  // A file whose parse counts more than is kept in all is read at every use.
  const QString large = Path("large.qcp");
  const auto values = [](int n) { return "{\"uiName\": \"large\", \"values\": [0" + QByteArray(",0").repeated(n) + "]}"; };
  const uint64_t perThousand = CountJson(values(1000).toStdString()).Bytes();
  const QByteArray many = values(static_cast<int>(CPanelTemplateCache::kKeptCostBytes / perThousand + 1) * 1250);
  ASSERT_GT(CountJson(many.toStdString()).Bytes(), CPanelTemplateCache::kKeptCostBytes);
  Write(large, many);
  ASSERT_TRUE(cache.Read(large).root);
  reads = cache.FilesRead();
  ASSERT_TRUE(cache.Read(large).root);
  EXPECT_EQ(cache.FilesRead(), reads + 1);
}

// A read taken in after its file changed (its worker read the old file) is kept under the stamp
// from before the read: the next use reads the file as it is now.
TEST_F(PanelTemplateCacheTest, AReadTakenInLateIsKeptUnderItsOwnStamp) {
  const QString path = Path("NV540_Switcher.qcp");
  Write(path, Template("one"));
  CPanelTemplateCache cache;
  CPanelTemplateCache::Template found;
  CPanelTemplateCache::FileRead read;
  ASSERT_FALSE(cache.Find(path, found, read));
  CPanelTemplateCache::ReadFile(read);
  EXPECT_EQ(cache.FilesRead(), 0) << "a worker's read touches nothing of the cache";
  Write(path, Template("two", 40));
  EXPECT_EQ(NameOf(cache.Take(read)), "one");
  EXPECT_EQ(NameOf(cache.Read(path)), "two");
  EXPECT_EQ(cache.FilesRead(), 2);
  EXPECT_TRUE(cache.Find(path, found, read)) << "kept as read in its turn";
  EXPECT_EQ(NameOf(found), "two");
}

}  // namespace
