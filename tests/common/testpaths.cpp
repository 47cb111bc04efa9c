// Where the tests find their fixtures and the simulator programs. Only this file is compiled with
// the folders' absolute paths, so that a build in another folder takes every other test file from
// the compiler cache.
#include "common/testutil.h"

QString FixturePath(const char* relative) {
  return QStringLiteral(QXMS_FIXTURES) + QString::fromUtf8(relative);
}

QString SimPath(const char* relative) {
  return QStringLiteral(QXMS_SIM_DIR) + QString::fromUtf8(relative);
}
