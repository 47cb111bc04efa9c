// The cipher's two paths for 16-byte blocks: the CPU's AES instructions (where it has them)
// and the table rounds. Tests run their cases on each:
//   for (const bool tables : CipherPaths()) {
//     const ScopedCipherPath path(tables);
//     SCOPED_TRACE(CipherPathName(tables));
#pragma once

#include "core/aescipher.h"

#include <gtest/gtest.h>

#include <vector>

// Sets the table path for its lifetime; the process-wide switch is always left off.
class ScopedCipherPath {
public:
  explicit ScopedCipherPath(bool tables) { CAesCipher::ForceTablePath(tables); }
  ~ScopedCipherPath() { CAesCipher::ForceTablePath(false); }
  ScopedCipherPath(const ScopedCipherPath&) = delete;
  ScopedCipherPath& operator=(const ScopedCipherPath&) = delete;
};

// The paths this machine can run: the table rounds always, the instructions where the CPU has them.
inline std::vector<bool> CipherPaths() {
  std::vector<bool> tables{true};
  if (CAesCipher::CpuHasAesInstructions())
    tables.insert(tables.begin(), false);
  return tables;
}

inline const char* CipherPathName(bool tables) { return tables ? "table rounds" : "AES instructions"; }
