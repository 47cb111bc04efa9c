/*
 * Loads the toolkit state into memory once and saves single keys back, with QSettings working only
 * on a temporary copy. The constructor keeps the raw bytes, the read result and the parsed values;
 * SetValue relies on that result to decide whether and how it may write. It then edits a copy of
 * the bytes, writes them out and checks them through a second store.
 */
#include "app/toolkitstore.h"

#include "platform/filewriter.h"
#include "platform/folders.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// QSettings reads and writes only this copy, in a folder of our own that nobody else writes.
class SettingsCopy {
public:
  explicit SettingsCopy(const QByteArray& bytes) {
    if (!m_dir.isValid())
      return;
    m_strPath = m_dir.filePath(QStringLiteral("state.conf"));
    QFile file(m_strPath);
    // Empty bytes also count as ready (0 == 0), giving QSettings an empty file to start from.
    m_bReady = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  }
  bool IsReady() const { return m_bReady; }
  QString Path() const { return m_strPath; }
  QByteArray Bytes() const {
    QFile file(m_strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

private:
  // Removes the folder when it is destroyed, so the copy must outlive any QSettings opened on its
  // path.
  QTemporaryDir m_dir;
  QString m_strPath;
  bool m_bReady = false;
};

}  // namespace

QString CToolkitStore::FilePath() {
  return qxms::UserConfigFolder() + QString::fromLatin1(kOrganization) + QLatin1Char('/') +
         QString::fromLatin1(qxms::kAppName) + QStringLiteral(".conf");
}

CToolkitStore::CToolkitStore() {
  const QString path = FilePath();
  m_read = qxms::ReadWholeFile(path, qxms::kMaxSettingsFileBytes, m_Bytes);
  m_strRefused = qxms::FileRefusedText(m_read, path, qxms::kMaxSettingsFileBytes);
  if (m_read != qxms::WholeFileRead::Read)
    return;
  const SettingsCopy copy(m_Bytes);
  if (!copy.IsReady())
    return;
  const QSettings settings(copy.Path(), QSettings::IniFormat);
  for (const QString& key : settings.allKeys())
    m_Values.insert(key, settings.value(key).toByteArray());
}

bool CToolkitStore::SetValue(const QString& key, const QByteArray& value, QString* problem) {
  const QString path = FilePath();
  // Both texts go into one arg() call, so a "%2" inside the path is not taken for a placeholder.
  // `problem` may be null.
  const auto fail = [&](const QString& why) {
    if (problem)
      *problem = QStringLiteral("the toolbar state was not saved in \"%1\": %2").arg(path, why);
    return false;
  };
  switch (m_read) {
  case qxms::WholeFileRead::NotRegular: return fail(QStringLiteral("it is not a regular file"));
  case qxms::WholeFileRead::TooLarge:
    return fail(QStringLiteral("it is larger than ") + qxms::ByteSizeText(qxms::kMaxSettingsFileBytes));
  // Also the result for a missing file, which may be created. exists() follows links and is false
  // for a dangling one, hence the separate isSymLink() test.
  case qxms::WholeFileRead::CannotRead:
    // What a file there holds is not known: written over, it would be lost.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
      return fail(QStringLiteral("it cannot be read"));
    break;
  case qxms::WholeFileRead::Read: break;
  }
  SettingsCopy copy(m_Bytes);
  if (!copy.IsReady())
    return fail(QStringLiteral("no temporary file can be made"));
  {
    QSettings settings(copy.Path(), QSettings::IniFormat);
    settings.setValue(key, value);
    // setValue changes only memory; status() can report a failed write only after this.
    settings.sync();
    if (settings.status() != QSettings::NoError)
      return fail(QStringLiteral("the state cannot be written"));
  }
  QDir().mkpath(QFileInfo(path).path());
  QString error;
  // Nothing was there when the store was read: the write makes a new file, never one that came
  // since (another copy of the program's), which it did not read.
  const auto mode = m_read == qxms::WholeFileRead::Read ? qxms::WriteMode::Replace : qxms::WriteMode::CreateNew;
  if (!qxms::WriteFileWhole(path, copy.Bytes(), &error, mode))
    return fail(error);
  const CToolkitStore written;
  // Contains is asked too: Value gives an empty array for a missing key, which would match an
  // empty `value`.
  if (!written.Contains(key) || written.Value(key) != value)
    return fail(QStringLiteral("it does not read back"));
  return true;
}
