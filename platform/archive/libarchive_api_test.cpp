#include "platform/archive/libarchive_api.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlane::archive {
namespace {

TEST(LibarchiveApi, LoadsTheProcessLibraryOnceWithEveryFunction) {
  auto api = Libarchive();
  ASSERT_TRUE(api) << api.error().Text();
  EXPECT_EQ(*api, *Libarchive());
#define VORLANE_LIBARCHIVE_CHECK(name) EXPECT_NE((*api)->name, nullptr) << #name;
  VORLANE_LIBARCHIVE_FUNCTIONS(VORLANE_LIBARCHIVE_CHECK)
#undef VORLANE_LIBARCHIVE_CHECK
}

// A library that is absent or is not libarchive is a clear error, not a crash at the first call.
TEST(LibarchiveApi, AnAbsentLibraryOrAMissingFunctionIsAnError) {
  struct Case {
    const char* soname;
    const char* want;
  };
  for (const Case& c : {Case{"libvorlane-absent.so.13", "libvorlane-absent.so.13"},
                        Case{"libz.so.1", "undefined symbol: archive_read_new"}}) {
    auto api = LoadLibarchiveApi(c.soname);
    ASSERT_FALSE(api) << c.soname;
    EXPECT_NE(api.error().Text().find(c.want), std::string::npos) << api.error().Text();
  }
}

}  // namespace
}  // namespace vorlane::archive
