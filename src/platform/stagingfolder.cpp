#include "platform/stagingfolder.h"

#include "platform/filereader.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace qxms {
namespace {

std::filesystem::path FsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// rename() replaces the target in one step on every platform we build for.
bool Replace(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::rename(FsPath(from), FsPath(to), error);
  return !error;
}

// A second name for the old file, so that it can be put back in one step; a copy where the
// file system has no links.
bool KeepCopy(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::create_hard_link(FsPath(from), FsPath(to), error);
  if (!error)
    return true;
  return std::filesystem::copy_file(FsPath(from), FsPath(to), error) && !error;
}

}  // namespace

CStagingFolder::CStagingFolder(const QString& folder)
    : m_dir((folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) +
            QStringLiteral(".download-XXXXXX")) {}

CStagingFolder::~CStagingFolder() = default;  // QTemporaryDir removes the folder

QString CStagingFolder::Stage(const QString& destination) {
  const QString staged = StagedPath(destination);
  if (!staged.isEmpty())
    return staged;
  // Numbered, so that two destinations with one file name never share a staged file.
  m_Files.emplace_back(destination, m_dir.filePath(QString::number(m_nStaged++) + QLatin1Char('-') +
                                                   QFileInfo(destination).fileName()));
  return m_Files.back().second;
}

void CStagingFolder::Unstage(const QString& destination) {
  for (auto f = m_Files.begin(); f != m_Files.end(); ++f)
    if (f->first == destination) {
      QFile::remove(f->second);
      m_Files.erase(f);
      return;
    }
}

QString CStagingFolder::StagedPath(const QString& destination) const {
  for (const auto& [d, staged] : m_Files)
    if (d == destination)
      return staged;
  return {};
}

bool CStagingFolder::MoveIn(QString* failed) {
  struct Moved {
    QString destination, staged, old;  // old: "" when the destination had no file
  };
  std::vector<Moved> moved;
  const auto rollBack = [&moved] {
    for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
      if (!m->old.isEmpty())
        Replace(m->old, m->destination);
      else
        Replace(m->destination, m->staged);
    }
  };
  for (size_t i = 0; i < m_Files.size(); ++i) {
    const auto& [destination, staged] = m_Files[i];
    // A pipe, a device or a link to no regular file is left where it is: it never takes a
    // file of ours (and a copy of a pipe to keep would wait for a writer).
    if (IsNoRegularFileToWrite(destination)) {
      rollBack();
      if (failed)
        *failed = destination;
      return false;
    }
    QString old;
    if (QFileInfo::exists(destination)) {
      old = m_dir.filePath(QStringLiteral("old-%1").arg(i));
      if (!KeepCopy(destination, old))
        old.clear();
    }
    const bool keptOrNew = !old.isEmpty() || !QFileInfo::exists(destination);
    if (!keptOrNew || !QFileInfo::exists(staged) || !Replace(staged, destination)) {
      rollBack();
      if (failed)
        *failed = destination;
      return false;
    }
    moved.push_back({destination, staged, old});
  }
  return true;
}

}  // namespace qxms
