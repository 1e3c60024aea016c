#pragma once

// libcurl, opened on the first transfer rather than linked: it and its own dependencies (TLS,
// Kerberos, LDAP, SSH, IDN, ...) cost more to load than the rest of a short run, which mostly
// never speaks HTTP. Its headers still give the types.

#include <curl/curl.h>

#include <string_view>

#include "platform/base/error.h"

namespace vorlane::http {

// The libcurl functions the transport calls, named without their curl_ prefix.
#define VORLANE_CURL_FUNCTIONS(X)                                                                  \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_pause)        \
  X(easy_strerror) X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle)      \
  X(multi_setopt) X(multi_perform) X(multi_poll) X(multi_wakeup) X(multi_info_read)               \
  X(multi_strerror) X(share_init) X(share_cleanup) X(share_setopt) X(slist_append)                \
  X(slist_free_all)

struct CurlApi {
#define VORLANE_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  VORLANE_CURL_FUNCTIONS(VORLANE_CURL_MEMBER)
#undef VORLANE_CURL_MEMBER
};

// The soname the process's libcurl is opened by.
inline constexpr std::string_view kCurlLibrary = "libcurl.so.4";

// Opens soname and binds every function of CurlApi, without starting the library.
Result<CurlApi> LoadCurlApi(std::string_view soname);

// The process's libcurl, opened and globally initialised on the first call (from any thread,
// once); later calls give the same answer, the failure included.
Result<const CurlApi*> Curl();

}  // namespace vorlane::http
