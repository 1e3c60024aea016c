#include "pkg/oci/plugin_artifact.h"

#include <gtest/gtest.h>

#include <atomic>

#include "pkg/oci/oci_internal.h"
#include "pkg/oci/peer_test.h"
#include "pkg/oci/referrers.h"
#include "platform/ocidist/registrytest/registrytest.h"
#include "platform/record/yaml.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::oci {
namespace {

using peertest::bytesOf;
using peertest::textOf;

bool pluginArtifactHolds(const Error& err, const errors::Slot& slot) { return Is(err, Error(slot.Get())); }

const std::string kEntity =
    "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata:\n  name: helm\n  version: 1.0.0\n"
    "  pluginType: provider\n  description: Renders Helm charts\nspec:\n  abiVersion: v1beta1\n"
    "  provider: {capabilities: [helm, compose]}\n";
const std::string kModule = std::string("\0asm\1\0\0\0", 8) + "module body";
const ocidist::AnnotationMap kAnnotations{{"dev.vorlane.kind", "Plugin"}, {"dev.vorlane.plugin-type", "provider"}};

std::vector<PluginManifestOption> notices(const std::string& text) {
  return {WithPluginNotices(Bytes(text.begin(), text.end()))};
}

TEST(OciPluginArtifact, DigestIsReproducibleAndNoticesCountInIt) {
  const os::Context ctx;
  auto plain = PluginManifestDigest(ctx, bytesOf(kEntity), bytesOf(kModule), kAnnotations);
  ASSERT_TRUE(plain) << plain.error().Text();
  EXPECT_EQ(*PluginManifestDigest(ctx, bytesOf(kEntity), bytesOf(kModule), kAnnotations), *plain);
  auto withNotices = PluginManifestDigest(ctx, bytesOf(kEntity), bytesOf(kModule), kAnnotations, notices("# MIT\n"));
  ASSERT_TRUE(withNotices);
  EXPECT_NE(*withNotices, *plain);
  EXPECT_NE(*PluginManifestDigest(ctx, bytesOf(kEntity), bytesOf(kModule), kAnnotations, notices("# BSD\n")), *withNotices);

  // Pushed, the same digests; the layout as fetched back.
  ocidist::MemoryStore store;
  auto pushed = PushPluginManifest(ctx, store, "1.0.0", bytesOf(kEntity), bytesOf(kModule), kAnnotations, notices("# MIT\n"));
  ASSERT_TRUE(pushed) << pushed.error().Text();
  EXPECT_EQ(*pushed, *withNotices);
  EXPECT_EQ(*PushPluginManifest(ctx, store, "1.0.1", bytesOf(kEntity), bytesOf(kModule), kAnnotations), *plain);

  auto fetched = FetchPluginEntity(ctx, store, "1.0.0");
  ASSERT_TRUE(fetched) << fetched.error().Text();
  EXPECT_EQ(textOf(fetched->Bytes), kEntity);
  EXPECT_EQ(fetched->Digest, *pushed);
  EXPECT_EQ(fetched->MediaType, kPluginMediaType);
  auto m = ocidist::ParseManifest(fetched->ManifestBytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ArtifactType, kPluginMediaType);
  EXPECT_EQ(m->Config.MediaType, kPluginMediaType);
  EXPECT_EQ(m->Config.Annotations, (ocidist::AnnotationMap{{"org.opencontainers.image.title", "entity.yaml"}}));
  ASSERT_EQ(m->Layers.size(), 2u);
  EXPECT_EQ(m->Layers[0].MediaType, kPluginWasmMediaType);
  EXPECT_EQ(m->Layers[0].Annotations.at("org.opencontainers.image.title"), "entity.wasm");
  EXPECT_EQ(m->Layers[0].Digest, ocidist::DigestOf(kModule));
  EXPECT_EQ(m->Layers[1].MediaType, kPluginNoticesMediaType);
  EXPECT_EQ(m->Layers[1].Annotations.at("org.opencontainers.image.title"), "notices.md");
  EXPECT_FALSE(m->Subject);
  ocidist::AnnotationMap want = kAnnotations;
  want["org.opencontainers.image.created"] = "1970-01-01T00:00:00Z";
  EXPECT_EQ(m->Annotations, want);
  EXPECT_TRUE(IsPluginManifest(fetched->ManifestBytes));
  EXPECT_EQ(*PluginWasmLayerDigest(fetched->ManifestBytes), ocidist::DigestOf(kModule));
  auto module = Pull(ctx, store, "1.0.0", {std::string(kPluginWasmMediaType)});
  ASSERT_TRUE(module);
  EXPECT_EQ(textOf(module->Bytes), kModule);
}

// Counts what reaches it and pluginArtifactHolds nothing.
class countingTarget final : public ocidist::Target {
 public:
  std::atomic<int> calls{0};
  Result<ocidist::Descriptor> Resolve(const os::Context&, std::string_view) override {
    ++calls;
    return std::unexpected(ocidist::ErrNotFound());
  }
  Result<ocidist::Stream> Fetch(const os::Context&, const ocidist::Descriptor&) override {
    ++calls;
    return std::unexpected(ocidist::ErrNotFound());
  }
  Error Push(const os::Context&, const ocidist::Descriptor&, std::span<const uint8_t>) override {
    ++calls;
    return Error();
  }
  Result<bool> Exists(const os::Context&, const ocidist::Descriptor&) override {
    ++calls;
    return false;
  }
  Error Tag(const os::Context&, const ocidist::Descriptor&, std::string_view) override {
    ++calls;
    return Error();
  }
};

TEST(OciPluginArtifact, EmptyNoticesAreRefusedBeforeAnyPush) {
  countingTarget t;
  auto pushed = PushPluginManifest(os::Context(), t, "1.0.0", bytesOf(kEntity), bytesOf(kModule), kAnnotations, notices(""));
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().Text(), "plugin notices are empty: pass the notices document, or omit WithPluginNotices");
  EXPECT_EQ(t.calls.load(), 0);
  EXPECT_FALSE(PluginManifestDigest(os::Context(), bytesOf(kEntity), bytesOf(kModule), kAnnotations, notices("")));
}

std::string manifestOf(const std::string& configType, const std::vector<std::string>& layerTypes) {
  ocidist::Manifest m;
  m.MediaType = std::string(ocidist::kMediaTypeImageManifest);
  m.Config = ocidist::DescriptorOf(configType, bytesOf(kEntity));
  for (size_t i = 0; i < layerTypes.size(); ++i) {
    m.Layers.push_back(ocidist::DescriptorOf(layerTypes[i], bytesOf(kModule + std::to_string(i))));
  }
  return *ocidist::MarshalManifest(m);
}

TEST(OciPluginArtifact, WasmLayerDigestAndPluginManifest) {
  const std::string wasm(kPluginWasmMediaType), notes(kPluginNoticesMediaType), plugin(kPluginMediaType);
  auto one = manifestOf(plugin, {wasm, notes});
  EXPECT_EQ(*PluginWasmLayerDigest(one), ocidist::DigestOf(kModule + "0"));
  EXPECT_TRUE(IsPluginManifest(one));

  auto two = PluginWasmLayerDigest(manifestOf(plugin, {wasm, wasm}));
  ASSERT_FALSE(two);
  EXPECT_TRUE(pluginArtifactHolds(two.error(), errAmbiguousContentLayer)) << two.error().Text();
  auto none = PluginWasmLayerDigest(manifestOf(plugin, {notes}));
  ASSERT_FALSE(none);
  EXPECT_TRUE(pluginArtifactHolds(none.error(), errNoContentLayer)) << none.error().Text();
  auto empty = PluginWasmLayerDigest(manifestOf(plugin, {}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "oci: manifest carries no layers");
  EXPECT_FALSE(PluginWasmLayerDigest("{not json"));

  EXPECT_FALSE(IsPluginManifest(manifestOf(std::string(ocidist::kMediaTypeEmptyJSON), {wasm})));
  EXPECT_FALSE(IsPluginManifest(manifestOf(plugin + " ", {wasm})));
  EXPECT_FALSE(IsPluginManifest("[]"));
}

TEST(OciPluginArtifact, AnOversizedConfigIsNotFetched) {
  countingTarget t;
  ocidist::Manifest m;
  m.MediaType = std::string(ocidist::kMediaTypeImageManifest);
  m.Config = ocidist::DescriptorOf(kPluginMediaType, bytesOf(kEntity));
  m.Config.Size = static_cast<int64_t>(kMaxPluginEntityBytes) + 1;
  m.Layers = {ocidist::DescriptorOf(kPluginWasmMediaType, bytesOf(kModule))};
  auto got = pluginEntityFromManifest(os::Context(), t, "1.0.0", *ocidist::MarshalManifest(m), "sha256:x");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("oci: fetch plugin entity config \"1.0.0\": a config of ")) << got.error().Text();
  EXPECT_EQ(t.calls.load(), 0);
}

TEST(OciPluginArtifact, SearchableAnnotations) {
  types::OrderedMap<std::string> labels;
  labels.Set("zone", "eu");
  labels.Set("app", "web\"<x>");
  const struct {
    const char* name;
    SearchableMetadata in;
    std::map<std::string, std::string> want;
  } cases[] = {
      {"nothing", {}, {}},
      {"description, kind and plug-in type only",
       {"Renders", "", "Plugin", "provider", types::OrderedMap<std::string>{}, {}},
       {{"org.opencontainers.image.description", "Renders"}, {"dev.vorlane.kind", "Plugin"},
        {"dev.vorlane.plugin-type", "provider"}}},
      {"capabilities joined without spaces", {"", "", "", "", std::nullopt, {"a", "b"}},
       {{"dev.vorlane.capabilities", "a,b"}}},
      {"category and labels in their order", {"", "storage", "Component", "", labels, {}},
       {{"dev.vorlane.category", "storage"},
        {"dev.vorlane.kind", "Component"},
        {"dev.vorlane.labels", R"({"zone":"eu","app":"web\"\u003cx\u003e"})"}}},
  };
  for (const auto& c : cases) {
    auto got = c.in.Annotations();
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(OciPluginArtifact, SearchableMetadataOfAPluginEntity) {
  types::Plugin p;
  ASSERT_FALSE(record::UnmarshalYAML(kEntity, p));
  SearchableMetadata m = PluginSearchableMetadata(p);
  EXPECT_EQ(m.Description, "Renders Helm charts");
  EXPECT_EQ(m.Kind, "Plugin");
  EXPECT_EQ(m.PluginType, "provider");
  EXPECT_EQ(m.Capabilities, (std::vector<std::string>{"helm", "compose"}));
  EXPECT_EQ(m.Category, "");
  EXPECT_FALSE(m.Labels);
  EXPECT_EQ(m.Annotations()->at("dev.vorlane.capabilities"), "helm,compose");
}

// ---- Against the real registry, and through the fault proxy.

TEST(OciPluginRegistry, PushedArtifactsReadBack) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  peertest::emptyCredentials creds;
  const os::Context ctx;
  auto repo = NewRemoteRepository(registry.Host() + "/plugins/provider/helm", peertest::egressClient());
  ASSERT_TRUE(repo);

  for (bool withNotices : {false, true}) {
    const std::string tag = withNotices ? "1.1.0" : "1.0.0";
    auto options = withNotices ? notices("# Notices\n\nMIT\n") : std::vector<PluginManifestOption>{};
    auto expected = PluginManifestDigest(ctx, bytesOf(kEntity), bytesOf(kModule), kAnnotations, options);
    ASSERT_TRUE(expected);
    auto pushed = PushPluginManifest(ctx, **repo, tag, bytesOf(kEntity), bytesOf(kModule), kAnnotations, options);
    ASSERT_TRUE(pushed) << pushed.error().Text();
    EXPECT_EQ(*pushed, *expected) << tag;
    // Pushed again: every blob is there already, same digest.
    EXPECT_EQ(*PushPluginManifest(ctx, **repo, tag, bytesOf(kEntity), bytesOf(kModule), kAnnotations, options), *pushed);

    auto entity = FetchPluginEntity(ctx, **repo, tag);
    ASSERT_TRUE(entity) << entity.error().Text();
    EXPECT_EQ(textOf(entity->Bytes), kEntity);
    EXPECT_EQ(entity->Digest, *pushed);
    EXPECT_EQ(entity->MediaType, kPluginMediaType);
    EXPECT_EQ(*PluginWasmLayerDigest(entity->ManifestBytes), ocidist::DigestOf(kModule));
    auto module = Pull(ctx, **repo, tag, {std::string(kPluginWasmMediaType)});
    ASSERT_TRUE(module) << module.error().Text();
    EXPECT_EQ(textOf(module->Bytes), kModule);
    auto published = PullPublishedEntity(ctx, **repo, tag);
    ASSERT_TRUE(published) << published.error().Text();
    EXPECT_EQ(textOf(published->Bytes), kEntity);
    auto annotations = FetchManifestAnnotations(ctx, **repo, tag);
    ASSERT_TRUE(annotations);
    EXPECT_EQ(annotations->Annotations->at("dev.vorlane.plugin-type"), "provider");
  }
  EXPECT_NE(Resolve(ctx, **repo, "1.0.0")->Digest, Resolve(ctx, **repo, "1.1.0")->Digest) << "notices change the digest";
}

TEST(OciPluginRegistry, FaultsOnTheWay) {
  VORLANE_REQUIRE_PEER(registrytest::LocalRegistry::Available(), "docker-registry", testsupport::FromDebian("docker-registry"));
  registrytest::LocalRegistry registry;
  ASSERT_FALSE(registry.StartError()) << registry.StartError().Text();
  registrytest::FaultProxy proxy(registry.Host());
  ASSERT_FALSE(proxy.StartError());
  peertest::emptyCredentials creds;
  const os::Context ctx = WithWriteRetryPause(os::Context(), std::chrono::milliseconds(1));
  auto repo = NewRemoteRepository(proxy.Host() + "/plugins/cli/tool", peertest::egressClient());
  ASSERT_TRUE(repo);

  // The empty-notices refusal sends nothing.
  const int before = proxy.Count("");
  ASSERT_FALSE(PushPluginManifest(ctx, **repo, "1.0.0", bytesOf(kEntity), bytesOf(kModule), kAnnotations, notices("")));
  EXPECT_EQ(proxy.Count(""), before);

  // A manifest the registry refuses: blobs may stay, the tag does not appear.
  proxy.Add({"PUT", "/manifests/", registrytest::Fault::kStatus, 400, -1});
  auto refused = PushPluginManifest(ctx, **repo, "0.9.0", bytesOf(kEntity), bytesOf(kModule), kAnnotations);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Text().starts_with("oci: pack plugin manifest: ")) << refused.error().Text();
  EXPECT_TRUE(*(*repo)->Exists(ctx, ocidist::DescriptorOf(kPluginWasmMediaType, bytesOf(kModule))));
  auto tags = ListTags(ctx, **repo);
  EXPECT_TRUE(!tags || tags->empty()) << "a failed push tagged something";
  EXPECT_FALSE(Resolve(ctx, **repo, "0.9.0")->Found);

  // A config altered on its way back is never handed out.
  auto direct = NewRemoteRepository(registry.Host() + "/plugins/cli/tool", peertest::egressClient());
  auto pushed = PushPluginManifest(ctx, **direct, "1.0.0", bytesOf(kEntity), bytesOf(kModule), kAnnotations);
  ASSERT_TRUE(pushed) << pushed.error().Text();
  const std::string config = ocidist::DigestOf(kEntity);
  for (auto fault : {registrytest::Fault::kLonger, registrytest::Fault::kShorter}) {
    proxy.Add({"GET", "/blobs/" + config, fault, 0, 1});
    auto altered = FetchPluginEntity(ctx, **repo, "1.0.0");
    ASSERT_FALSE(altered);
    EXPECT_TRUE(pluginArtifactHolds(altered.error(), errFetchIntegrity)) << altered.error().Text();
    EXPECT_TRUE(altered.error().Text().starts_with("oci: \"1.0.0\": oci: config digest ")) << altered.error().Text();
  }
  auto intact = FetchPluginEntity(ctx, **repo, "1.0.0");
  ASSERT_TRUE(intact) << intact.error().Text();
  EXPECT_EQ(textOf(intact->Bytes), kEntity);
}

}  // namespace
}  // namespace vorlane::oci
