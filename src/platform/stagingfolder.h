// Files fetched into a temporary folder beside their destinations and moved in together, so
// that a transfer that fails half-way leaves every destination as it was.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace qxms {

class CStagingFolder {
public:
  // Makes a hidden temporary folder in `folder` (the destinations' folder, so that the moves
  // stay on one file system).
  explicit CStagingFolder(const QString& folder);
  // Removes the folder with whatever is still in it.
  ~CStagingFolder();

  bool IsValid() const { return m_dir.isValid(); }
  QString Path() const { return m_dir.path(); }

  // The staged path of a destination, the same each time for the same destination.
  QString Stage(const QString& destination);
  // Drops a destination from the move, with whatever was fetched for it.
  void Unstage(const QString& destination);
  // The staged path of a destination, or "" when it was not staged.
  QString StagedPath(const QString& destination) const;
  // The staged files: destination and staged path, in staging order.
  const std::vector<std::pair<QString, QString>>& Files() const { return m_Files; }

  // Moves every staged file over its destination. When one cannot be moved, the destinations
  // already replaced get their old files back (or go, when they had none), *failed names the
  // destination that failed, and the result is false. A destination that is there and is no
  // regular file, nor a link to one, fails so. Every staged file must exist.
  bool MoveIn(QString* failed = nullptr);

private:
  QTemporaryDir m_dir;
  std::vector<std::pair<QString, QString>> m_Files;
  int m_nStaged = 0;  // numbers the staged files, never reused
};

}  // namespace qxms
