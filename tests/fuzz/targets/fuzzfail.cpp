/*
 * Prints the failed condition to stderr, then aborts the process.
 */
#include "fuzztargets.h"

#include <cstdio>
#include <cstdlib>

void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
