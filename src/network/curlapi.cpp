/*
 * Opens the libcurl shared library at the first request, looks up each listed entry point by its
 * "curl_" name and runs the global set-up, all under one call_once. Later callers, on any thread,
 * get the stored outcome; a failed load is kept too and is not tried again in the process.
 */
#include "network/curlapi.h"

#include <dlfcn.h>
#include <mutex>

namespace {

struct Loaded {
  CurlApi api{};
  bool ok = false;
  QString error;
};

template <class F>
bool Resolve(void* library, const char* name, F& to, QString& error) {
  to = reinterpret_cast<F>(::dlsym(library, name));
  // Only the first missing name goes into the error; later misses leave it as it is.
  if (!to && error.isEmpty())
    error = QStringLiteral("%1 has no %2").arg(QLatin1String(curlapi::kLibrary), QLatin1String(name));
  return to != nullptr;
}

Loaded Load() {
  Loaded l;
  // Never closed: the transfers' handles and the global set-up live as long as the process.
  void* library = ::dlopen(curlapi::kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    l.error = QStringLiteral("cannot load %1: %2").arg(QLatin1String(curlapi::kLibrary), QString::fromLocal8Bit(::dlerror()));
    return l;
  }
  CurlApi& a = l.api;
  bool ok = true;
// &= does not short-circuit, so lookups go on after a miss.
#define QXMS_CURL_RESOLVE(name) ok &= Resolve(library, "curl_" #name, a.name, l.error);
  QXMS_CURL_ENTRY_POINTS(QXMS_CURL_RESOLVE)
#undef QXMS_CURL_RESOLVE
  if (ok && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.error = QStringLiteral("libcurl's global set-up failed");
    ok = false;
  }
  l.ok = ok;
  return l;
}

}  // namespace

const CurlApi* LoadCurlApi(QString* error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (!loaded.ok && error)
    *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

bool IsCurlLoaded() {
  void* library = ::dlopen(curlapi::kLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (library)
    ::dlclose(library);  // drops only the reference this look took
  return library != nullptr;
}
