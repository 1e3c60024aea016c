// Bundles pushed to a real docker-registry on 127.0.0.1, pulled into the cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "pkg/docscache/docscache.h"
#include "pkg/docscache/support_test.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::docscache {
namespace {

using ::testing::StartsWith;
using namespace testing;

std::shared_ptr<http::Client> client() { return *egress::HTTPClient(workspaceconfig::Config{}); }

Verifier signing(std::vector<std::string> sigs, std::string* seen = nullptr) {
  return [sigs = std::move(sigs), seen](const os::Context&, std::string_view digest) -> Result<std::vector<Bytes>> {
    if (seen != nullptr) *seen = digest;
    std::vector<Bytes> out;
    for (const std::string& s : sigs) out.emplace_back(s.begin(), s.end());
    return out;
  };
}

const AdmissionCheck resolveAcceptAll = [](std::string_view, const std::vector<Bytes>&) { return Error(); };

// The kept signatures as the admission check sees them, sorted.
std::vector<std::string> keptSignatures(const std::string& root, const std::string& ref, const std::string& version) {
  std::vector<std::string> out;
  Error err = Admitted(root, ref, version, [&](std::string_view, const std::vector<Bytes>& sigs) {
    for (const Bytes& b : sigs) out.push_back(text(b));
    return Error();
  });
  EXPECT_FALSE(err) << err.Text();
  std::sort(out.begin(), out.end());
  return out;
}

class DocscacheResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
    registry = std::make_unique<registrytest::LocalRegistry>();
    ASSERT_FALSE(registry->StartError()) << registry->StartError().Text();
    ref = "oci://" + registry->Host() + "/vorlane/docs";
    auto r = oci::NewRemoteRepository(registry->Host() + "/vorlane/docs", client());
    ASSERT_TRUE(r) << r.error().Text();
    repo = *r;
  }
  std::string push(const std::string& tag, const Bytes& blob, std::string_view mediaType = kDocsMediaType) {
    auto d = oci::Push(os::Context(), *repo, tag, mediaType, std::nullopt, blob);
    EXPECT_TRUE(d) << d.error().Text();
    return d ? *d : "";
  }
  // Nothing but slots in the reference directory.
  void expectOnlySlots(const std::vector<std::string>& versions) {
    std::vector<std::string> want;
    for (const std::string& v : versions) want.push_back(pathsegment::Encode(v));
    std::vector<std::string> names;
    if (auto entries = os::ReadDir(s.refDir(ref))) {
      for (const os::DirEntry& e : *entries) names.push_back(e.Name);
    }
    EXPECT_EQ(names, want);
  }

  std::unique_ptr<registrytest::LocalRegistry> registry;
  oci::RemoteRepository repo;
  std::string ref;
  Scratch s;
};

TEST_F(DocscacheResolve, CachesSignaturesAndKeepsThemForTheSameManifest) {
  const Bytes first = archiveOf(R"([{"name":"errors/E0123.md","data":"# E0123"}])");
  const std::string digest = push("1.0.0", first);
  std::string seen;
  auto slot = ResolveAndCache(os::Context(), *repo, ref, "1.0.0", signing({"sig-a", "sig-b", "sig-a"}, &seen), s.root);
  ASSERT_TRUE(slot) << slot.error().Text();
  EXPECT_EQ(*slot, s.slot(ref, "1.0.0"));
  EXPECT_EQ(seen, digest);
  // One file per distinct bundle, named by its digest.
  std::vector<std::string> files{"blob", "manifest", "signatures/",
                                 "signatures/" + pathsegment::Encode(digest::ContentDigest("sig-a")),
                                 "signatures/" + pathsegment::Encode(digest::ContentDigest("sig-b"))};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(s.tree(*slot), files);
  EXPECT_EQ(os::Stat(*slot + "/blob")->Perm & 0777, 0644u);
  EXPECT_EQ(os::Stat(*slot + "/signatures")->Perm & 0777, 0755u);
  expectOnlySlots({"1.0.0"});
  auto page = ReadPage(s.root, ref, "1.0.0", "errors/E0123.md",
                       [&](std::string_view d, const std::vector<Bytes>&) { return d == digest ? Error() : New("other"); });
  ASSERT_TRUE(page) << page.error().Text();
  EXPECT_EQ(text(page->Content), "# E0123");

  // Again with the same manifest: the signatures kept before stay beside the new one.
  ASSERT_TRUE(ResolveAndCache(os::Context(), *repo, ref, "1.0.0", signing({"sig-c"}), s.root));
  EXPECT_EQ(keptSignatures(s.root, ref, "1.0.0"), (std::vector<std::string>{"sig-a", "sig-b", "sig-c"}));
  // Without a verifier the kept ones still stay.
  ASSERT_TRUE(ResolveAndCache(os::Context(), *repo, ref, "1.0.0", nullptr, s.root));
  EXPECT_EQ(keptSignatures(s.root, ref, "1.0.0"), (std::vector<std::string>{"sig-a", "sig-b", "sig-c"}));
  expectOnlySlots({"1.0.0"});

  // The tag moved to another bundle: the old signatures vouch for nothing here.
  const Bytes second = archiveOf(R"([{"name":"errors/E0123.md","data":"# E0123, revised"}])");
  push("1.0.0", second);
  ASSERT_TRUE(ResolveAndCache(os::Context(), *repo, ref, "1.0.0", signing({"sig-d"}), s.root));
  EXPECT_EQ(keptSignatures(s.root, ref, "1.0.0"), std::vector<std::string>{"sig-d"});
  EXPECT_EQ(text(ReadPage(s.root, ref, "1.0.0", "errors/E0123.md", resolveAcceptAll)->Content), "# E0123, revised");
  // Without a verifier and a changed manifest, nothing is kept.
  push("1.0.0", first);
  ASSERT_TRUE(ResolveAndCache(os::Context(), *repo, ref, "1.0.0", nullptr, s.root));
  EXPECT_FALSE(os::Lstat(s.slot(ref, "1.0.0") + "/signatures"));
  expectOnlySlots({"1.0.0"});
  EXPECT_EQ(*CachedVersions(s.root, ref), std::vector<std::string>{"1.0.0"});
}

TEST_F(DocscacheResolve, RefusalsLeaveNothingCached) {
  const Bytes bundle = archiveOf(R"([{"name":"a.md","data":"a"}])");
  push("yaml", Bytes{'k', 'i', 'n', 'd', ':', ' ', 'x'}, "application/vnd.vorlane.component.v1beta1+yaml");
  push("1.0.0", bundle);
  const struct {
    std::string name, version;
    Verifier verifier;
    std::string message;  // its start
    Error condition;
  } cases[] = {
      {"one-document form", "yaml", nullptr,
       Sprintf("docscache: %s@yaml has media type \"application/vnd.vorlane.component.v1beta1+yaml\", want %q: "
               "docscache: artifact is not a documentation bundle",
               ref, kDocsMediaType),
       ErrNotDocsBundle()},
      {"no such tag", "9.9.9", nullptr, Sprintf("docscache: pull %s@9.9.9: ", ref), ErrFetchNotFound()},
      {"verifier refuses", "1.0.0",
       [](const os::Context&, std::string_view) -> Result<std::vector<Bytes>> { return std::unexpected(New("no signature")); },
       Sprintf("docscache: verify %s@1.0.0: no signature", ref), nullptr},
  };
  for (const auto& c : cases) {
    auto got = ResolveAndCache(os::Context(), *repo, ref, c.version, c.verifier, s.root);
    ASSERT_FALSE(got) << c.name;
    EXPECT_THAT(got.error().Text(), StartsWith(c.message)) << c.name;
    if (c.condition) {
      EXPECT_TRUE(Is(got.error(), c.condition)) << c.name;
    }
  }
  EXPECT_FALSE(os::Lstat(DocsBundlesRoot(s.root)));

  // A bundle past the cap.
  Limits small;
  small.BundleBytes = 10;
  auto over = ResolveAndCache(os::Context(), *repo, ref, "1.0.0", nullptr, s.root, small);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(), Sprintf("docscache: pull %s@1.0.0: the bundle of %d bytes is larger than the 10-byte cap",
                                         ref, bundle.size()));

  // A reference directory that a link carries out of the cache root.
  EXPECT_FALSE(os::Mkdir(s.root + "/elsewhere", 0755));
  Scratch other;
  EXPECT_FALSE(os::MkdirAll(DocsBundlesRoot(other.root), 0755));
  EXPECT_FALSE(os::Symlink(s.root + "/elsewhere", other.refDir(ref)));
  auto out = ResolveAndCache(os::Context(), *repo, ref, "1.0.0", nullptr, other.root);
  ASSERT_FALSE(out);
  EXPECT_TRUE(Is(out.error(), writescope::ErrWriteLeadsOutOfWorkspace())) << out.error().Text();
  EXPECT_TRUE(s.tree(s.root + "/elsewhere").empty());
}

TEST_F(DocscacheResolve, ReplacesASlotSetAsideAndMovesBackAnotherWritersSlot) {
  const Bytes bundle = archiveOf(R"([{"name":"a.md","data":"a"}])");
  push("1.0.0", bundle);
  ASSERT_TRUE(ResolveAndCache(os::Context(), *repo, ref, "1.0.0", nullptr, s.root));
  // A stale slot of the same version, left incomplete by a writer that died: replaced.
  EXPECT_FALSE(os::Remove(s.slot(ref, "1.0.0") + "/blob"));
  ASSERT_TRUE(ResolveAndCache(os::Context(), *repo, ref, "1.0.0", nullptr, s.root));
  auto opened = Open(s.root, ref, "1.0.0", resolveAcceptAll);
  ASSERT_TRUE(opened) << opened.error().Text();
  EXPECT_EQ(opened->Blob(), bundle);
  expectOnlySlots({"1.0.0"});
}

class DocscacheConcurrency : public DocscacheResolve {};

TEST_F(DocscacheConcurrency, WritersLeaveOneCompleteSlot) {
  const Bytes bundle = archiveOf(R"([{"name":"a.md","data":"a"},{"name":"b.md","data":"b"}])");
  push("1.0.0", bundle);
  constexpr int kWriters = 8;
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> placed{0};
    std::vector<std::string> failures(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([&, i] {
        auto r = oci::NewRemoteRepository(registry->Host() + "/vorlane/docs", client());
        if (!r) {
          failures[i] = r.error().Text();
          return;
        }
        auto got = ResolveAndCache(os::Context(), **r, ref, "1.0.0", signing({"sig-" + std::to_string(i)}), s.root);
        if (got) {
          ++placed;
        } else {
          failures[i] = got.error().Text();
        }
      });
    }
    for (auto& t : threads) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "") << "round " << round;
    EXPECT_EQ(placed.load(), kWriters);
    expectOnlySlots({"1.0.0"});
    auto opened = Open(s.root, ref, "1.0.0", [](std::string_view, const std::vector<Bytes>& sigs) {
      return sigs.empty() ? New("no signatures kept") : Error();
    });
    ASSERT_TRUE(opened) << opened.error().Text();
    EXPECT_EQ(text(opened->Page("b.md")->Content), "b");
  }
}

}  // namespace
}  // namespace vorlane::docscache
