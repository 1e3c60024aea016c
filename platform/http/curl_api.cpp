#include "platform/http/curl_api.h"

#include "platform/base/fmt.h"
#include "platform/http/transport.h"
#include "platform/os/dynlib.h"

namespace vorlane::http {

Result<CurlApi> LoadCurlApi(std::string_view soname) {
  auto lib = os::DynamicLibrary::Open(soname);
  if (!lib) return std::unexpected(lib.error());
  CurlApi api;
#define VORLANE_CURL_BIND(name)                                        \
  if (auto p = lib->Symbol("curl_" #name); !p) {                       \
    return std::unexpected(p.error());                                 \
  } else {                                                             \
    api.name = reinterpret_cast<decltype(api.name)>(*p);               \
  }
  VORLANE_CURL_FUNCTIONS(VORLANE_CURL_BIND)
#undef VORLANE_CURL_BIND
  return api;
}

Result<const CurlApi*> Curl() {
  static const Result<CurlApi> api = []() -> Result<CurlApi> {
    auto a = LoadCurlApi(kCurlLibrary);
    if (!a) return std::unexpected(Errorf("http: libcurl is not available: %w", a.error()));
    if (a->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::unexpected(New("http: libcurl failed to start"));
    return a;
  }();
  if (!api) return std::unexpected(api.error());
  return &*api;
}

Error Init() {
  auto api = Curl();
  return api ? Error() : api.error();
}

}  // namespace vorlane::http
