// Challenges, Link headers and manifests from arbitrary text: reading may fail but never crash.

#include <cstdint>
#include <string_view>

#include "platform/ocidist/auth.h"
#include "platform/ocidist/content.h"
#include "platform/ocidist/reference.h"
#include "platform/ocidist/remote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::ocidist;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)ParseChallenge(in);
  static const vorlane::http::URL base = *vorlane::http::ParseURL("https://r.example/v2/a/tags/list?n=1");
  (void)NextLink(base, in);
  (void)ParseReference(in);
  (void)CleanScopes({std::string(in)});
  if (auto m = ParseManifest(in)) (void)MarshalManifest(*m);
  if (auto i = ParseIndex(in)) (void)MarshalIndex(*i);
  return 0;
}
