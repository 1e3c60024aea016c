#include "pkg/sourceresolver/metadata/metadata.h"

#include <gtest/gtest.h>

#include "pkg/oci/oci.h"
#include "pkg/pathscope/scratch_test.h"
#include "platform/os/fs.h"

namespace vorlane::sourceresolver::metadata {
namespace {

const std::string kMetaDigest = "sha256:" + std::string(64, 'b');

std::string metaDocument(const std::string& extra, const std::string& without = "") {
  std::string out;
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"kind", "git-repository"},
           {"url", "https://git.example/r.git"},
           {"version", std::string(40, 'c')},
           {"digest", kMetaDigest},
           {"mediatype", "application/vnd.vorlane.source.v1.tar+gzip"},
           {"pulled_at", "\"2026-12-18T01:02:03.5Z\""}}) {
    if (k != without) out += k + ": " + v + "\n";
  }
  return out + extra;
}

class MetadataFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    const std::string path = scratch.at("root/metadata.yaml");
    EXPECT_FALSE(os::WriteFile(path, text, 0644));
    return path;
  }
  pathscope::testing::Scratch scratch;
};

TEST_F(MetadataFiles, WrittenRecordReadsBackWithTheTimeAsText) {
  const std::string path = scratch.at("root/metadata.yaml");
  const os::Time at = os::FromUnixNanos(int64_t{1797555723} * 1000000000 + 120000000);
  ASSERT_FALSE(Write(path, "helm-https-chart", "https://charts.example/stable", "^18.1", kMetaDigest, "application/x-tgz",
                     "https://charts.example/stable/redis-18.1.0.tgz", at));
  auto text = os::ReadTextFile(path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("pulled_at: \"2026-12-18T"), std::string::npos) << *text;
  EXPECT_NE(text->find(".12Z\""), std::string::npos) << *text;  // trailing zeros dropped
  auto md = Read(path);
  ASSERT_TRUE(md) << md.error().Text();
  EXPECT_EQ(md->Kind, "helm-https-chart");
  EXPECT_EQ(md->Version, "^18.1");
  EXPECT_EQ(md->ResolvedURL, "https://charts.example/stable/redis-18.1.0.tgz");
  EXPECT_TRUE(md->PulledAt.ends_with(".12Z")) << md->PulledAt;

  // Every kind with a well-formed digest and version passes the schema; resolved_url is left out
  // when empty.
  for (const char* kind : {"helm-oci-chart", "helm-https-chart", "compose-https-fragment", "git-repository",
                           "terraform-module-oci", "bicep-module-oci"}) {
    ASSERT_FALSE(Write(path, kind, "oci://r/x", "1.0.0", kMetaDigest, "m", "", os::FromUnixNanos(0)));
    auto again = Read(path);
    EXPECT_TRUE(again) << kind << ": " << again.error().Text();
    EXPECT_EQ(os::ReadTextFile(path).value_or("").find("resolved_url"), std::string::npos);
  }
}

TEST_F(MetadataFiles, SchemaRefusalsCountAsFetchIntegrity) {
  struct Case {
    const char* name;
    std::string text;
    std::string finding;  // field path and message, as the refusal names them
  };
  const Case cases[] = {
      {"an extra key", metaDocument("extra: 1\n"), "extra: unexpected property"},
      {"a missing mediatype", metaDocument("", "mediatype"), "mediatype: missing required property"},
      {"an upper-case digest", metaDocument("").replace(metaDocument("").find(kMetaDigest), kMetaDigest.size(),
                                                       "sha256:" + std::string(64, 'B')),
       "digest: "},
      {"pulled_at without seconds",
       metaDocument("").replace(metaDocument("").find("\"2026-12-18T01:02:03.5Z\""), 24, "\"2026-12-18T01:02Z\""),
       "pulled_at: "},
      {"a pulled_at that is no time",
       metaDocument("", "pulled_at") + "pulled_at: not-a-time\n", "pulled_at: "},
      {"a kind outside the six", metaDocument("").replace(0, 19, "kind: npm-package"), "kind: "},
      {"a version with two dots in a row", metaDocument("").replace(metaDocument("").find(std::string(40, 'c')), 40, "1..2"),
       "version: "},
      {"not a mapping", "- a\n- b\n", "(root): "},
  };
  for (const Case& c : cases) {
    const std::string path = write(c.text);
    auto md = Read(path);
    ASSERT_FALSE(md) << c.name;
    EXPECT_TRUE(Is(md.error(), ErrCacheMetadataInvalid())) << c.name << ": " << md.error().Text();
    EXPECT_TRUE(Is(md.error(), oci::ErrFetchIntegrity())) << c.name;
    EXPECT_TRUE(md.error().Text().starts_with("metadata: " + path + ": " + c.finding)) << c.name << ": "
                                                                                        << md.error().Text();
    EXPECT_TRUE(md.error().Text().ends_with(
        ": metadata: cache metadata.yaml failed schema validation: oci: content digest mismatch"))
        << md.error().Text();
  }
  // Without resolved_url the record is valid.
  auto md = Read(write(metaDocument("")));
  ASSERT_TRUE(md) << md.error().Text();
  EXPECT_EQ(md->ResolvedURL, "");
  EXPECT_EQ(md->PulledAt, "2026-12-18T01:02:03.5Z");
}

TEST_F(MetadataFiles, ReadFailuresAndTheSizeCap) {
  auto missing = Read(scratch.at("root/none.yaml"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Text().starts_with("metadata: read " + scratch.at("root/none.yaml") + ": "));
  auto broken = Read(write("kind: [unclosed\n"));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().Text().starts_with("metadata: parse ")) << broken.error().Text();
  const std::string big = write(metaDocument("") + "# " + std::string(200, 'x') + "\n");
  auto capped = Read(big, 100);
  ASSERT_FALSE(capped);
  EXPECT_NE(capped.error().Text().find("more than the 100 a metadata.yaml may hold"), std::string::npos)
      << capped.error().Text();
  EXPECT_TRUE(Read(big));
}

}  // namespace
}  // namespace vorlane::sourceresolver::metadata
