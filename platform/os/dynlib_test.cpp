#include "platform/os/dynlib.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlane::os {
namespace {

TEST(DynamicLibrary, OpensByItsSonameAndFindsItsFunctions) {
  // zlib is on every machine that builds us.
  auto lib = DynamicLibrary::Open("libz.so.1");
  ASSERT_TRUE(lib) << lib.error().Text();
  EXPECT_EQ(lib->Name(), "libz.so.1");
  auto sym = lib->Symbol("zlibVersion");
  ASSERT_TRUE(sym) << sym.error().Text();
  auto version = reinterpret_cast<const char* (*)()>(*sym);
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
}

TEST(DynamicLibrary, AMissingLibraryOrSymbolIsAnErrorNamingIt) {
  auto missing = DynamicLibrary::Open("libvorlane-absent.so.7");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find("load shared library: libvorlane-absent.so.7"), std::string::npos)
      << missing.error().Text();

  auto lib = DynamicLibrary::Open("libz.so.1");
  ASSERT_TRUE(lib) << lib.error().Text();
  auto sym = lib->Symbol("vorlane_no_such_function");
  ASSERT_FALSE(sym);
  EXPECT_NE(sym.error().Text().find("undefined symbol: vorlane_no_such_function"), std::string::npos)
      << sym.error().Text();
}

}  // namespace
}  // namespace vorlane::os
