#include <gtest/gtest.h>

#include "pkg/oci/oci.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/readscope/readscope.h"
#include "pkg/sourcecache/sourcecache.h"
#include "pkg/sourcecache/support_test.h"
#include "pkg/sourceresolver/metadata/metadata.h"
#include "platform/os/fs.h"

namespace vorlane::sourcecache {
namespace {

using testing::CachedSource;
using testing::Contents;
using testing::Listing;

const std::string kLookupCache = ".vorlane/cache";

class Lookup : public ::testing::Test {
 protected:
  // A slot and its row, the row added to the lockfile.
  std::string cache(const CachedSource& s, const Bytes& blob) {
    std::string slot;
    lock.SourceArtifacts.push_back(testing::WriteCached(scratch.root, kLookupCache, s, blob, &slot));
    return slot;
  }
  Result<std::string> lookup(const CachedSource& s, std::string_view version = "", std::string_view ref = "") {
    return LookupAndExtract(&lock, s.kind, s.url, s.chart, s.moduleSubdir, version.empty() ? s.version : version, ref,
                            scratch.root, kLookupCache);
  }
  pathscope::testing::Scratch scratch;
  lockfile::Lockfile lock;
  const CachedSource chart{"helm-https-chart", "https://charts.example/stable", "redis", "", "18.1.0"};
  const Bytes chartBlob = testing::TarGz({{"redis/Chart.yaml", "name: redis\n"}, {"redis/values.yaml", "a: 1\n"}});
};

TEST_F(Lookup, MissingLockfileOrRow) {
  auto none = LookupAndExtract(nullptr, "git-repository", "u", "", "", "v", "", scratch.root, kLookupCache);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "sourcecache: lockfile is nil: oci: artifact not found at remote source");
  for (const std::string ref : {"", "v2.0"}) {
    auto row = LookupAndExtract(&lock, "git-repository", "https://g/r", "", "sub", "v1", ref, scratch.root, kLookupCache);
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error().Text(), "no lockfile entry for kind=git-repository url=https://g/r chart= module_subdir=sub version=v1" +
                                      (ref.empty() ? "" : " ref=" + ref) + ": oci: artifact not found at remote source");
    EXPECT_TRUE(Is(row.error(), ErrFetchNotFound()));
  }
}

TEST_F(Lookup, LaysOutAndRestoresTheTree) {
  cache(chart, chartBlob);
  auto tree = lookup(chart);
  ASSERT_TRUE(tree) << tree.error().Text();
  const auto first = Listing(*tree);
  EXPECT_EQ(Contents(first), (std::map<std::string, std::string>{
                                 {"redis", "dir"}, {"redis/Chart.yaml", "name: redis\n"}, {"redis/values.yaml", "a: 1\n"}}));
  auto again = lookup(chart);
  ASSERT_TRUE(again);
  EXPECT_EQ(Listing(*again), first);  // an intact tree is not written
  ASSERT_FALSE(os::Remove(*tree + "/redis/values.yaml"));
  ASSERT_TRUE(lookup(chart));
  EXPECT_EQ(Contents(Listing(*tree)), Contents(first));
  ASSERT_FALSE(os::RemoveAll(*tree));
  ASSERT_TRUE(lookup(chart));
  EXPECT_EQ(Contents(Listing(*tree)), Contents(first));
}

TEST_F(Lookup, ARequestedReferenceSelectsItsRow) {
  CachedSource git{"git-repository", "https://git.example/r.git", "", "", std::string(40, 'c')};
  git.ref = "main";
  cache(git, testing::TarGz({{"main.txt", "from main"}}));
  auto tree = lookup(git, "some-other-version", "main");
  ASSERT_TRUE(tree) << tree.error().Text();
  EXPECT_EQ(os::ReadTextFile(*tree + "/main.txt").value_or(""), "from main");
}

TEST_F(Lookup, CachedBytesThatDoNotMatchAreRefused) {
  std::string slot = cache(chart, chartBlob);
  Bytes altered = chartBlob;
  altered[altered.size() / 2] ^= 0x01;
  ASSERT_FALSE(os::WriteFile(slot + "/blob.tgz", testing::AsText(altered), 0644));
  auto got = lookup(chart);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "sourcecache: blob digest " + digest::ContentDigest(altered) + " mismatches lockfile digest " +
                                    digest::ContentDigest(chartBlob) + ": oci: content digest mismatch");
  EXPECT_TRUE(Is(got.error(), ErrFetchIntegrity()));
  EXPECT_FALSE(os::Lstat(slot + "/extracted"));  // nothing laid out

  ASSERT_FALSE(os::WriteFile(slot + "/blob.tgz", testing::AsText(chartBlob), 0644));
  const std::string other = "sha256:" + std::string(64, 'e');
  ASSERT_FALSE(sourceresolver::metadata::Write(slot + "/metadata.yaml", chart.kind, chart.url, chart.version, other,
                                               chart.mediatype, "", os::WallNow()));
  auto md = lookup(chart);
  ASSERT_FALSE(md);
  EXPECT_EQ(md.error().Text(), "sourcecache: metadata digest " + other + " mismatches lockfile digest " +
                                   digest::ContentDigest(chartBlob) + ": oci: content digest mismatch");

  ASSERT_FALSE(os::WriteFile(slot + "/metadata.yaml", "kind: helm-https-chart\n", 0644));
  auto invalid = lookup(chart);
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().Text().starts_with("sourcecache: read metadata: metadata: ")) << invalid.error().Text();
  EXPECT_TRUE(Is(invalid.error(), sourceresolver::metadata::ErrCacheMetadataInvalid()));
}

TEST_F(Lookup, ManifestsPerKind) {
  const Bytes zip = testing::Zip({{"main.tf", "x"}, {"modules/vpc/main.tf", "vpc"}});
  const Bytes doc = {'{', '}'};
  struct Case {
    CachedSource source;
    const Bytes* blob;
  };
  const Case cases[] = {
      {{"helm-oci-chart", "oci://r.example/charts/app", "", "", "1.0.0"}, &chartBlob},
      {{"bicep-module-oci", "oci://r.example/bicep/m", "", "", "1.0.0", "application/vnd.ms.bicep.module.layer.v1+json"}, &doc},
      {{"terraform-module-oci", "oci://r.example/tf/m", "", "", "1.0.0", "archive/zip"}, &zip},
  };
  for (const Case& c : cases) {
    std::string slot = cache(c.source, *c.blob);
    auto got = lookup(c.source);
    ASSERT_FALSE(got) << c.source.kind;
    EXPECT_EQ(got.error().Text(), "sourcecache: " + slot + "/blob.tgz cached without its OCI manifest; run `vorlane pull "
                                  "--release <release>` first: oci: artifact not found at remote source");
    EXPECT_TRUE(Is(got.error(), ErrFetchNotFound()));
    // With its manifest the same slot lays out.
    CachedSource withManifest = c.source;
    withManifest.withManifest = true;
    lock.SourceArtifacts.clear();
    cache(withManifest, *c.blob);
    auto tree = lookup(withManifest);
    ASSERT_TRUE(tree) << c.source.kind << ": " << tree.error().Text();
    // A bicep tree holds main.json alone.
    if (c.source.kind == "bicep-module-oci") {
      EXPECT_EQ(Contents(Listing(*tree)), (std::map<std::string, std::string>{{"main.json", "{}"}}));
    }
  }
}

TEST_F(Lookup, AHttpsChartManifestIsOptionalButVerified) {
  std::string slot = cache(chart, chartBlob);
  EXPECT_TRUE(lookup(chart));
  ASSERT_FALSE(os::WriteFile(slot + "/manifest", testing::ManifestFor(Bytes{'x'}, chart.mediatype), 0644));
  auto got = lookup(chart);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("sourcecache: " + slot + "/blob.tgz: oci: content digest ")) << got.error().Text();
  EXPECT_TRUE(Is(got.error(), ErrFetchIntegrity()));

  // A recorded manifest digest must match.
  CachedSource oci{"helm-oci-chart", "oci://r.example/charts/app", "", "", "2.0.0"};
  oci.withManifest = true;
  cache(oci, chartBlob);
  lock.SourceArtifacts.back().ManifestDigest = "sha256:" + std::string(64, '0');
  auto pinned = lookup(oci);
  ASSERT_FALSE(pinned);
  EXPECT_TRUE(pinned.error().Text().starts_with("sourcecache: cached manifest for ")) << pinned.error().Text();
  EXPECT_TRUE(Is(pinned.error(), oci::ErrCachedManifestIntegrity()));
}

TEST_F(Lookup, ModuleSubdirectoryRoots) {
  const Bytes zip = testing::Zip({{"main.tf", "x"}, {"modules/vpc/main.tf", "vpc"}});
  struct Case {
    std::string subdir;
    std::string want;  // the tree's relative root, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"modules/vpc", "modules/vpc", true},
      {"/modules/vpc/", "modules/vpc", true},
      {"", "", true},
      {"/", "", true},
      {"modules/db", "module_subdir \"modules/db\" is not a directory of the package: oci: artifact not found at remote source", false},
  };
  for (const Case& c : cases) {
    CachedSource tf{"terraform-module-oci", "oci://r.example/tf/m", "", c.subdir, "1.0.0", "archive/zip", true};
    lock.SourceArtifacts.clear();
    cache(tf, zip);
    auto got = lookup(tf);
    if (!c.ok) {
      ASSERT_FALSE(got) << c.subdir;
      EXPECT_EQ(got.error().Text(), c.want);
      continue;
    }
    ASSERT_TRUE(got) << c.subdir << ": " << got.error().Text();
    auto tree = ExtractedTree(got->substr(0, got->find("/extracted/")), digest::ContentDigest(zip));
    EXPECT_EQ(*got, c.want.empty() ? tree : tree + "/" + c.want) << c.subdir;
  }
}

TEST_F(Lookup, ALinkOutOfTheCacheIsRefusedBeforeAnythingIsRead) {
  scratch.file("outside/elsewhere", "not the cache's");
  CachedSource oci{"helm-oci-chart", "oci://r.example/charts/app", "", "", "1.0.0"};
  oci.withManifest = true;
  for (const char* name : {"blob.tgz", "metadata.yaml", "manifest"}) {
    lock.SourceArtifacts.clear();
    std::string slot = cache(oci, chartBlob);
    ASSERT_FALSE(os::Remove(slot + "/" + name));
    ASSERT_FALSE(os::Symlink(scratch.at("outside/elsewhere"), slot + "/" + name));
    auto got = lookup(oci);
    ASSERT_FALSE(got) << name;
    EXPECT_TRUE(Is(got.error(), readscope::ErrReadLeadsOutOfWorkspace())) << name << ": " << got.error().Text();
    EXPECT_FALSE(os::Lstat(slot + "/extracted")) << name;
    ASSERT_FALSE(os::RemoveAll(slot));
  }
}

}  // namespace
}  // namespace vorlane::sourcecache
