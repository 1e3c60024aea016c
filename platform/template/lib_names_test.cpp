#include "platform/template/lib_names.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/template/lib.h"

namespace vorlane::tmpl {
namespace {

// Every portable name of the table is served by the library, and nothing else is.
TEST(LibraryNamesTest, PortableNamesAreTheLibrary) {
  FuncMap funcs = LibraryFuncs();
  std::set<std::string> portable;
  for (const lib::FuncInfo& f : lib::AllFuncs()) {
    if (!f.hostOnly) portable.insert(std::string(f.name));
  }
  std::set<std::string> served;
  for (const auto& [name, f] : funcs) served.insert(name);
  EXPECT_EQ(served, portable);
  EXPECT_EQ(lib::AllFuncs().size(), 210u);  // sprig 3.2.3's function map
}

TEST(LibraryNamesTest, HermeticSubsetLeavesOutWhatReadsTheWorld) {
  FuncMap hermetic = HermeticLibraryFuncs();
  for (const auto& [name, f] : hermetic) {
    const lib::FuncInfo* info = lib::FindFunc(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_TRUE(info->Hermetic()) << name;
  }
  for (const char* name : {"now", "randAlpha", "env", "getHostByName", "shuffle", "uuidv4"}) {
    const lib::FuncInfo* info = lib::FindFunc(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_FALSE(info->Hermetic()) << name;
    EXPECT_TRUE(info->hostOnly) << name;
  }
  EXPECT_TRUE(hermetic.contains("sha256sum"));
  EXPECT_TRUE(hermetic.contains("semverCompare"));
  EXPECT_EQ(lib::FindFunc("nope"), nullptr);
}

}  // namespace
}  // namespace vorlane::tmpl
