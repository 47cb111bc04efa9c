#include "fuzztargets.h"

#include <cstdio>
#include <cstdlib>

void (*g_fuzzFailNote)() = nullptr;

void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (g_fuzzFailNote)
    g_fuzzFailNote();
  std::abort();
}
