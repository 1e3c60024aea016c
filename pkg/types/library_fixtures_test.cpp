// The Workload, Manifest and library records read every valid document of the schema catalogue's
// fixtures for their kinds and write back YAML that reads to the same text again; a schema
// library's instantiations expand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pkg/types/manifest.h"
#include "pkg/types/schemalibrary.h"
#include "pkg/types/workload.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

namespace fs = std::filesystem;

std::string readLibraryFixture(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

template <class T>
std::vector<T> readValid(const std::string& key, std::string_view kind) {
  std::vector<T> out;
  const fs::path dir = fs::path(VORLANE_SOURCE_DIR) / "pkg/schemas/testdata" / key / "valid";
  for (const auto& f : fs::directory_iterator(dir)) {
    SCOPED_TRACE(f.path().string());
    T v{};
    Error err = record::UnmarshalYAML(readLibraryFixture(f.path()), v);
    EXPECT_FALSE(err) << err.Text();
    if (err) continue;
    EXPECT_EQ(v.Kind, kind);
    auto once = record::MarshalYAML(v);
    EXPECT_TRUE(once);
    if (!once) continue;
    T again{};
    EXPECT_FALSE(record::UnmarshalYAML(*once, again));
    EXPECT_EQ(*record::MarshalYAML(again), *once);
    out.push_back(std::move(v));
  }
  EXPECT_GT(out.size(), 1u) << key;
  return out;
}

TEST(LibraryFixtures, RecordsReadTheValidDocuments) {
  readValid<Workload>("workload", kKindWorkload);
  readValid<Manifest>("manifest", kKindManifest);
  readValid<WorkloadLibrary>("workloadlibrary", kKindWorkloadLibrary);
  readValid<MappingLibrary>("mappinglibrary", kKindMappingLibrary);
  for (const auto& lib : readValid<SchemaLibrary>("schemalibrary", kKindSchemaLibrary)) {
    lib.Spec.Schemas.All([&](const std::string& name, const SchemaEntry& e) {
      auto [inst, is, err] = ParseInstantiation(&e.Content);
      EXPECT_FALSE(err) << name;
      if (is && !err) {
        auto node = InstantiateTemplate(&lib, inst.Template, inst.Args ? &*inst.Args : nullptr);
        EXPECT_TRUE(node) << name << ": " << node.error().Text();
      } else {
        EXPECT_FALSE(scanForbiddenKeywords(&e.Content)) << name;
      }
      return true;
    });
  }
}

}  // namespace
}  // namespace vorlane::types
