#include "pkg/oci/cache_slots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pkg/digest/digest.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/readscope/readscope.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/crypto/key.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/sigstore/testing/authority.h"

namespace vorlane::oci {
namespace {

using pathscope::testing::Scratch;

bool holds(const Error& err, const errors::Slot& slot) { return Is(err, Error(slot.Get())); }
std::span<const uint8_t> cacheSlotsBytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
std::string cacheSlotsTextOf(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

constexpr std::string_view kCache = ".vorlane/cache";
constexpr std::string_view kRef = "oci://registry.example/team/app";

std::string join(std::initializer_list<std::string_view> parts) { return os::filepath::Join(parts); }
std::string enc(std::string_view v) { return pathsegment::Encode(v); }

const std::string kLocationRemedy =
    "a version, a name, a kind or a host names one directory of the cache, so it carries no `/` or `\\` and is "
    "neither `.` nor `..`; a URL path or a module subdirectory may name directories beneath its place but may not "
    "climb above it. Correct the value where it was written, or, where a registry served it, ask its publisher to "
    "publish a version that carries a well-formed one";

TEST(OciCacheSlots, ValuesThatWouldLeaveTheirPlace) {
  Scratch s;
  const auto before = s.everything();
  const auto aroundBefore = s.around();
  const struct {
    std::string kind, reference, version;
    std::string detail;  // empty: accepted
  } cases[] = {
      {"Component", std::string(kRef), "1.0.0/../../x", "version \"1.0.0/../../x\""},
      {"Component", std::string(kRef), ".", "version \".\""},
      {"Component", std::string(kRef), "..", "version \"..\""},
      {"Component", std::string(kRef), "1.0\\x", "version \"1.0\\\\x\""},
      {"Component", std::string(kRef), "1.0/x", "version \"1.0/x\""},
      {"Component", ".", "1.0.0", "reference \".\""},
      {"Component", "oci://..", "1.0.0", "reference \"oci://..\""},
      {"Component", std::string(kRef), "1.0.0", ""},
      {"Component", "oci://a/../../b", "1.0.0", ""},  // compound: one escaped directory name
  };
  for (const auto& c : cases) {
    auto path = CachePath(s.root, kCache, c.kind, c.reference, c.version);
    Error written = WriteCached(s.root, kCache, c.kind, c.reference, c.version, cacheSlotsBytesOf("x"));
    if (c.detail.empty()) {
      ASSERT_TRUE(path) << c.reference << " " << c.version << ": " << path.error().Text();
      EXPECT_FALSE(written) << written.Text();
      continue;
    }
    ASSERT_FALSE(path) << c.version;
    EXPECT_TRUE(holds(path.error(), errCacheLocationOutsideCache)) << path.error().Text();
    const std::string entity = "for entity \"" + c.reference + "\"";
    EXPECT_EQ(path.error().Text(), std::string(errCacheLocationOutsideCache.Get().Text()) + " (" + c.detail + ", " +
                                       entity + "). " + kLocationRemedy);
    EXPECT_TRUE(holds(written, errCacheLocationOutsideCache));
    auto read = ReadCached(s.root, kCache, c.kind, c.reference, c.version);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Text(), path.error().Text()) << "a misplaced location passes unwrapped";
  }

  // The kind is held to the table before any segment is looked at.
  for (std::string kind : {"..", "Release", "component"}) {
    auto path = CachePath(s.root, kCache, kind, std::string(kRef), "1.0.0/../..");
    ASSERT_FALSE(path);
    EXPECT_TRUE(holds(path.error(), errUnknownEntityKind)) << path.error().Text();
    EXPECT_FALSE(holds(path.error(), errCacheLocationOutsideCache));
    EXPECT_TRUE(path.error().Text().starts_with("cache slot for \"" + std::string(kRef) + "\": kind \"" + kind + "\": "))
        << path.error().Text();
  }

  auto snapshot = CatalogSnapshotSlot(s.root, kCache, "sha256/abc");
  ASSERT_FALSE(snapshot);
  EXPECT_TRUE(holds(snapshot.error(), errCacheLocationOutsideCache));
  EXPECT_NE(snapshot.error().Text().find("(digest \"sha256/abc\", for catalog snapshot)"), std::string::npos)
      << snapshot.error().Text();

  // Refused writes left nothing behind, the accepted ones only their slots.
  std::vector<std::string> created;
  for (const std::string& line : s.everything()) {
    if (std::find(before.begin(), before.end(), line) == before.end() && !line.starts_with("root/.vorlane")) {
      created.push_back(line);
    }
  }
  EXPECT_TRUE(created.empty()) << created.front();
  EXPECT_EQ(s.around(), aroundBefore) << "something was written outside the root";
}

TEST(OciCacheSlots, Layout) {
  const std::string root = "/ws";
  const std::string base = join({root, kCache});
  EXPECT_EQ(EntitySlotLayout(), (std::vector<std::string>{"kind", "reference", "version"}));
  EXPECT_EQ(*CachePath(root, kCache, "Component", kRef, "1.0.0"),
            join({base, "entities", enc("Component"), enc("registry.example/team/app"), enc("1.0.0")}));
  // Only the exact, lower-case scheme is taken off.
  EXPECT_EQ(*CachePath(root, kCache, "Plugin", "OCI://r/x", "1.0.0"),
            join({base, "entities", enc("Plugin"), enc("OCI://r/x"), enc("1.0.0")}));
  EXPECT_EQ(*CachePath(root, kCache, std::string(PluginArtifactKind), "r/x", ""),
            join({base, "entities", enc("Plugin"), enc("r/x")}));
  // Without a workspace root the cache directory stands alone (and is joined, so cleaned).
  EXPECT_EQ(*CachePath("", "./cache", "Feature", "r/x", "2.0.0"),
            "cache/entities/" + enc("Feature") + "/" + enc("r/x") + "/" + enc("2.0.0"));

  EXPECT_EQ(EntitiesRoot(root, kCache), join({base, "entities"}));
  EXPECT_EQ(CatalogSnapshotsRoot(root, kCache), join({base, "catalog-snapshots"}));
  EXPECT_EQ(IndexRoot(root, kCache), join({base, "index"}));
  const std::string digest = "sha256:" + std::string(64, 'a');
  EXPECT_EQ(*CatalogSnapshotSlot(root, kCache, digest), join({base, "catalog-snapshots", enc(digest)}));
  EXPECT_EQ(CatalogSnapshotCurrentPath(root, kCache), join({base, "catalog-snapshots", "current"}));
  EXPECT_EQ(IndexBasePath(root, kCache, "oci://registry.example:5000"), join({base, "index", enc("registry.example:5000")}));
  EXPECT_EQ(IndexRepoPath(root, kCache, "registry.example", "oci://team/app"),
            join({base, "index", enc("registry.example"), enc("team/app") + ".json"}));
  EXPECT_EQ(SignatureBundlePath(root, kCache, digest), join({base, "signatures", enc(digest) + ".bundle"}));

  // Nested values may name directories beneath their place, never above it.
  const struct {
    std::string value;
    std::vector<std::string> dirs;  // empty with refused
    bool refused;
  } nested[] = {
      {"a/b/../c", {"a", "c"}, false},
      {"./", {}, false},
      {"a\\b", {"a\\b"}, false},
      {"../a", {}, true},
      {"a/../../b", {}, true},
      {"a\\..\\..\\b", {}, true},
      {"/etc", {}, true},
  };
  for (const auto& c : nested) {
    auto got = JoinCacheLocation("/base", "source", {{"module_subdir", c.value, c.value, true, false}});
    if (c.refused) {
      ASSERT_FALSE(got) << c.value;
      EXPECT_NE(got.error().Text().find("(module_subdir " + Sprintf("%q", c.value) + ", for source)"), std::string::npos)
          << got.error().Text();
      continue;
    }
    ASSERT_TRUE(got) << c.value;
    std::string want = "/base";
    for (const auto& d : c.dirs) want = join({want, enc(d)});
    EXPECT_EQ(*got, want) << c.value;
  }
  // An empty placed value adds nothing and is not checked; without what, no "for".
  EXPECT_EQ(*JoinCacheLocation("/base", "", {{"version", "..", "", false, false}}), "/base");
  auto bare = JoinCacheLocation("/base", "", {{"chart", "a/b", "a/b", false, false}});
  ASSERT_FALSE(bare);
  EXPECT_NE(bare.error().Text().find("(chart \"a/b\"). "), std::string::npos) << bare.error().Text();
}

TEST(OciCacheSlots, ReadsAndWrites) {
  Scratch s;
  ASSERT_FALSE(WriteCached(s.root, kCache, "Component", kRef, "1.0.0", cacheSlotsBytesOf("kind: Component\n")));
  ASSERT_FALSE(WriteCachedManifest(s.root, kCache, "Component", kRef, "1.0.0", cacheSlotsBytesOf("{}")));
  EXPECT_EQ(cacheSlotsTextOf(*ReadCached(s.root, kCache, "Component", kRef, "1.0.0")), "kind: Component\n");
  EXPECT_EQ(cacheSlotsTextOf(*ReadCachedManifest(s.root, kCache, "Component", kRef, "1.0.0")), "{}");
  ASSERT_FALSE(WriteCached(s.root, kCache, "Component", kRef, "1.0.0", cacheSlotsBytesOf("kind: Component # again\n")));
  EXPECT_EQ(cacheSlotsTextOf(*ReadCached(s.root, kCache, "Component", kRef, "1.0.0")), "kind: Component # again\n");
  const std::string slot = *CachePath(s.root, kCache, "Component", kRef, "1.0.0");
  auto entries = os::ReadDir(slot);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"blob", "manifest"})) << "a temporary file was left behind";
  EXPECT_EQ(os::Stat(join({slot, "blob"}))->Perm & 0777, 0644u);

  // Slot files of the callers' own names.
  ASSERT_FALSE(WriteCachedFile(s.root, kCache, "SchemaLibrary", kRef, "1.0.0", "library.yaml", cacheSlotsBytesOf("a: 1\n")));
  EXPECT_EQ(cacheSlotsTextOf(*ReadCachedFile(s.root, kCache, "SchemaLibrary", kRef, "1.0.0", "library.yaml")), "a: 1\n");

  auto miss = ReadCached(s.root, kCache, "Component", kRef, "2.0.0");
  ASSERT_FALSE(miss);
  EXPECT_TRUE(holds(miss.error(), errFetchNotFound));
  EXPECT_EQ(miss.error().Text(), "oci: cache miss for " + std::string(kRef) + "@2.0.0: oci: artifact not found at remote source");
  ASSERT_FALSE(WriteCached(s.root, kCache, "Component", kRef, "3.0.0", cacheSlotsBytesOf("x")));
  auto manifestMiss = ReadCachedManifest(s.root, kCache, "Component", kRef, "3.0.0");
  ASSERT_FALSE(manifestMiss);
  EXPECT_EQ(manifestMiss.error().Text(),
            "oci: manifest cache miss for " + std::string(kRef) + "@3.0.0: oci: artifact not found at remote source");

  // Another failure is worded as a read failure, not a miss.
  s.dir("root/.vorlane/cache/entities/" + enc("Component") + "/" + enc("registry.example/team/app") + "/" + enc("4.0.0") +
        "/blob");
  auto broken = ReadCached(s.root, kCache, "Component", kRef, "4.0.0");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(holds(broken.error(), errFetchNotFound));
  EXPECT_TRUE(broken.error().Text().starts_with("oci: cache read " + std::string(kRef) + "@4.0.0: ")) << broken.error().Text();
  // A write whose directory cannot be made names what it was doing.
  s.file("root/.vorlane/cache/entities/" + enc("Feature"), "a file where a directory goes");
  Error blocked = WriteCached(s.root, kCache, "Feature", kRef, "1.0.0", cacheSlotsBytesOf("x"));
  ASSERT_TRUE(blocked);
  EXPECT_TRUE(blocked.Text().starts_with("create the cache directory " + s.root)) << blocked.Text();
}

TEST(OciCacheSlots, LinksInTheCache) {
  Scratch s;
  s.file("outside/victim", "outside content\n");
  ASSERT_FALSE(WriteCached(s.root, kCache, "Component", kRef, "1.0.0", cacheSlotsBytesOf("mine\n")));
  const std::string slot = *CachePath(s.root, kCache, "Component", kRef, "1.0.0");
  const std::string blob = join({slot, "blob"});

  // A hard link planted at the slot file: the write replaces it and leaves what it shared alone.
  ASSERT_FALSE(os::Remove(blob));
  ASSERT_EQ(::link(s.at("outside/victim").c_str(), blob.c_str()), 0);
  ASSERT_FALSE(WriteCached(s.root, kCache, "Component", kRef, "1.0.0", cacheSlotsBytesOf("fresh\n")));
  EXPECT_EQ(*os::ReadTextFile(s.at("outside/victim")), "outside content\n");
  EXPECT_EQ(cacheSlotsTextOf(*ReadCached(s.root, kCache, "Component", kRef, "1.0.0")), "fresh\n");
  struct stat st {};
  ASSERT_EQ(::stat(s.at("outside/victim").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);

  // A symbolic link out of the cache: reads refused with E0321, writes with E0320, both unwrapped.
  ASSERT_FALSE(os::Remove(blob));
  s.link(s.at("outside/victim"), os::filepath::Rel(s.base, blob).value());
  const auto around = s.around();
  auto read = ReadCached(s.root, kCache, "Component", kRef, "1.0.0");
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), readscope::ErrReadLeadsOutOfWorkspace())) << read.error().Text();
  EXPECT_FALSE(read.error().Text().starts_with("oci:")) << read.error().Text();
  Error write = WriteCached(s.root, kCache, "Component", kRef, "1.0.0", cacheSlotsBytesOf("through the link\n"));
  ASSERT_TRUE(write);
  EXPECT_TRUE(Is(write, writescope::ErrWriteLeadsOutOfWorkspace())) << write.Text();
  EXPECT_FALSE(write.Text().starts_with("write the cache file")) << write.Text();
  EXPECT_EQ(s.around(), around);

  // A directory of the cache that leads out: nothing is created through it.
  s.dir("outside/elsewhere");
  ASSERT_FALSE(os::RemoveAll(s.at("root/.vorlane/cache/entities")));
  s.link(s.at("outside/elsewhere"), "root/.vorlane/cache/entities");
  const auto around2 = s.around();
  Error viaDir = WriteCached(s.root, kCache, "Feature", kRef, "1.0.0", cacheSlotsBytesOf("x"));
  EXPECT_TRUE(Is(viaDir, writescope::ErrWriteLeadsOutOfWorkspace())) << viaDir.Text();
  auto readViaDir = ReadCachedFile(s.root, kCache, "Feature", kRef, "1.0.0", "blob");
  ASSERT_FALSE(readViaDir);
  EXPECT_TRUE(Is(readViaDir.error(), readscope::ErrReadLeadsOutOfWorkspace())) << readViaDir.error().Text();
  EXPECT_EQ(s.around(), around2);
}

class OciSignatureHold : public ::testing::Test {
 protected:
  void SetUp() override {
    key_.emplace(crypto::GenerateECDSAP256Key().value());
    auto a = sigstore::testing::Authority::Make(os::Time{os::WallNow().Unix, 0, 0});
    ASSERT_TRUE(a) << a.error().Text();
    authority_.emplace(std::move(*a));
    auto leaf = authority_->IssueLeaf({.Email = "dev@example.com"});
    ASSERT_TRUE(leaf);
    leaf_.emplace(std::move(*leaf));
  }

  // Writes the bundle where the cache keeps it; its recorded digest.
  std::string cache(const std::string& bundle) {
    const std::string digest = digest::ContentDigest(bundle);
    const std::string path = SignatureBundlePath(s_.root, kCache, digest);
    EXPECT_FALSE(os::MkdirAll(os::filepath::Dir(path), 0755));
    EXPECT_FALSE(os::WriteFile(path, bundle, 0644));
    return digest;
  }
  std::string keyed(const std::string& digestText) {
    return sigstore::MarshalBundle(sigstore::testing::SignKeyed(digestText, *key_).value());
  }
  std::string statement(const std::string& digestText) {
    const std::string hex = digest::BareHex(digest::ContentDigest(digestText));
    return sigstore::MarshalBundle(
        authority_->SignStatement(sigstore::testing::InTotoStatement({{{"sha256", hex}}}), *leaf_, {}).value());
  }

  Scratch s_;
  std::optional<crypto::PrivateKey> key_;
  std::optional<sigstore::testing::Authority> authority_;
  std::optional<sigstore::testing::Leaf> leaf_;
  const std::string manifest_ = "sha256:" + std::string(64, 'a');
  const std::string other_ = "sha256:" + std::string(64, 'b');
};

TEST_F(OciSignatureHold, MissingUnreadableOrAlteredBundles) {
  EXPECT_EQ(HoldRecordedSignature(s_.root, kCache, "", "prod.lock", manifest_).Path, "");
  EXPECT_FALSE(HoldRecordedSignature(s_.root, kCache, "", "prod.lock", manifest_).Err);

  const std::string absent = "sha256:" + std::string(64, 'c');
  HeldSignature missing = HoldRecordedSignature(s_.root, kCache, absent, "prod.lock", manifest_);
  EXPECT_EQ(missing.Path, SignatureBundlePath(s_.root, kCache, absent));
  EXPECT_TRUE(holds(missing.Err, errSignatureBundleDigestMismatch));
  EXPECT_EQ(missing.Err.Text(), "cached signature bundle " + missing.Path +
                                    " is unreadable: cached signature bundle does not match its recorded digest");

  const std::string unreadable = "sha256:" + std::string(64, 'd');
  s_.dir(os::filepath::Rel(s_.base, SignatureBundlePath(s_.root, kCache, unreadable)).value());
  EXPECT_TRUE(holds(HoldRecordedSignature(s_.root, kCache, unreadable, "", manifest_).Err, errSignatureBundleDigestMismatch));

  const std::string bundle = keyed(manifest_);
  const std::string recorded = cache(bundle);
  const std::string path = SignatureBundlePath(s_.root, kCache, recorded);
  ASSERT_FALSE(HoldRecordedSignature(s_.root, kCache, recorded, "prod.lock", manifest_).Err);
  ASSERT_FALSE(os::WriteFile(path, bundle + " ", 0644));
  HeldSignature altered = HoldRecordedSignature(s_.root, kCache, recorded, "prod.lock", manifest_);
  EXPECT_TRUE(holds(altered.Err, errSignatureBundleDigestMismatch));
  EXPECT_EQ(altered.Err.Text(), "cached signature bundle " + path + " has digest " +
                                    digest::ContentDigest(bundle + " ") + ", recorded digest is " + recorded +
                                    ": cached signature bundle does not match its recorded digest");

  // A bundle behind a link out of the cache is not read at all.
  ASSERT_FALSE(os::Remove(path));
  s_.file("outside/bundle.json", keyed(manifest_));
  s_.link(s_.at("outside/bundle.json"), os::filepath::Rel(s_.base, path).value());
  HeldSignature linked = HoldRecordedSignature(s_.root, kCache, recorded, "prod.lock", manifest_);
  EXPECT_TRUE(Is(linked.Err, readscope::ErrReadLeadsOutOfWorkspace())) << linked.Err.Text();
}

TEST_F(OciSignatureHold, TheArtifactTheBundleWasMadeFor) {
  const struct {
    std::string name;
    std::string bundle;
    std::string manifest;
    bool held;
  } cases[] = {
      {"keyed, for the artifact", keyed(manifest_), manifest_, true},
      {"keyed, for another", keyed(other_), manifest_, false},
      {"statement naming the artifact", statement(manifest_), manifest_, true},
      {"statement naming another", statement(other_), manifest_, false},
      {"no manifest given: not compared", keyed(other_), "", true},
      {"a form that does not tell", R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json"})", manifest_, true},
      {"not JSON at all", "garbage", manifest_, true},
  };
  for (const auto& c : cases) {
    const std::string recorded = cache(c.bundle);
    HeldSignature got = HoldRecordedSignature(s_.root, kCache, recorded, "releases/prod.lock", c.manifest);
    EXPECT_EQ(got.Path, SignatureBundlePath(s_.root, kCache, recorded)) << c.name;
    if (c.held) {
      EXPECT_FALSE(got.Err) << c.name << ": " << got.Err.Text();
      continue;
    }
    ASSERT_TRUE(got.Err) << c.name;
    EXPECT_TRUE(holds(got.Err, errSignatureForAnotherArtifact)) << c.name;
    EXPECT_EQ(got.Err.Text(), "signing: the recorded signature was made for a different artifact (releases/prod.lock "
                              "records it, cached signature bundle " +
                                  got.Path + ", the artifact read has manifest " + manifest_ + ")")
        << c.name;
  }
  const std::string recorded = cache(keyed(other_));
  HeldSignature unrecorded = HoldRecordedSignature(s_.root, kCache, recorded, "", manifest_);
  EXPECT_EQ(unrecorded.Err.Text(), "signing: the recorded signature was made for a different artifact (cached signature "
                                   "bundle " +
                                       unrecorded.Path + ", the artifact read has manifest " + manifest_ + ")");
}

TEST_F(OciSignatureHold, PullRemedy) {
  const std::string recorded = cache(keyed(other_));
  Error another = HoldRecordedSignature(s_.root, kCache, recorded, "prod.lock", manifest_).Err;
  Error missing = HoldRecordedSignature(s_.root, kCache, "sha256:" + std::string(64, 'e'), "prod.lock", manifest_).Err;
  for (const Error& err : {another, missing}) {
    Error full = WithPullRemedy(err, "releases/prod.yaml", "releases/prod.lock");
    EXPECT_EQ(full.Text(), err.Text() +
                               ". remediation: run `vorlane pull --release releases/prod.yaml` to verify the artifact's "
                               "signature at its registry again, record it in releases/prod.lock and cache the bundle "
                               "it names");
    EXPECT_TRUE(Is(full, err));
    Error bare = WithPullRemedy(err, "", "");
    EXPECT_EQ(bare.Text(), err.Text() +
                               ". remediation: run `vorlane pull --release <release>` to verify the artifact's "
                               "signature at its registry again, record it and cache the bundle it names");
  }
  EXPECT_FALSE(WithPullRemedy(Error(), "r", "l"));
  Error other = New("something else");
  EXPECT_EQ(WithPullRemedy(other, "r", "l").Text(), "something else");
}

}  // namespace
}  // namespace vorlane::oci
