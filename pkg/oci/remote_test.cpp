#include "pkg/oci/remote.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "internal/retry/retry.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "platform/base/base64.h"
#include "platform/http/httptest/httptest.h"
#include "platform/ocidist/errors.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/os/env.h"
#include "platform/os/fs.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::oci {
namespace {

std::span<const uint8_t> remoteBytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
const std::string kMediaType = "application/vnd.vorlane.component.v1beta1+yaml";

bool remoteHolds(const Error& err, const errors::Slot& slot) { return Is(err, Error(slot.Get())); }

// A target that offers resolve and fetch alone, serving one manifest as written (even when it does
// not match its descriptor) and the blobs of a store.
class plainTarget final : public ocidist::ReadOnlyTarget {
 public:
  std::string manifest;
  ocidist::Descriptor desc;  // what resolve answers
  Error resolveErr;
  ocidist::MemoryStore blobs;

  void set(std::string m) {
    manifest = std::move(m);
    desc = ocidist::DescriptorOf(ocidist::kMediaTypeImageManifest, remoteBytesOf(manifest));
  }
  Result<ocidist::Descriptor> Resolve(const os::Context&, std::string_view reference) override {
    if (resolveErr) return std::unexpected(resolveErr);
    if (reference != "v1") return std::unexpected(Errorf("%s: %w", reference, ocidist::ErrNotFound()));
    return desc;
  }
  Result<ocidist::Stream> Fetch(const os::Context& ctx, const ocidist::Descriptor& d) override {
    if (d.Digest == desc.Digest) return ocidist::BytesStream(Bytes(manifest.begin(), manifest.end()));
    return blobs.Fetch(ctx, d);
  }
};

std::string manifestWith(const std::string& artifactType, const std::string& configType,
                         const std::vector<std::pair<std::string, std::string>>& layers) {
  std::string out = R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json")";
  if (!artifactType.empty()) out += R"(,"artifactType":")" + artifactType + "\"";
  out += R"(,"config":{"mediaType":")" + configType + R"(","digest":")" + std::string(ocidist::kEmptyJSONDigest) + R"(","size":2},"layers":[)";
  for (size_t i = 0; i < layers.size(); ++i) {
    auto d = ocidist::DescriptorOf(layers[i].first, remoteBytesOf(layers[i].second));
    if (i > 0) out += ",";
    out += R"({"mediaType":")" + d.MediaType + R"(","digest":")" + d.Digest + R"(","size":)" + std::to_string(d.Size) + "}";
  }
  return out + "]}";
}

void addBlob(plainTarget& t, const std::string& type, const std::string& data) {
  ASSERT_TRUE(ocidist::PushBytes(os::Context(), t.blobs, type, remoteBytesOf(data)));
}

TEST(OciPull, LayerSelection) {
  plainTarget t;
  addBlob(t, "text/a", "aaa");
  addBlob(t, "text/b", "bbb");
  t.set(manifestWith("", std::string(ocidist::kMediaTypeEmptyJSON), {{"text/a", "aaa"}, {"text/b", "bbb"}}));
  const os::Context ctx;

  auto first = Pull(ctx, t, "v1", {});
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(std::string(first->Bytes.begin(), first->Bytes.end()), "aaa");
  EXPECT_EQ(first->MediaType, "text/a");
  EXPECT_EQ(first->Digest, t.desc.Digest);
  EXPECT_EQ(first->ManifestBytes, t.manifest);

  auto second = Pull(ctx, t, "v1", {"", "text/b"});
  ASSERT_TRUE(second);
  EXPECT_EQ(std::string(second->Bytes.begin(), second->Bytes.end()), "bbb");

  // Only the first non-empty entry is wanted.
  auto none = Pull(ctx, t, "v1", {"text/c", "text/a"});
  ASSERT_FALSE(none);
  EXPECT_TRUE(remoteHolds(none.error(), errNoContentLayer)) << none.error().Text();
  EXPECT_TRUE(none.error().Text().starts_with("oci: parse manifest \"v1\": ")) << none.error().Text();

  t.set(manifestWith("application/x.art", std::string(ocidist::kMediaTypeEmptyJSON), {{"text/a", "aaa"}, {"text/a", "aaa"}}));
  auto two = Pull(ctx, t, "v1", {"text/a"});
  ASSERT_FALSE(two);
  EXPECT_TRUE(remoteHolds(two.error(), errAmbiguousContentLayer));
  EXPECT_NE(two.error().Text().find("has 2 layers"), std::string::npos) << two.error().Text();
  auto art = Pull(ctx, t, "v1", {});
  ASSERT_TRUE(art);
  EXPECT_EQ(art->MediaType, "application/x.art");

  t.set(manifestWith("", std::string(ocidist::kMediaTypeEmptyJSON), {}));
  auto empty = Pull(ctx, t, "v1", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "oci: parse manifest \"v1\": oci: manifest carries no layers");
}

TEST(OciPull, ManifestFaults) {
  plainTarget t;
  addBlob(t, "text/a", "aaa");
  const os::Context ctx;

  t.set(manifestWith("", "application/vnd.vorlane.component.v1alpha1+yaml", {{"text/a", "aaa"}}));
  auto retired = Pull(ctx, t, "v1", {});
  ASSERT_FALSE(retired);
  EXPECT_TRUE(remoteHolds(retired.error(), errRetiredMediaType)) << retired.error().Text();

  t.set("not json");
  auto notJSON = Pull(ctx, t, "v1", {});
  ASSERT_FALSE(notJSON);
  EXPECT_FALSE(remoteHolds(notJSON.error(), errRetiredMediaType));
  EXPECT_TRUE(notJSON.error().Text().starts_with("oci: parse manifest \"v1\": ")) << notJSON.error().Text();

  // One byte more than the descriptor says, and one byte fewer.
  std::string good = manifestWith("", std::string(ocidist::kMediaTypeEmptyJSON), {{"text/a", "aaa"}});
  t.set(good);
  t.manifest = good + " ";
  auto longer = Pull(ctx, t, "v1", {});
  ASSERT_FALSE(longer);
  EXPECT_TRUE(remoteHolds(longer.error(), errFetchIntegrity)) << longer.error().Text();
  t.manifest = good.substr(0, good.size() - 1);
  auto shorter = Pull(ctx, t, "v1", {});
  ASSERT_FALSE(shorter);
  EXPECT_FALSE(remoteHolds(shorter.error(), errFetchIntegrity));
  EXPECT_TRUE(shorter.error().Text().starts_with("read manifest \"v1\": ")) << shorter.error().Text();

  // A layer that does not match its descriptor.
  plainTarget bad;
  std::string m = manifestWith("", std::string(ocidist::kMediaTypeEmptyJSON), {{"text/a", "aaa"}});
  bad.set(m);
  auto missingLayer = Pull(ctx, bad, "v1", {});
  ASSERT_FALSE(missingLayer);
  EXPECT_TRUE(remoteHolds(missingLayer.error(), errFetchNotFound)) << missingLayer.error().Text();
}

TEST(OciPull, MissingAndUnauthorized) {
  plainTarget t;
  t.set(manifestWith("", std::string(ocidist::kMediaTypeEmptyJSON), {{"text/a", "aaa"}}));
  const os::Context ctx;
  auto missing = Pull(ctx, t, "v2", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(remoteHolds(missing.error(), errFetchNotFound));
  auto r = Resolve(ctx, t, "v2");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Found);
  EXPECT_EQ(r->Digest, "");

  for (int status : {401, 403}) {
    t.resolveErr = Error::Make<ocidist::ErrorResponse>("HEAD", http::URL{}, status);
    auto pulled = Pull(ctx, t, "v1", {});
    ASSERT_FALSE(pulled);
    EXPECT_TRUE(remoteHolds(pulled.error(), errFetchUnauthorized)) << status;
    auto resolved = Resolve(ctx, t, "v1");
    ASSERT_FALSE(resolved);
    EXPECT_TRUE(remoteHolds(resolved.error(), errFetchUnauthorized)) << status;
  }
  EXPECT_TRUE(isNotFoundResponse(Error::Make<ocidist::ErrorResponse>("GET", http::URL{}, 404)));
  EXPECT_TRUE(isNotFoundResponse(Errorf("x: %w", ocidist::ErrNotFound())));
  EXPECT_FALSE(isNotFoundResponse(Error::Make<ocidist::ErrorResponse>("GET", http::URL{}, 400)));
  EXPECT_TRUE(isUnauthorized(Error::Make<ocidist::ErrorResponse>("GET", http::URL{}, 403)));
}

TEST(OciPush, DeterministicAndEqualToManifestDigest) {
  const os::Context ctx;
  ocidist::MemoryStore store;
  AnnotationMap annotations = std::map<std::string, std::string>{{"dev.vorlane.kind", "Component"},
                                                                 {"org.opencontainers.image.created", "2024-05-01T00:00:00Z"}};
  auto expected = ManifestDigest(ctx, kMediaType, remoteBytesOf("kind: Component\n"), annotations);
  ASSERT_TRUE(expected) << expected.error().Text();
  auto first = Push(ctx, store, "1.0.0", kMediaType, annotations, remoteBytesOf("kind: Component\n"));
  ASSERT_TRUE(first) << first.error().Text();
  auto second = Push(ctx, store, "1.0.1", kMediaType, annotations, remoteBytesOf("kind: Component\n"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *expected);
  EXPECT_EQ(*second, *expected);

  auto pulled = Pull(ctx, store, "1.0.0", {kMediaType});
  ASSERT_TRUE(pulled);
  auto m = ocidist::ParseManifest(pulled->ManifestBytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Annotations.at("org.opencontainers.image.created"), "1970-01-01T00:00:00Z");
  EXPECT_EQ(m->Layers[0].Annotations.at("org.opencontainers.image.title"), "entity.yaml");
  EXPECT_EQ(m->ArtifactType, kMediaType);
  EXPECT_EQ(m->Config.Digest, ocidist::kEmptyJSONDigest);
  EXPECT_EQ(pulled->MediaType, kMediaType);
}

// A target whose every push answers with one status, counting the attempts.
class failingTarget final : public ocidist::Target {
 public:
  explicit failingTarget(int status) : status(status) {}
  int status;
  std::atomic<int> pushes{0};
  Result<ocidist::Descriptor> Resolve(const os::Context&, std::string_view) override { return std::unexpected(ocidist::ErrNotFound()); }
  Result<ocidist::Stream> Fetch(const os::Context&, const ocidist::Descriptor&) override { return std::unexpected(ocidist::ErrNotFound()); }
  Error Push(const os::Context&, const ocidist::Descriptor&, std::span<const uint8_t>) override {
    ++pushes;
    return Error::Make<ocidist::ErrorResponse>("PUT", http::URL{}, status);
  }
  Result<bool> Exists(const os::Context&, const ocidist::Descriptor&) override { return false; }
  Error Tag(const os::Context&, const ocidist::Descriptor&, std::string_view) override { return Error(); }
};

TEST(OciPush, RetriesOnlyTransientAnswers) {
  const os::Context ctx = WithWriteRetryPause(os::Context(), std::chrono::milliseconds(1));
  const struct {
    int status;
    int attempts;
  } cases[] = {{500, 3}, {502, 3}, {408, 3}, {400, 1}, {404, 1}, {401, 1}};
  for (const auto& c : cases) {
    failingTarget t(c.status);
    auto got = Push(ctx, t, "1.0.0", kMediaType, std::nullopt, remoteBytesOf("x"));
    ASSERT_FALSE(got);
    EXPECT_EQ(t.pushes.load(), c.attempts) << c.status;
    EXPECT_TRUE(got.error().Text().starts_with("oci: push content: ")) << got.error().Text();
  }
}

// The pause is the one the writer's context carries, and without one the usual half second.
TEST(OciPush, RetryPauseFromTheContext) {
  const struct {
    std::string name;
    os::Context ctx;
    os::Duration pauses;  // both pauses: the first and its double
  } cases[] = {
      {"carried", WithWriteRetryPause(os::Background(), std::chrono::milliseconds(150)), std::chrono::milliseconds(450)},
      {"usual", os::Background(), 3 * retry::BaseDelay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failingTarget t(502);
    const os::MonoTime start = os::MonoNow();
    ASSERT_FALSE(Push(c.ctx, t, "1.0.0", kMediaType, std::nullopt, remoteBytesOf("x")));
    const os::Duration took = os::MonoNow() - start;
    EXPECT_EQ(t.pushes.load(), 3);
    EXPECT_GE(took, c.pauses);
    EXPECT_LT(took, c.pauses + std::chrono::seconds(2));  // slack for a loaded machine
  }
}

class notALister final : public ocidist::ReadOnlyTarget {
 public:
  Result<ocidist::Descriptor> Resolve(const os::Context&, std::string_view) override { return std::unexpected(ocidist::ErrNotFound()); }
  Result<ocidist::Stream> Fetch(const os::Context&, const ocidist::Descriptor&) override { return std::unexpected(ocidist::ErrNotFound()); }
};

TEST(OciTags, Listing) {
  ocidist::MemoryStore store;
  auto none = ListTags(os::Context(), store);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  notALister n;
  auto refused = ListTags(os::Context(), n);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "oci: target does not support tag listing: *vorlane::oci::(anonymous namespace)::notALister");
}

TEST(OciTags, VersionChoice) {
  const std::vector<std::string> tags{"1.0.0-rc.1", "1.0.0+b", "1.0.0+a", "v1.0.0"};
  EXPECT_EQ(SortedSemverTags(tags), (std::vector<std::string>{"1.0.0-rc.1", "1.0.0+a", "1.0.0+b"}));
  EXPECT_EQ(SelectLatestVersion(tags, false), "1.0.0+b");
  EXPECT_EQ(SelectLatestVersion({"1.0.0-rc.1", "0.9.0"}, false), "0.9.0");
  EXPECT_EQ(SelectLatestVersion({"1.0.0-rc.1", "0.9.0"}, true), "1.0.0-rc.1");
  EXPECT_EQ(SelectLatestVersion({"latest", "v2"}, true), "");
  EXPECT_FALSE(HasAnySemverTag({"v1.0.0"}));
  EXPECT_TRUE(HasAnySemverTag({"x", "0.0.1"}));
  const std::vector<std::string> many{"1.0.0", "1.2.0", "1.9.9-rc.1", "2.0.0", "1.5.0", "1.5.0+build"};
  EXPECT_EQ(SelectHighestBelow(many, "2.0.0"), "1.5.0");
  EXPECT_EQ(SelectHighestBelow(many, "1.0.0"), "");
  EXPECT_EQ(SelectHighestBelow(many, "v2.0.0"), "");
  EXPECT_EQ(SelectHighestBelow(many, "2.0"), "");
}

TEST(OciVerify, DigestsAreExactText) {
  std::string m = manifestWith("", std::string(ocidist::kMediaTypeEmptyJSON), {{"text/a", "aaa"}});
  EXPECT_FALSE(VerifyContentAgainstManifest(m, remoteBytesOf("aaa"), {}));
  Error wrong = VerifyContentAgainstManifest(m, remoteBytesOf("aab"), {});
  EXPECT_TRUE(remoteHolds(wrong, errFetchIntegrity));
  EXPECT_TRUE(remoteHolds(VerifyContentAgainstManifest("{", remoteBytesOf("aaa"), {}), errFetchIntegrity));
  EXPECT_FALSE(VerifyConfigAgainstManifest(m, remoteBytesOf("{}")));
  EXPECT_TRUE(remoteHolds(VerifyConfigAgainstManifest(m, remoteBytesOf("[]")), errFetchIntegrity));
  std::string pinned = ocidist::DigestOf(m);
  EXPECT_FALSE(VerifyManifestDigest(m, pinned));
  std::string upper = "sha256:";
  for (char c : pinned.substr(7)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(remoteHolds(VerifyManifestDigest(m, upper), errCachedManifestIntegrity));
}

// ---- Against the real registry, through the egress client and the sign-in layer.

class dockerConfig {
 public:
  explicit dockerConfig(const std::string& text) {
    dir = *os::MkdirTemp(os::TempDir(), "dockercfg-");
    old = os::LookupEnv("DOCKER_CONFIG");
    (void)os::Setenv("DOCKER_CONFIG", dir);
    if (!text.empty()) (void)os::WriteFile(dir + "/config.json", text, 0600);
  }
  ~dockerConfig() {
    if (old) {
      (void)os::Setenv("DOCKER_CONFIG", *old);
    } else {
      (void)os::Unsetenv("DOCKER_CONFIG");
    }
    (void)os::RemoveAll(dir);
  }
  void write(const std::string& text) { (void)os::WriteFile(dir + "/config.json", text, 0600); }
  std::string dir;
  std::optional<std::string> old;
};

std::string authEntry(const std::string& host, const std::string& user, const std::string& password) {
  return R"({"auths":{")" + host + R"(":{"auth":")" + base64::StdEncoding.EncodeToString(user + ":" + password) + R"("}}})";
}

std::shared_ptr<http::Client> egressClient() { return *egress::HTTPClient(workspaceconfig::Config{}); }

TEST(OciRegistry, RoundTripAnonymousNeverReadsTheStore) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  // An entry that cannot be decoded: reading it would fail.
  dockerConfig cfg(R"({"auths":{")" + registry.Host() + R"(":{"auth":"%%%"}}})");
  const os::Context ctx;
  auto repo = NewRemoteRepository(registry.Host() + "/entities/web", egressClient());
  ASSERT_TRUE(repo) << repo.error().Text();
  EXPECT_TRUE((*repo)->PlainHTTP);
  auto digest = Push(ctx, **repo, "1.0.0", kMediaType, std::nullopt, remoteBytesOf("kind: Component\n"));
  ASSERT_TRUE(digest) << digest.error().Text();
  // The same content again: blobs present, same manifest.
  auto again = Push(ctx, **repo, "1.0.0", kMediaType, std::nullopt, remoteBytesOf("kind: Component\n"));
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(*again, *digest);
  EXPECT_EQ(*ManifestDigest(ctx, kMediaType, remoteBytesOf("kind: Component\n"), std::nullopt), *digest);

  auto pulled = Pull(ctx, **repo, "1.0.0", {kMediaType});
  ASSERT_TRUE(pulled) << pulled.error().Text();
  EXPECT_EQ(std::string(pulled->Bytes.begin(), pulled->Bytes.end()), "kind: Component\n");
  EXPECT_EQ(pulled->Digest, *digest);
  auto resolved = Resolve(ctx, **repo, "1.0.0");
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->Found);
  EXPECT_EQ(resolved->Digest, *digest);
  EXPECT_FALSE(Resolve(ctx, **repo, "9.9.9")->Found);
  auto missing = Pull(ctx, **repo, "9.9.9", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(remoteHolds(missing.error(), errFetchNotFound)) << missing.error().Text();
  auto annotations = FetchManifestAnnotations(ctx, **repo, "1.0.0");
  ASSERT_TRUE(annotations);
  EXPECT_EQ(annotations->Digest, *digest);
  EXPECT_EQ(annotations->Annotations->at("org.opencontainers.image.created"), "1970-01-01T00:00:00Z");

  EXPECT_EQ(*ListTags(ctx, **repo), std::vector<std::string>{"1.0.0"});
  auto none = NewRemoteRepository(registry.Host() + "/entities/none", egressClient());
  auto noRepo = ListTags(ctx, **none);
  ASSERT_FALSE(noRepo);
  EXPECT_TRUE(remoteHolds(noRepo.error(), errFetchNotFound)) << noRepo.error().Text();
}

TEST(OciRegistry, ConstructionRefusals) {
  EXPECT_EQ(NewRemoteRepository("127.0.0.1:1/x", nullptr).error().Text(),
            "oci: nil egress client; obtain the HTTP client from pkg/egress before constructing a remote target");
  auto bad = NewRemoteRepository("127.0.0.1:1/X", egressClient());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("oci: parse reference \"127.0.0.1:1/X\": ")) << bad.error().Text();
  EXPECT_TRUE(NewRemoteRegistry("a b", egressClient()).error().Text().starts_with("oci: parse registry \"a b\": "));
  dockerConfig cfg("{not json");
  auto unreadable = NewRemoteRepository("127.0.0.1:1/x", egressClient());
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().Text().starts_with("credential store: ")) << unreadable.error().Text();
  EXPECT_EQ(unreadable.error().Text().find("not json"), std::string::npos);
}

TEST(OciSignIn, BasicRegistryAndVerifyCredential) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry(registrytest::Options{{{"bob", "right"}}});
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  dockerConfig cfg(authEntry(registry.Host(), "bob", "right"));
  const os::Context ctx;
  auto repo = NewRemoteRepository(registry.Host() + "/signed/in", egressClient());
  ASSERT_TRUE(repo);
  auto digest = Push(ctx, **repo, "0.1.0", kMediaType, std::nullopt, remoteBytesOf("x: 1\n"));
  ASSERT_TRUE(digest) << digest.error().Text();
  ASSERT_TRUE(Pull(ctx, **repo, "0.1.0", {}));

  EXPECT_FALSE(VerifyCredential(ctx, registry.Host(), egressClient(), ocidist::Credential{"bob", "right", "", ""}));
  Error wrong = VerifyCredential(ctx, registry.Host(), egressClient(), ocidist::Credential{"bob", "wrong", "", ""});
  ASSERT_TRUE(wrong);
  EXPECT_TRUE(remoteHolds(wrong, errFetchUnauthorized)) << wrong.Text();

  // A wrong stored credential surfaces as unauthorized on a fresh handle of a fresh host spelling.
  const std::string other = "localhost:" + std::to_string(registry.Port());
  cfg.write(authEntry(other, "bob", "nope"));
  auto refused = NewRemoteRepository(other + "/signed/in", egressClient());
  ASSERT_TRUE(refused);
  auto denied = Pull(ctx, **refused, "0.1.0", {});
  ASSERT_FALSE(denied);
  EXPECT_TRUE(remoteHolds(denied.error(), errFetchUnauthorized)) << denied.error().Text();

  const std::string unreachable = "127.0.0.1:" + std::to_string(registrytest::FreePort());
  Error down = VerifyCredential(ctx, unreachable, egressClient(), ocidist::Credential{"bob", "right", "", ""});
  ASSERT_TRUE(down);
  EXPECT_FALSE(remoteHolds(down, errFetchUnauthorized)) << down.Text();

  cfg.write("{malformed");
  Error unreadable = VerifyCredential(ctx, registry.Host(), egressClient(), ocidist::Credential{"bob", "right", "", ""});
  ASSERT_TRUE(unreadable);
  EXPECT_TRUE(unreadable.Text().starts_with("credential store: ")) << unreadable.Text();
}

// A registry front that asks for bearer tokens from a token server, both on loopback.
struct bearerFront {
  std::atomic<int> exchanges{0};
  std::atomic<int> stallFirst{0};
  std::mutex mu;
  std::vector<std::string> basics;  // guarded by mu
  std::unique_ptr<httptest::LoopbackServer> tokens;
  std::unique_ptr<httptest::LoopbackServer> front;

  bearerFront() {
    tokens = std::make_unique<httptest::LoopbackServer>([this](http::ResponseWriter& w, const http::ServerRequest& r) {
      int n = ++exchanges;
      {
        std::lock_guard lock(mu);
        basics.push_back(r.Headers.Get("Authorization"));
      }
      w.Write(R"({"token":"tok-)" + std::to_string(n) + R"("})");
    });
    front = std::make_unique<httptest::LoopbackServer>([this](http::ResponseWriter& w, const http::ServerRequest& r) {
      if (stallFirst.exchange(0) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!r.Headers.Get("Authorization").starts_with("Bearer tok-")) {
        w.Headers().Set("WWW-Authenticate", "Bearer realm=\"" + tokens->URL() + "/token\",service=\"front\"");
        w.WriteHeader(401);
        return;
      }
      w.Headers().Set("Docker-Content-Digest", ocidist::DigestOf(std::string_view("{}")));
      w.Headers().Set("Content-Type", std::string(ocidist::kMediaTypeImageManifest));
      w.Write("{}");
    });
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(front->Port()); }
};

TEST(OciSignIn, ConcurrentPullsOfANewHostShareOneExchange) {
  bearerFront fx;
  dockerConfig cfg(authEntry(fx.host(), "carol", "pw1"));
  auto repo = NewRemoteRepository(fx.host() + "/x", egressClient());
  ASSERT_TRUE(repo);
  std::vector<std::thread> workers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    workers.emplace_back([&] {
      auto r = Resolve(os::Context(), **repo, "1.0.0");
      if (r && r->Found) ++ok;
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(ok.load(), 8);
  EXPECT_EQ(fx.exchanges.load(), 1);

  // Later handles reuse the token; a changed credential starts afresh and sends the new one.
  auto second = NewRemoteRepository(fx.host() + "/x", egressClient());
  ASSERT_TRUE(Resolve(os::Context(), **second, "1.0.0")->Found);
  EXPECT_EQ(fx.exchanges.load(), 1);
  cfg.write(authEntry(fx.host(), "carol", "pw2"));
  auto third = NewRemoteRepository(fx.host() + "/x", egressClient());
  ASSERT_TRUE(Resolve(os::Context(), **third, "1.0.0")->Found);
  EXPECT_EQ(fx.exchanges.load(), 2);
  std::lock_guard lock(fx.mu);
  EXPECT_EQ(fx.basics.back(), "Basic " + base64::StdEncoding.EncodeToString("carol:pw2"));
}

TEST(OciSignIn, WaiterBehindTheFirstContactCanBeCancelled) {
  bearerFront fx;
  fx.stallFirst = 1;
  dockerConfig cfg("");
  auto repo = NewRemoteRepository(fx.host() + "/x", egressClient());
  ASSERT_TRUE(repo);
  std::thread first([&] { (void)Resolve(os::Context(), **repo, "1.0.0"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  auto [ctx, cancel] = os::WithCancel(os::Context());
  cancel();
  auto waited = Resolve(ctx, **repo, "1.0.0");
  first.join();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(Is(waited.error(), os::Canceled())) << waited.error().Text();
}

TEST(OciSignIn, FailedFirstContactLetsTheOthersGo) {
  const std::string host = "127.0.0.1:" + std::to_string(registrytest::FreePort());
  dockerConfig cfg("");
  auto repo = NewRemoteRepository(host + "/x", egressClient());
  ASSERT_TRUE(repo);
  std::vector<std::thread> workers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      if (!Resolve(os::Context(), **repo, "1.0.0")) ++failed;
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(failed.load(), 4);
}

}  // namespace
}  // namespace vorlane::oci

namespace vorlane::oci {
namespace {

TEST(OciFaults, ThroughTheProxy) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  registrytest::FaultProxy proxy(registry.Host());
  ASSERT_FALSE(proxy.StartError());
  dockerConfig cfg("");
  const os::Context ctx = WithWriteRetryPause(os::Context(), std::chrono::milliseconds(1));
  auto repo = NewRemoteRepository(proxy.Host() + "/faults/web", egressClient());
  ASSERT_TRUE(repo);

  // The manifest PUT fails twice with a transient status, then goes through.
  proxy.Add({"PUT", "/manifests/", registrytest::Fault::kStatus, 502, 2});
  auto digest = Push(ctx, **repo, "1.0.0", kMediaType, std::nullopt, remoteBytesOf("a: 1\n"));
  ASSERT_TRUE(digest) << digest.error().Text();
  EXPECT_EQ(proxy.Count("PUT /v2/faults/web/manifests/"), 4);  // three for the manifest, one for the tag

  const struct {
    int status;
    int attempts;
  } cases[] = {{500, 3}, {408, 3}, {400, 1}, {404, 1}};
  for (const auto& c : cases) {
    const std::string tag = "t" + std::to_string(c.status);
    proxy.Add({"PUT", "/manifests/" + tag, registrytest::Fault::kStatus, c.status, -1});
    const int before = proxy.Count("/manifests/" + tag);
    auto tagged = Push(ctx, **repo, tag, kMediaType, std::nullopt, remoteBytesOf("a: 1\n"));
    ASSERT_FALSE(tagged) << c.status;
    EXPECT_EQ(proxy.Count("/manifests/" + tag) - before, c.attempts) << c.status;
    EXPECT_TRUE(tagged.error().Text().starts_with("oci: tag \"" + tag + "\": ")) << tagged.error().Text();
  }

  // A manifest one byte longer than its digest says.
  proxy.Add({"GET", "/manifests/1.0.0", registrytest::Fault::kLonger, 0, 1});
  auto longer = Pull(ctx, **repo, "1.0.0", {});
  ASSERT_FALSE(longer);
  EXPECT_TRUE(remoteHolds(longer.error(), errFetchIntegrity)) << longer.error().Text();
  proxy.Add({"GET", "/manifests/1.0.0", registrytest::Fault::kShorter, 0, 1});
  auto shorter = Pull(ctx, **repo, "1.0.0", {});
  ASSERT_FALSE(shorter);
  EXPECT_TRUE(remoteHolds(shorter.error(), errFetchIntegrity)) << shorter.error().Text();
  // A layer cut by one byte fails its digest.
  proxy.Add({"GET", "/blobs/", registrytest::Fault::kShorter, 0, 1});
  auto layer = Pull(ctx, **repo, "1.0.0", {});
  ASSERT_FALSE(layer);
  EXPECT_TRUE(remoteHolds(layer.error(), errFetchIntegrity)) << layer.error().Text();
  EXPECT_TRUE(Pull(ctx, **repo, "1.0.0", {}));
}

}  // namespace
}  // namespace vorlane::oci

namespace vorlane::oci {
namespace {

// The registry checks the tokens itself: signature, x5c chain to its root bundle, issuer,
// audience and the granted actions.
TEST(OciSignIn, TokenRegistry) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::Options opts;
  opts.Token = true;
  opts.Users = {{"dave", "tokenpw"}};
  registrytest::LocalRegistry registry(opts);
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  dockerConfig cfg(authEntry(registry.Host(), "dave", "tokenpw"));
  const os::Context ctx;
  auto repo = NewRemoteRepository(registry.Host() + "/tokens/web", egressClient());
  ASSERT_TRUE(repo);
  auto digest = Push(ctx, **repo, "1.0.0", kMediaType, std::nullopt, remoteBytesOf("t: 1\n"));
  ASSERT_TRUE(digest) << digest.error().Text();
  const int afterPush = registry.TokenExchanges();
  EXPECT_GE(afterPush, 1);

  // Concurrent pulls on fresh handles: the push-and-pull token does not serve a pull-only scope,
  // so one more exchange, and only one.
  std::vector<std::thread> workers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      auto r = NewRemoteRepository(registry.Host() + "/tokens/web", egressClient());
      if (r && Pull(os::Context(), **r, "1.0.0", {})) ++ok;
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(ok.load(), 6);
  EXPECT_LE(registry.TokenExchanges(), afterPush + 1);

  Error wrong = VerifyCredential(ctx, registry.Host(), egressClient(), ocidist::Credential{"dave", "nope", "", ""});
  ASSERT_TRUE(wrong);
  EXPECT_TRUE(remoteHolds(wrong, errFetchUnauthorized)) << wrong.Text();
  EXPECT_FALSE(VerifyCredential(ctx, registry.Host(), egressClient(), ocidist::Credential{"dave", "tokenpw", "", ""}));

  // Without a credential the token grants nothing and the registry refuses.
  const std::string other = "localhost:" + std::to_string(registry.Port());
  auto anonymous = NewRemoteRepository(other + "/tokens/web", egressClient());
  auto refused = Pull(ctx, **anonymous, "1.0.0", {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(remoteHolds(refused.error(), errFetchUnauthorized)) << refused.error().Text();
}

}  // namespace
}  // namespace vorlane::oci

namespace vorlane::oci {
namespace {

// A store that cannot answer: the sign-in fails with the unreadable-credential error, naming the
// file and not what it remoteHolds.
TEST(OciSignIn, UnreadableStoreDuringSignIn) {
  httptest::LoopbackServer server([](http::ResponseWriter& w, const http::ServerRequest&) {
    w.Headers().Set("WWW-Authenticate", "Basic realm=x");
    w.WriteHeader(401);
  });
  ASSERT_FALSE(server.StartError());
  dockerConfig cfg(R"({"credsStore":"vorlane-test-no-such-helper"})");
  auto repo = NewRemoteRepository("127.0.0.1:" + std::to_string(server.Port()) + "/x", egressClient());
  ASSERT_TRUE(repo) << repo.error().Text();
  auto got = Resolve(os::Context(), **repo, "1.0.0");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("oci: resolve \"1.0.0\": credential store: ")) << got.error().Text();
  EXPECT_NE(got.error().Text().find(cfg.dir + "/config.json"), std::string::npos) << got.error().Text();
}

}  // namespace
}  // namespace vorlane::oci

namespace vorlane::oci {
namespace {

// Layer reads that break off: each failure is named for what it was.
TEST(OciFaults, BrokenLayerReads) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  registrytest::FaultProxy proxy(registry.Host());
  dockerConfig cfg("");
  auto repo = NewRemoteRepository(proxy.Host() + "/faults/broken", egressClient());
  ASSERT_TRUE(repo);
  ASSERT_TRUE(Push(os::Context(), **repo, "1.0.0", kMediaType, std::nullopt, remoteBytesOf(std::string(4096, 'z'))));
  const struct {
    registrytest::Fault fault;
    std::string kind;
  } cases[] = {
      {registrytest::Fault::kCut, "the answer was cut short"},
      {registrytest::Fault::kReset, "the connection was reset"},
      {registrytest::Fault::kStall, "the read timed out"},
  };
  for (const auto& c : cases) {
    proxy.Add({"GET", "/blobs/", c.fault, 0, 1});
    const os::Context ctx = egress::WithAnswerWait(os::Context(), std::chrono::milliseconds(300));
    auto got = Pull(ctx, **repo, "1.0.0", {});
    ASSERT_FALSE(got) << c.kind;
    EXPECT_EQ(ReadFailureKind(got.error()), c.kind) << got.error().Text();
    EXPECT_TRUE(IsTransientRegistryError(got.error())) << got.error().Text();
  }
  EXPECT_TRUE(Pull(os::Context(), **repo, "1.0.0", {}));
}

}  // namespace
}  // namespace vorlane::oci
