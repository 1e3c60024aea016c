#include "pkg/sourceresolver/cacheslot/cacheslot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "pkg/oci/oci.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/sourceresolver/metadata/metadata.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"

namespace vorlane::sourceresolver::cacheslot {
namespace {

const std::string kSlotDigest = "sha256:" + std::string(64, 'a');

// The slot's levels beneath the source-artifacts root, decoded.
std::vector<std::string> slotLevels(const std::string& root, const std::string& slot) {
  const std::string base = SourceArtifactsRoot(root, ".vorlane/cache") + "/";
  EXPECT_TRUE(slot.starts_with(base)) << slot;
  std::vector<std::string> out;
  for (const std::string& seg : strings::Split(slot.substr(base.size()), "/")) {
    out.push_back(pathsegment::Decode(seg).value_or("<undecodable " + seg + ">"));
  }
  return out;
}

TEST(Slot, LevelsSpelledFromTheIdentity) {
  struct Case {
    const char* name;
    std::string kind, url, chart, subdir, version, digest;
    std::vector<std::string> levels;
  };
  const std::string d12 = std::string(12, 'a');
  const Case cases[] = {
      {"a chart from an https repository", "helm-https-chart", "https://charts.example/stable", "redis", "", "18.1.0",
       kSlotDigest, {"helm-https-chart", "charts.example", "stable", "redis", "18.1.0", d12}},
      {"git: no chart, no module subdirectory", "git-repository", "https://git.example/org/repo.git", "", "",
       std::string(40, 'c'), kSlotDigest,
       {"git-repository", "git.example", "org", "repo.git", std::string(40, 'c'), d12}},
      {"an OCI reference with a nested repository", "helm-oci-chart", "oci://registry.example:5000/org/charts/app", "",
       "", "1.0.0", kSlotDigest, {"helm-oci-chart", "registry.example:5000", "org", "charts", "app", "1.0.0", d12}},
      {"no path after the host", "compose-https-fragment", "https://host.example", "", "", "v1", kSlotDigest,
       {"compose-https-fragment", "host.example", "v1", d12}},
      {"doubled and trailing slashes give no empty level", "git-repository", "https://h.example//a//b/", "",
       "/mods//vpc/", "v", kSlotDigest, {"git-repository", "h.example", "a", "b", "mods", "vpc", "v", d12}},
      {"./x spells the single level x", "terraform-module-oci", "oci://r.example/m", "", "./x", "1", kSlotDigest,
       {"terraform-module-oci", "r.example", "m", "x", "1", d12}},
      {"a digest of another form gives its first 12 characters", "git-repository", "https://h.example/r", "", "", "v",
       "md5:0123456789abcdef", {"git-repository", "h.example", "r", "v", "md5:01234567"}},
      {"user information is not a level", "git-repository", "ssh://git@h.example/r", "", "", "v", "sha256:abc",
       {"git-repository", "h.example", "r", "v", "abc"}},
  };
  for (const Case& c : cases) {
    auto slot = Slot("/ws", ".vorlane/cache", c.kind, c.url, c.chart, c.subdir, c.version, c.digest);
    ASSERT_TRUE(slot) << c.name << ": " << slot.error().Text();
    EXPECT_EQ(slotLevels("/ws", *slot), c.levels) << c.name;
  }
}

TEST(Slot, Refusals) {
  auto empty = Slot("", ".vorlane/cache", "git-repository", "https://h/r", "c", "m", "1.0", kSlotDigest);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(),
            "cacheslot: empty workspaceRoot (kind=git-repository url=https://h/r chart=c module_subdir=m version=1.0)");
  EXPECT_TRUE(Is(empty.error(), ErrEmptyWorkspaceRoot()));

  struct Case {
    std::string subdir, version;
    std::string field;
  };
  const Case cases[] = {
      {"", "1.0/2", "version \"1.0/2\""}, {"", ".", "version \".\""},        {"", "..", "version \"..\""},
      {"", "a\\b", "version \"a\\\\b\""}, {"../x", "1", "module_subdir \"../x\""},
      {"a/../../x", "1", "module_subdir \"a/../../x\""},
  };
  for (const Case& c : cases) {
    auto slot = Slot("/ws", ".vorlane/cache", "terraform-module-oci", "oci://r.example/m", "", c.subdir, c.version,
                     kSlotDigest);
    ASSERT_FALSE(slot) << c.field;
    EXPECT_TRUE(Is(slot.error(), oci::ErrCacheLocationOutsideCache())) << c.field;
    EXPECT_TRUE(slot.error().Text().find("(" + c.field + ", for terraform-module-oci source \"oci://r.example/m\")") !=
                std::string::npos)
        << slot.error().Text();
  }
  auto climbingURL = Slot("/ws", "c", "git-repository", "https://h.example/../../etc", "", "", "1", kSlotDigest);
  ASSERT_FALSE(climbingURL);
  EXPECT_TRUE(climbingURL.error().Text().find("(url \"https://h.example/../../etc\"") != std::string::npos);
}

TEST(CheckModuleSubdir, OuterSeparatorsTrimmedClimbingRefused) {
  for (const char* ok : {"/modules/vpc/", "\\modules\\vpc\\", "", "/", "./x"}) {
    EXPECT_FALSE(CheckModuleSubdir("terraform-module-oci", "oci://r/m", ok)) << ok;
  }
  for (const char* bad : {"../vpc", "modules/../../vpc", "/../x"}) {
    Error err = CheckModuleSubdir("terraform-module-oci", "oci://r/m", bad);
    EXPECT_TRUE(Is(err, oci::ErrCacheLocationOutsideCache())) << bad;
    EXPECT_TRUE(err.Text().find(std::string("module_subdir \"") + bad + "\"") != std::string::npos) << err.Text();
  }
}

class SlotWrites : public ::testing::Test {
 protected:
  std::string slotPath() {
    auto slot = Slot(scratch.root, ".vorlane/cache", "helm-oci-chart", "oci://r.example/charts/app", "", "", "1.0.0",
                     kSlotDigest);
    EXPECT_TRUE(slot);
    return *slot;
  }
  SlotEntry entry(Bytes manifest = {}) {
    return {"helm-oci-chart", "oci://r.example/charts/app", "1.0.0", kSlotDigest, "application/vnd.cncf.helm.chart.content.v1.tar+gzip",
            "", std::move(manifest)};
  }
  pathscope::testing::Scratch scratch;
};

TEST_F(SlotWrites, WritesBlobManifestAndMetadata) {
  const std::string slot = slotPath();
  const std::string blob = "chart bytes";
  ASSERT_FALSE(WriteBlobAndMetadata(scratch.root, ".vorlane/cache", slot,
                                    std::span(reinterpret_cast<const uint8_t*>(blob.data()), blob.size()),
                                    entry(Bytes{'{', '}'})));
  EXPECT_EQ(os::ReadTextFile(slot + "/blob.tgz").value_or(""), blob);
  EXPECT_EQ(os::ReadTextFile(slot + "/manifest").value_or(""), "{}");
  auto md = metadata::Read(slot + "/metadata.yaml");
  ASSERT_TRUE(md) << md.error().Text();
  EXPECT_EQ(md->Digest, kSlotDigest);
  EXPECT_EQ(md->Version, "1.0.0");
  // Nothing is left beside the three files.
  auto names = os::ReadDir(slot);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 3u);

  // Without a manifest no manifest file is written.
  auto other = Slot(scratch.root, ".vorlane/cache", "helm-https-chart", "https://c.example/s", "app", "", "1", kSlotDigest);
  ASSERT_TRUE(other);
  ASSERT_FALSE(WriteBlobAndMetadata(scratch.root, ".vorlane/cache", *other, {}, entry()));
  EXPECT_FALSE(os::Lstat(*other + "/manifest"));
}

TEST_F(SlotWrites, APlantedHardLinkIsReplacedNotWrittenThrough) {
  const std::string slot = slotPath();
  scratch.file("outside/precious", "keep me");
  ASSERT_FALSE(os::MkdirAll(slot, 0755));
  ASSERT_EQ(::link(scratch.at("outside/precious").c_str(), (slot + "/blob.tgz").c_str()), 0);
  ASSERT_EQ(::link(scratch.at("outside/precious").c_str(), (slot + "/metadata.yaml").c_str()), 0);
  const std::string blob = "new bytes";
  ASSERT_FALSE(WriteBlobAndMetadata(scratch.root, ".vorlane/cache", slot,
                                    std::span(reinterpret_cast<const uint8_t*>(blob.data()), blob.size()), entry()));
  EXPECT_EQ(os::ReadTextFile(scratch.at("outside/precious")).value_or(""), "keep me");
  EXPECT_EQ(os::ReadTextFile(slot + "/blob.tgz").value_or(""), blob);
}

TEST_F(SlotWrites, ALinkedCacheDirectoryIsRefusedAndNothingWritten) {
  // The cache directory is named inside the workspace but a link carries it out.
  scratch.dir("root/.vorlane");
  scratch.link(scratch.outside, "root/.vorlane/cache");
  const std::vector<std::string> before = scratch.around();
  const std::string slot = slotPath();
  Error err = WriteBlobAndMetadata(scratch.root, ".vorlane/cache", slot, {}, entry(Bytes{'m'}));
  EXPECT_TRUE(Is(err, writescope::ErrWriteLeadsOutOfWorkspace())) << err.Text();
  EXPECT_EQ(scratch.around(), before);

  // A link planted at one file's place inside the slot is refused before any file is written.
  pathscope::testing::Scratch other;
  auto inner = Slot(other.root, "cache", "git-repository", "https://h.example/r", "", "", "v", kSlotDigest);
  ASSERT_TRUE(inner);
  ASSERT_FALSE(os::MkdirAll(*inner, 0755));
  other.link(other.at("outside/metadata.yaml"), (*inner).substr(other.base.size() + 1) + "/metadata.yaml");
  const std::vector<std::string> otherBefore = other.everything();
  Error planted = WriteBlobAndMetadata(other.root, "cache", *inner, {}, entry());
  EXPECT_TRUE(Is(planted, writescope::ErrWriteLeadsOutOfWorkspace())) << planted.Text();
  EXPECT_EQ(other.everything(), otherBefore);
}

}  // namespace
}  // namespace vorlane::sourceresolver::cacheslot
