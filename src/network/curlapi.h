// libcurl's entry points, loaded when the first HTTP transfer needs them: the library and the
// TLS, Kerberos, LDAP and SSH libraries it pulls in (about 5 MB of the program's memory) stay
// out of the program's start, which never makes a transfer.
#pragma once

#include <QString>
#include <curl/curl.h>

struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_free) free;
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
