// libcurl's entry points, loaded when the first HTTP transfer needs them: the library and the
// TLS, Kerberos, LDAP and SSH libraries it pulls in (about 5 MB of the program's memory) stay
// out of the program's start, which never makes a transfer.
#pragma once

#include <QString>
#include <curl/curl.h>

// Every entry point the transfers use, once: the members below and their lookups follow it.
#define QXMS_CURL_ENTRY_POINTS(X)                                                                  \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_reset) X(easy_setopt) X(easy_perform)        \
  X(easy_getinfo) X(easy_strerror) X(url) X(url_set) X(url_get) X(url_cleanup) X(free) X(slist_append)  \
  X(slist_free_all) X(easy_header)

struct CurlApi {
#define QXMS_CURL_MEMBER(name) decltype(&curl_##name) name;
  QXMS_CURL_ENTRY_POINTS(QXMS_CURL_MEMBER)
#undef QXMS_CURL_MEMBER
};

namespace curlapi {
#ifdef __APPLE__
constexpr char kLibrary[] = "libcurl.4.dylib";
#else
constexpr char kLibrary[] = "libcurl.so.4";
#endif
}  // namespace curlapi

// Loads libcurl and runs its global set-up, once for the process (any thread): the entry
// points, or null when the library or one of them is missing; `error` then says why.
const CurlApi* LoadCurlApi(QString* error = nullptr);
// Whether libcurl is in the process yet; loads nothing.
bool IsCurlLoaded();
