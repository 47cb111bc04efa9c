#include "common/testutil.h"

#include "platform/folders.h"

#include <QFile>

TempHome::TempHome() : m_old(qgetenv("QXMS_HOME")), m_hadOld(qEnvironmentVariableIsSet("QXMS_HOME")) {
  qputenv("QXMS_HOME", m_dir.path().toLocal8Bit());
  qxms::ResetFolders();
}

TempHome::~TempHome() {
  if (m_hadOld)
    qputenv("QXMS_HOME", m_old);
  else
    qunsetenv("QXMS_HOME");
  qxms::ResetFolders();
}

std::string ReadFixture(const QString& relativePath) {
  QFile f(QStringLiteral(QXMS_FIXTURES "/") + relativePath);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll().toStdString();
}
