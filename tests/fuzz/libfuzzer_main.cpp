// libFuzzer's entry for one target; QXMS_FUZZ_ENTRY names its function (see scripts/fuzz.sh).
#include "targets/fuzztargets.h"

#include <QCoreApplication>
#include <clocale>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The program's own state: an application object and the "C" number format.
  static QCoreApplication app(*argc, *argv);
  std::setlocale(LC_NUMERIC, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QXMS_FUZZ_ENTRY(data, size); }
