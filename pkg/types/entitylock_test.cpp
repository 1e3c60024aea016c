#include "pkg/types/entitylock.h"

#include <gtest/gtest.h>

#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

TEST(EntityLockRows, CamelCaseKeysWithOptionalOnesLeftOut) {
  const SourceDigest bare{"git-repository", "https://g.example.com/a.git", "", "", "abc", "sha256:1", ""};
  EXPECT_EQ(record::MarshalJSON(bare),
            R"({"kind":"git-repository","url":"https://g.example.com/a.git","version":"abc","digest":"sha256:1"})");
  const SourceDigest full{"helm-oci-chart", "oci://r/c", "redis", "sub", "1.0.0", "sha256:1", "sha256:2"};
  EXPECT_EQ(record::MarshalJSON(full),
            R"({"kind":"helm-oci-chart","url":"oci://r/c","chart":"redis","moduleSubdir":"sub","version":"1.0.0",)"
            R"("digest":"sha256:1","manifestDigest":"sha256:2"})");
  EXPECT_EQ(record::MarshalJSON(IgnoreRules{IgnorePlugin{"provider/helm", {}, {}}, {}}),
            R"({"plugin":{"name":"provider/helm"}})");
  IgnoreRules back;
  ASSERT_FALSE(record::UnmarshalYAML(
      "plugin: {name: provider/helm, patterns: ['*.tgz'], files: [.helmignore]}\n"
      "rules: [{pattern: '*.tgz', within: ., from: plugin}]\n",
      back));
  EXPECT_EQ(back, (IgnoreRules{IgnorePlugin{"provider/helm", {"*.tgz"}, {".helmignore"}}, {{"*.tgz", ".", "plugin"}}}));
}

}  // namespace
}  // namespace vorlane::types
