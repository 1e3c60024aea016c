#include "platform/http/curl_api.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/transport.h"

namespace vorlane::http {
namespace {

TEST(CurlApi, LoadsTheProcessLibraryOnceWithEveryFunction) {
  auto api = Curl();
  ASSERT_TRUE(api) << api.error().Text();
  EXPECT_EQ(*api, *Curl());
#define VORLANE_CURL_CHECK(name) EXPECT_NE((*api)->name, nullptr) << #name;
  VORLANE_CURL_FUNCTIONS(VORLANE_CURL_CHECK)
#undef VORLANE_CURL_CHECK
  EXPECT_EQ(std::string((*api)->easy_strerror(CURLE_COULDNT_RESOLVE_HOST)), "Couldn't resolve host name");
  EXPECT_FALSE(Init());
}

// A library that is absent or is not libcurl is a clear error, not a crash at the first call.
TEST(CurlApi, AnAbsentLibraryOrAMissingFunctionIsAnError) {
  struct Case {
    const char* soname;
    const char* want;
  };
  for (const Case& c : {Case{"libvorlane-absent.so.4", "libvorlane-absent.so.4"},
                        Case{"libz.so.1", "undefined symbol: curl_global_init"}}) {
    auto api = LoadCurlApi(c.soname);
    ASSERT_FALSE(api) << c.soname;
    EXPECT_NE(api.error().Text().find(c.want), std::string::npos) << api.error().Text();
  }
}

}  // namespace
}  // namespace vorlane::http
