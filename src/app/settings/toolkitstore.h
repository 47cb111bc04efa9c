// The store of the toolkit state ("CommandBars"): the file QSettings kept under the user's
// configuration folder, "Local AppWizard-Generated Applications/Varnak Corvane.conf", in its
// INI form.
//
// The file is read like every other file (a regular file only, without waiting, at most
// kMaxSettingsFileBytes) and written with the program's own writer, which never writes through a
// link to anything but a regular file. It is parsed once, at the start, by our own line reader
// (toolkitstoretext.h): a save writes back every line it did not set as it stands, so a line
// no parser can read or bytes that are no UTF-8 are kept, not re-encoded or dropped, and never
// stop a save. The window keeps its store from the start to the close: the close parses again
// only when the file changed in between.
#pragma once

#include "app/settings/toolkitstoretext.h"
#include "platform/filereader.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class CToolkitStore {
public:
  static constexpr char kOrganization[] = "Local AppWizard-Generated Applications";

  // Reads and parses the file.
  CToolkitStore();

  static QString FilePath();

  // Why the file was not read, as the user is told; empty when it was read or is not there.
  QString Refused() const { return m_strRefused; }
  // Keys of the general section only, as the program sets them: plain names.
  bool Contains(const QString& key) const;
  // The byte array stored under the key; empty when absent or not a byte array.
  QByteArray Value(const QString& key) const;

  // Stores `value` under the plain name `key` in the file, keeping every other line as it
  // stands, and reads the file back. False, with why in *problem, when it was not stored; a file
  // that was refused, or could not be read, is left as it was. The file is parsed again only
  // when it changed since it was read.
  bool SetValue(const QString& key, const QByteArray& value, QString* problem);

  // How many times the file was parsed.
  int Parses() const { return m_nParses; }

private:
  void Read();

  qxms::WholeFileRead m_read = qxms::WholeFileRead::CannotRead;
  // The file as read, and what the program stored since: together, what the file holds.
  CToolkitStoreText m_Text;
  QMap<QByteArray, QByteArray> m_Set;
  qxms::FileStamp m_Stamp;  // of the file they make; size -1: not known
  QString m_strRefused;
  int m_nParses = 0;
};
