// The records read every valid document of the schema catalogue's fixtures for their kinds, and
// write back YAML that reads to the same record and text again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pkg/types/component.h"
#include "pkg/types/importable.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

template <class T>
void checkFixtures(const std::string& key, std::string_view kind) {
  const fs::path dir = fs::path(VORLANE_SOURCE_DIR) / "pkg/schemas/testdata" / key / "valid";
  int seen = 0;
  for (const auto& f : fs::directory_iterator(dir)) {
    SCOPED_TRACE(f.path().string());
    ++seen;
    T v{};
    Error err = record::UnmarshalYAML(readFile(f.path()), v);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(v.Kind, kind);
    EXPECT_EQ(v.APIVersion, kAPIVersion);
    auto once = record::MarshalYAML(v);
    ASSERT_TRUE(once);
    T again{};
    ASSERT_FALSE(record::UnmarshalYAML(*once, again));
    EXPECT_EQ(*record::MarshalYAML(again), *once);
  }
  EXPECT_GT(seen, 1);
}

TEST(EntityFixturesTest, RecordsReadTheValidDocuments) {
  checkFixtures<Component>("component", kKindComponent);
  checkFixtures<Feature>("feature", kKindFeature);
  checkFixtures<ArtifactLibrary>("artifactlibrary", kKindArtifactLibrary);
}

}  // namespace
}  // namespace vorlane::types

namespace vorlane::types {
namespace {

TEST(EntityFixturesTest, EmptyAndOddInputs) {
  for (std::string_view text : {"", "null", "[]", "{}", "x", "spec: {schema: *x}"}) {
    SCOPED_TRACE(text);
    Component c;
    (void)record::UnmarshalJSON(text, c);
    auto json = record::MarshalJSON(c);
    ASSERT_TRUE(json);
    Component back;
    EXPECT_FALSE(record::UnmarshalJSON(*json, back));
    Feature f;
    (void)record::UnmarshalYAML(text, f);
    (void)record::UnmarshalYAML(text, c);
  }
}

}  // namespace
}  // namespace vorlane::types
