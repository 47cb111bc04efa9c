// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <string>

// A temporary program folder: sets QXMS_HOME for the test's life.
class TempHome {
public:
  TempHome();
  ~TempHome();
  QString Path() const { return m_dir.path() + "/"; }

private:
  QTemporaryDir m_dir;
  QByteArray m_old;
  bool m_hadOld;
};

// The bytes of a fixture file under tests/.
std::string ReadFixture(const QString& relativePath);
