#pragma once

// Tests only: a workspace of real files for the module resolver. Modules are the engine's test
// guests; the content cache is written by the registry client's own cache writer (the slots a pull
// fills), manifests are packed as a push would pack them, and signature bundles come from the keyed
// signer and sit where the cache keeps them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pkg/digest/digest.h"
#include "pkg/oci/cache_slots.h"
#include "pkg/oci/plugin_artifact.h"
#include "pkg/pathscope/scratch_test.h"
#include "pkg/signing/signing.h"
#include "platform/crypto/key.h"
#include "platform/ocidist/target.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::pluginpath::testing {

inline constexpr std::string_view kCacheDir = ".vorlane/cache";

// A guest module built into guests-wasm/testdata; a missing one fails the test, naming the build.
inline Bytes GuestModule(std::string_view name) {
  const std::string path = std::string(VORLANE_BINARY_DIR) + "/guests-wasm/testdata/" + std::string(name) + ".wasm";
  Result<Bytes> bytes = os::ReadFile(path);
  if (!bytes || bytes->size() < 8) {
    ADD_FAILURE() << "the test guest " << path << " is missing: the guest sub-build (guests-wasm/) makes it";
    return {};
  }
  return *bytes;
}

inline std::string TextOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

class ModuleWorkspace : public pathscope::testing::Scratch {
 public:
  ModuleWorkspace() : catalog(at("root/catalog")) { dir("root/catalog"); }

  // The module slot a pull writes for reference at version.
  void CacheModule(std::string_view reference, std::string_view version, const Bytes& module) const {
    EXPECT_FALSE(oci::WriteCached(root, kCacheDir, oci::PluginArtifactKind, reference, version, module));
  }
  // A plug-in manifest packed around a module layer of these bytes; its bytes.
  std::string ManifestFor(const Bytes& module) const {
    ocidist::Descriptor layer;
    layer.MediaType = std::string(oci::kPluginWasmMediaType);
    layer.Digest = digest::ContentDigest(module);
    layer.Size = static_cast<int64_t>(module.size());
    ocidist::PackManifestOptions opts;
    opts.Layers.push_back(layer);
    opts.ManifestAnnotations = std::map<std::string, std::string>{{"org.opencontainers.image.created", "2026-01-02T03:04:05Z"}};
    Result<std::string> manifest = ocidist::PackedManifestBytes(oci::kPluginMediaType, opts);
    EXPECT_TRUE(manifest) << manifest.error().Text();
    return manifest.value_or("");
  }
  // The manifest slot beside a module slot; the manifest's digest.
  std::string CacheManifest(std::string_view reference, std::string_view version, const std::string& manifest) const {
    EXPECT_FALSE(oci::WriteCachedManifest(root, kCacheDir, oci::PluginArtifactKind, reference, version,
                                          Bytes(manifest.begin(), manifest.end())));
    return digest::ContentDigest(manifest);
  }
  // A keyed bundle signing digestText, kept where the cache keeps bundles; its recorded digest.
  std::string CacheBundle(std::string_view digestText) const {
    static const signing::KeyedSigner signer = [] {
      const std::string pem = crypto::MarshalPrivateKeyPEM(crypto::GenerateECDSAP256Key().value()).value();
      return signing::LoadKeyedSigner(Bytes(pem.begin(), pem.end()), nullptr).value();
    }();
    Result<signing::SignedBundle> bundle = signer.Sign(os::Background(), digestText);
    EXPECT_TRUE(bundle) << bundle.error().Text();
    const std::string recorded = digest::ContentDigest(bundle->Bundle);
    const std::string path = oci::SignatureBundlePath(root, kCacheDir, recorded);
    EXPECT_FALSE(os::MkdirAll(os::filepath::Dir(path), 0755));
    EXPECT_FALSE(os::WriteFile(path, TextOf(bundle->Bundle), 0644));
    return recorded;
  }
  std::string BundlePath(std::string_view recorded) const { return oci::SignatureBundlePath(root, kCacheDir, recorded); }

  const std::string catalog;  // a catalog directory inside the workspace
};

}  // namespace vorlane::pluginpath::testing
