// The Aggregate and Release records read every document the schemas accept, and write back what
// they read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pkg/types/aggregate.h"
#include "pkg/types/release.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

template <class T>
void readsValidFixtures(const std::string& key, std::string_view kind) {
  const std::filesystem::path dir = std::filesystem::path(VORLANE_SOURCE_DIR) / "pkg/schemas/testdata" / key / "valid";
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    T v{};
    Error err = record::UnmarshalYAML(ss.str(), v);
    ASSERT_FALSE(err) << e.path() << ": " << err.Text();
    EXPECT_EQ(v.Kind, kind) << e.path();
    auto out = record::MarshalYAML(v);
    ASSERT_TRUE(out) << e.path();
    T back{};
    ASSERT_FALSE(record::UnmarshalYAML(*out, back)) << e.path();
    // Compared as written: annotation values are held by reference.
    EXPECT_EQ(*record::MarshalYAML(back), *out) << e.path();
    ++seen;
  }
  EXPECT_GT(seen, 0) << key;
}

TEST(AggregateFixtures, RecordsReadTheValidDocuments) {
  readsValidFixtures<Aggregate>("aggregate", kKindAggregate);
  readsValidFixtures<Release>("release", kKindRelease);
}

}  // namespace
}  // namespace vorlane::types
