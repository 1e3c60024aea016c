#include <gtest/gtest.h>

#include <string>

#include "platform/ocidist/auth.h"
#include "platform/ocidist/content.h"
#include "platform/ocidist/reference.h"
#include "platform/ocidist/remote.h"
#include "platform/ocidist/target.h"

namespace vorlane::ocidist {
namespace {

const std::string kDigestA = "sha256:" + std::string(64, 'a');

TEST(OcidistReference, Parse) {
  const struct {
    std::string text;
    std::string registry, repository, ref;
    bool ok;
  } cases[] = {
      {"r.example.com/a/b", "r.example.com", "a/b", "", true},
      {"localhost:5000/a:1.0.0", "localhost:5000", "a", "1.0.0", true},
      {"127.0.0.1:5000/team/x@" + kDigestA, "127.0.0.1:5000", "team/x", kDigestA, true},
      {"r.io/x:tag@" + kDigestA, "r.io", "x", kDigestA, true},  // the digest wins
      {"[::1]:5000/x", "[::1]:5000", "x", "", true},
      {"r.io", "", "", "", false},
      {"/x", "", "", "", false},
      {"r.io/X", "", "", "", false},
      {"r.io/x:", "", "", "", false},
      {"r.io/x@sha256:abc", "", "", "", false},
      {"r.io/x@md5:" + std::string(32, 'a'), "", "", "", false},
      {"user@r.io/x", "", "", "", false},
  };
  for (const auto& c : cases) {
    auto got = ParseReference(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(got.error().Text().starts_with("invalid reference: ")) << got.error().Text();
      continue;
    }
    EXPECT_EQ(got->Registry, c.registry) << c.text;
    EXPECT_EQ(got->Repository, c.repository) << c.text;
    EXPECT_EQ(got->Ref, c.ref) << c.text;
  }
  EXPECT_EQ(ParseReference("r.io/x:1")->String(), "r.io/x:1");
  EXPECT_EQ(ParseReference("r.io/x@" + kDigestA)->String(), "r.io/x@" + kDigestA);
}

TEST(OcidistReference, Loopback) {
  const struct {
    std::string_view host;
    bool loopback;
  } cases[] = {
      {"localhost", true},     {"localhost:5000", true}, {"a.localhost", true}, {"127.0.0.1:80", true},
      {"127.9.9.9", true},     {"[::1]:5000", true},     {"0.0.0.0", true},     {"::1", true},
      {"10.0.0.1", false},     {"localhost.example", false}, {"r.example.com:5000", false}, {"[::2]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(OcidistContent, ManifestJSONKeepsTheSpecificationOrder) {
  PackManifestOptions opts;
  opts.Layers.push_back(DescriptorOf("text/plain", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("hi"), 2)));
  opts.Layers[0].Annotations[std::string(kAnnotationTitle)] = "a.txt";
  opts.ManifestAnnotations[std::string(kAnnotationCreated)] = "1970-01-01T00:00:00Z";
  auto bytes = PackedManifestBytes("application/x.test", opts);
  ASSERT_TRUE(bytes) << bytes.error().Text();
  EXPECT_EQ(*bytes,
            R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json","artifactType":"application/x.test",)"
            R"("config":{"mediaType":"application/vnd.oci.empty.v1+json","digest":")" + std::string(kEmptyJSONDigest) +
                R"(","size":2,"data":"e30="},)"
                R"("layers":[{"mediaType":"text/plain","digest":"sha256:8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4","size":2,"annotations":{"org.opencontainers.image.title":"a.txt"}}],)"
                R"("annotations":{"org.opencontainers.image.created":"1970-01-01T00:00:00Z"}})");
  EXPECT_EQ(DigestOf(kEmptyJSON), kEmptyJSONDigest);
  auto again = PackedManifestBytes("application/x.test", opts);
  EXPECT_EQ(*again, *bytes);

  auto back = ParseManifest(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Layers.size(), 1u);
  EXPECT_EQ(back->Config.Data, Bytes({'{', '}'}));
}

TEST(OcidistContent, PackingRefusals) {
  PackManifestOptions opts;
  EXPECT_TRUE(Is(PackedManifestBytes("", opts).error(), ErrMissingArtifactType()));
  opts.ManifestAnnotations[std::string(kAnnotationCreated)] = "yesterday";
  EXPECT_TRUE(Is(PackedManifestBytes("a/b", opts).error(), ErrInvalidDateTimeFormat()));
  opts.ManifestAnnotations.clear();
  auto stamped = PackedManifestBytes("a/b", opts);
  ASSERT_TRUE(stamped);
  EXPECT_NE(ParseManifest(*stamped)->Annotations.count(std::string(kAnnotationCreated)), 0u);
}

TEST(OcidistContent, ReadVerified) {
  const std::string body = "hello";
  Descriptor d = DescriptorOf("x", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  {
    os::BytesReader r(body);
    auto got = ReadVerified(r, d, 100);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got->begin(), got->end()), body);
  }
  {
    os::BytesReader r("hello!");
    EXPECT_TRUE(Is(ReadVerified(r, d, 100).error(), ErrTrailingData()));
  }
  {
    os::BytesReader r("hell");
    EXPECT_TRUE(Is(ReadVerified(r, d, 100).error(), os::ErrUnexpectedEOF()));
  }
  {
    os::BytesReader r("jello");
    EXPECT_TRUE(Is(ReadVerified(r, d, 100).error(), ErrMismatchedDigest()));
  }
  {
    os::BytesReader r(body);
    EXPECT_TRUE(Is(ReadVerified(r, d, 4).error(), ErrSizeOverCap()));
  }
  Descriptor negative = d;
  negative.Size = -1;
  os::BytesReader r(body);
  EXPECT_TRUE(Is(ReadVerified(r, negative, 100).error(), ErrSizeOverCap()));
}

TEST(OcidistMemoryStore, PushResolveTagAndGraph) {
  for (bool track : {true, false}) {
    MemoryStore store(track);
    const os::Context ctx;
    const std::string payload = "payload";
    auto layer = PushBytes(ctx, store, "text/plain",
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    ASSERT_TRUE(layer);
    // Present content counts as pushed.
    auto twice = PushBytes(ctx, store, "text/plain",
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    ASSERT_TRUE(twice);
    PackManifestOptions opts;
    opts.Layers = {*layer};
    opts.ManifestAnnotations[std::string(kAnnotationCreated)] = "1970-01-01T00:00:00Z";
    auto manifest = PackManifest(ctx, store, "application/x.test", opts);
    ASSERT_TRUE(manifest) << manifest.error().Text();
    EXPECT_EQ(manifest->ArtifactType, "application/x.test");
    EXPECT_TRUE(*store.Exists(ctx, EmptyJSONDescriptor()));
    ASSERT_FALSE(store.Tag(ctx, *manifest, "v1"));
    auto resolved = store.Resolve(ctx, "v1");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->Digest, manifest->Digest);
    EXPECT_TRUE(Is(store.Resolve(ctx, "v2").error(), ErrNotFound()));
    EXPECT_EQ(*AllTags(ctx, store), std::vector<std::string>{"v1"});
    auto preds = store.Predecessors(ctx, *layer);
    if (track) {
      ASSERT_TRUE(preds);
      ASSERT_EQ(preds->size(), 1u);
      EXPECT_EQ((*preds)[0].Digest, manifest->Digest);
    } else {
      EXPECT_TRUE(Is(preds.error(), ErrUnsupported()));
    }
  }
}

TEST(OcidistAuth, Challenges) {
  const struct {
    std::string header;
    Scheme scheme;
    std::map<std::string, std::string> params;
    bool ok;
  } cases[] = {
      {R"(Bearer realm="https://auth.example/token",service="registry.example",scope="repository:a:pull")", Scheme::kBearer,
       {{"realm", "https://auth.example/token"}, {"service", "registry.example"}, {"scope", "repository:a:pull"}}, true},
      {R"(Basic realm="Registry Realm")", Scheme::kBasic, {{"realm", "Registry Realm"}}, true},
      {"basic", Scheme::kBasic, {}, true},
      {R"(BEARER Realm=x, Service="a\"b")", Scheme::kBearer, {{"realm", "x"}, {"service", "a\"b"}}, true},
      {R"(Negotiate abc==)", Scheme::kUnknown, {}, true},
      {R"(Bearer realm="unterminated)", Scheme::kUnknown, {}, false},
      {R"(Bearer realm)", Scheme::kUnknown, {}, false},
      {R"(Bearer realm="a" service="b")", Scheme::kUnknown, {}, false},
      {R"(Bearer realm=)", Scheme::kUnknown, {}, false},
      {"", Scheme::kUnknown, {}, false},
  };
  for (const auto& c : cases) {
    auto got = ParseChallenge(c.header);
    ASSERT_EQ(got.has_value(), c.ok) << c.header;
    if (!c.ok) {
      EXPECT_TRUE(got.error().Text().starts_with("malformed challenge")) << got.error().Text();
      continue;
    }
    EXPECT_EQ(got->Scheme, c.scheme) << c.header;
    EXPECT_EQ(got->Params, c.params) << c.header;
  }
}

TEST(OcidistAuth, Scopes) {
  EXPECT_EQ(CleanScopes({"repository:b:push", "repository:a:pull", "repository:b:pull", "repository:a:pull", "registry:catalog:*"}),
            (std::vector<std::string>{"registry:catalog:*", "repository:a:pull", "repository:b:pull,push"}));
  EXPECT_EQ(CleanScopes({"repository:a:pull", "repository:a:*"}), std::vector<std::string>{"repository:a:*"});
  os::Context ctx = AppendScopes(os::Context(), {ScopeRepository("x", {"pull"})});
  ctx = AppendScopes(ctx, {ScopeRepository("x", {"push"})});
  EXPECT_EQ(ScopesOf(ctx), std::vector<std::string>{"repository:x:pull,push"});
}

TEST(OcidistRemote, NextLink) {
  auto base = http::ParseURL("https://r.example/v2/a/tags/list?n=2");
  ASSERT_TRUE(base);
  const struct {
    std::string header;
    std::string want;  // "" none, "!" error
  } cases[] = {
      {"", ""},
      {R"(</v2/a/tags/list?last=b&n=2>; rel="next")", "https://r.example/v2/a/tags/list?last=b&n=2"},
      {R"(<https://r.example/v2/a/tags/list?last=c>; rel=next)", "https://r.example/v2/a/tags/list?last=c"},
      {R"(</prev>; rel="prev", </next>; rel="next")", "https://r.example/next"},
      {R"(</only>)", "https://r.example/only"},
      {R"(</prev>; rel="prev")", ""},
      {R"(/v2/a/tags/list; rel="next")", "!"},
      {R"(</v2/a/tags/list; rel="next")", "!"},
      {R"(<http://r.example/v2/a>; rel="next")", "!"},  // no step down from https
  };
  for (const auto& c : cases) {
    auto got = NextLink(*base, c.header);
    if (c.want == "!") {
      EXPECT_FALSE(got) << c.header;
      continue;
    }
    ASSERT_TRUE(got) << c.header << ": " << got.error().Text();
    if (c.want.empty()) {
      EXPECT_FALSE(got->has_value()) << c.header;
    } else {
      ASSERT_TRUE(got->has_value()) << c.header;
      EXPECT_EQ((*got)->String(), c.want) << c.header;
    }
  }
  EXPECT_EQ(*ReferrersTag(kDigestA), "sha256-" + std::string(64, 'a'));
  EXPECT_FALSE(ReferrersTag("sha256:zz"));
}

}  // namespace
}  // namespace vorlane::ocidist
