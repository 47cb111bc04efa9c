#include "app/settings/toolkitstore.h"

#include "platform/filewriter.h"
#include "platform/folders.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFileInfo>

QString CToolkitStore::FilePath() {
  return qxms::UserConfigFolder() + QString::fromLatin1(kOrganization) + QLatin1Char('/') +
         QString::fromLatin1(qxms::kAppName) + QStringLiteral(".conf");
}

CToolkitStore::CToolkitStore() {
  Read();
}

void CToolkitStore::Read() {
  const QString path = FilePath();
  // Stamped before the read: a file that changes while it is read is read again at the save.
  m_Stamp = qxms::StampOfFile(path);
  QByteArray bytes;
  m_read = qxms::ReadWholeFile(path, qxms::kMaxSettingsFileBytes, bytes);
  m_strRefused = qxms::FileRefusedText(m_read, path, qxms::kMaxSettingsFileBytes);
  if (m_read != qxms::WholeFileRead::Read || m_Stamp.size != bytes.size())
    m_Stamp = {};
  m_Text = CToolkitStoreText(bytes);
  if (m_read == qxms::WholeFileRead::Read)
    ++m_nParses;
}

bool CToolkitStore::Contains(const QString& key) const {
  const QByteArray name = key.toLatin1();
  return m_Set.contains(name) || m_Text.Contains(name);
}

QByteArray CToolkitStore::Value(const QString& key) const {
  const QByteArray name = key.toLatin1();
  const auto set = m_Set.constFind(name);
  return set != m_Set.cend() ? *set : m_Text.Value(name);
}

bool CToolkitStore::SetValue(const QString& key, const QByteArray& value, QString* problem) {
  const QString path = FilePath();
  const auto fail = [&](const QString& why) {
    if (problem)
      *problem = QStringLiteral("the toolbar state was not saved in \"%1\": %2").arg(path, why);
    return false;
  };
  const QByteArray name = key.toLatin1();
  if (QString::fromLatin1(name) != key || !CToolkitStoreText::IsPlainKey(name))
    return fail(QStringLiteral("\"%1\" is no plain name").arg(key));
  // What is held is the file only while it is the one read; else it is read as it is now.
  if (m_Stamp.size < 0 || qxms::StampOfFile(path) != m_Stamp)
    Read();
  switch (m_read) {
  case qxms::WholeFileRead::NotRegular: return fail(QStringLiteral("it is not a regular file"));
  case qxms::WholeFileRead::TooLarge:
    return fail(QStringLiteral("it is larger than ") + qxms::ByteSizeText(qxms::kMaxSettingsFileBytes));
  case qxms::WholeFileRead::CannotRead:
    // What a file there holds is not known: written over, it would be lost.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
      return fail(QStringLiteral("it cannot be read"));
    break;
  case qxms::WholeFileRead::Read: break;
  }
  QMap<QByteArray, QByteArray> set = m_Set;
  set.insert(name, value);
  // The value's line must give the value again, and the file must be one the next start reads.
  if (CToolkitStoreText::DecodeByteArray(CToolkitStoreText::EncodeByteArray(value)) != value)
    return fail(QStringLiteral("it does not read back"));
  const QByteArray bytes = m_Text.With(set);
  if (bytes.size() > qxms::kMaxSettingsFileBytes)
    return fail(QStringLiteral("it would be larger than ") + qxms::ByteSizeText(qxms::kMaxSettingsFileBytes));
  QDir().mkpath(QFileInfo(path).path());
  QString error;
  // Nothing was there when the store was read: the write makes a new file, never one that came
  // since (another copy of the program's), which it did not read.
  const auto mode = m_read == qxms::WholeFileRead::Read ? qxms::WriteMode::Replace : qxms::WriteMode::CreateNew;
  if (!qxms::WriteFileWhole(path, bytes, &error, mode))
    return fail(error);
  // Read back as bytes: the lines are the ones just made, so no second parse is needed.
  const qxms::FileStamp stamp = qxms::StampOfFile(path);
  QByteArray written;
  if (qxms::ReadWholeFile(path, qxms::kMaxSettingsFileBytes, written) != qxms::WholeFileRead::Read ||
      written != bytes) {
    m_Stamp = {};
    return fail(QStringLiteral("it does not read back"));
  }
  m_Set = set;
  m_Stamp = stamp.size == written.size() ? stamp : qxms::FileStamp{};
  return true;
}
