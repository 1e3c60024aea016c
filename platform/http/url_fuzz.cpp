// URLs, queries, media types and dates from arbitrary text: parsing may fail but never crash.

#include <cstdint>
#include <string_view>

#include "platform/http/date.h"
#include "platform/http/mime.h"
#include "platform/http/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::http;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto u = ParseURL(in)) {
    (void)u->Hostname();
    (void)u->RequestURI();
    (void)QueryOf(*u).Encode();
    (void)ParseURL(u->String());
    (void)u->Parse(in);
  }
  (void)ParseQuery(in);
  (void)ParseMediaType(in);
  (void)ParseHTTPDate(in);
  return 0;
}
