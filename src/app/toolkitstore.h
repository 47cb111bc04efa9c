// The store of the toolkit state ("CommandBars"): QSettings' own file under the user's
// configuration folder, "Local AppWizard-Generated Applications/Varnak Corvane.conf".
//
// QSettings opens its file itself, without our guards: a named pipe there held the window's
// thread in open() for ever, a 1 GB file took twice its size, and its save went through a link
// to whatever it named (a device too). So the file's bytes are read here like every other file
// (a regular file only, without waiting, at most kMaxSettingsFileBytes) and handed to QSettings
// as a copy in a private temporary folder; a save writes the copy back with the program's own
// writer, which never writes through a link to anything but a regular file.
#pragma once

#include "platform/filereader.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class CToolkitStore {
public:
  static constexpr char kOrganization[] = "Local AppWizard-Generated Applications";

  // Reads the file once.
  CToolkitStore();

  static QString FilePath();

  // Why the file was not read, as the user is told; empty when it was read or is not there.
  QString Refused() const { return m_strRefused; }
  bool Contains(const QString& key) const { return m_Values.contains(key); }
  QByteArray Value(const QString& key) const { return m_Values.value(key); }

  // Stores `value` under `key` in the file, keeping its other keys, and reads it back. False,
  // with why in *problem, when it was not stored; a file that was refused, or could not be
  // read, is left as it was.
  bool SetValue(const QString& key, const QByteArray& value, QString* problem);

private:
  qxms::WholeFileRead m_read = qxms::WholeFileRead::CannotRead;
  QByteArray m_Bytes;  // the file as read
  QMap<QString, QByteArray> m_Values;
  QString m_strRefused;
};
