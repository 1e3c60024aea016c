#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/wasm/embedded/embedded.h"
#include "pkg/digest/digest.h"
#include "pkg/oci/oci.h"
#include "pkg/pluginpath/modules_test.h"
#include "pkg/pluginpath/resolver.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"

namespace vorlane::pluginpath {
namespace verify_test {

using testing::GuestModule;
using testing::kCacheDir;
using testing::ModuleWorkspace;

constexpr std::string_view kRef = "acme/policy";
constexpr std::string_view kRelease = "releases/prod.yaml";
constexpr std::string_view kLockfile = "releases/prod.lock";

// One module on a tier with what the run recorded for it.
struct recordedRun {
  std::string tier = "cache";  // where the module is placed: "cache", "colocated" or "embed"
  Bytes module;
  std::string pin;           // "module": the module's own digest
  std::string bundle;        // "" none, "for-manifest", "altered", "for-another", "absent"
  bool manifest = false;     // a manifest beside the cached module
  Bytes manifestDescribes;   // the bytes the manifest's layer names (the module when empty)
  PinPosture posture = PinPosture::kLockfilePins;
  std::string heldTo;
};

struct verifyOutcome {
  Result<ResolvedPlugin> resolved;
  std::vector<UnrecordedIdentity> unrecorded;
  std::string reference;
};

verifyOutcome run(ModuleWorkspace& w, const recordedRun& r) {
  std::string reference(kRef);
  ResolverSources s{{}, w.root, std::string(kCacheDir), "", nullptr, {}};
  s.Pins.Posture = r.posture;
  s.Pins.Maps.RecordedIn = std::string(kLockfile);
  s.Pins.Maps.Release = std::string(kRelease);
  s.Pins.Maps.HeldTo = r.heldTo;
  if (r.tier == "cache") {
    // Without pins the resolver knows no version, so it reads the unversioned slot.
    w.CacheModule(reference, r.posture == PinPosture::kNoPins ? "" : "1.4.0", r.module);
    s.Pins.Maps.PinVersions[reference] = "1.4.0";
  } else if (r.tier == "colocated") {
    w.file("root/catalog/plugins/acme--policy.wasm", testing::TextOf(r.module));
    s.ColocatedDirs[reference] = ColocatedDir{w.at("root/catalog/plugins"), w.catalog, ""};
  } else {
    reference = "parser/yaml";
  }
  std::string manifestDigest = "sha256:" + std::string(64, '0');
  if (r.manifest) {
    manifestDigest = w.CacheManifest(reference, "1.4.0",
                                     w.ManifestFor(r.manifestDescribes.empty() ? r.module : r.manifestDescribes));
  }
  if (r.pin == "module") s.Pins.Maps.Pins[reference] = digest::ContentDigest(r.module);
  else if (!r.pin.empty() || r.posture != PinPosture::kNoPins) s.Pins.Maps.Pins[reference] = r.pin;
  if (!r.bundle.empty()) {
    std::string recorded;
    if (r.bundle == "absent") recorded = "sha256:" + std::string(64, 'c');
    else recorded = w.CacheBundle(r.bundle == "for-another" ? "sha256:" + std::string(64, 'b') : manifestDigest);
    if (r.bundle == "altered") {
      EXPECT_FALSE(os::WriteFile(w.BundlePath(recorded), "{}", 0644));
    }
    s.Pins.Maps.BundleDigests[reference] = recorded;
  }
  verifyOutcome out{Result<ResolvedPlugin>(std::unexpected(New("not run"))), {}, reference};
  s.Unrecorded = [&out](const UnrecordedIdentity& id) { out.unrecorded.push_back(id); };
  const auto before = w.everything();
  out.resolved = Resolver(std::move(s)).Resolve(reference);
  EXPECT_EQ(w.everything(), before);
  return out;
}

TEST(PluginpathVerification, HeldToPinsAndBundles) {
  const Bytes module = GuestModule("recurse");
  Bytes changed = module;
  changed.back() ^= 0x01;  // one byte
  const std::string moduleDigest = digest::ContentDigest(module);
  const std::string carriedDigest = digest::ContentDigest(*wasm::embedded::Lookup("parser/yaml"));
  const std::string remedy =
      ". remediation: run `vorlane pull --release releases/prod.yaml` to verify the artifact's signature at its "
      "registry again, record it in releases/prod.lock and cache the bundle it names";
  const struct {
    std::string name;
    recordedRun run;
    std::string want;  // empty: resolves; else every "|"-separated piece is in the error text
    std::vector<std::string> conditions;
    bool reported = false;
  } cases[] = {
      {"the pin holds", {.module = module, .pin = "module"}, ""},
      {"a one-byte change",
       {.module = changed, .pin = moduleDigest},
       "plugin \"acme/policy\" resolved from cache-reuse: content digest " + digest::ContentDigest(changed) +
           " does not match lockfile pin " + moduleDigest + ": oci: content digest mismatch",
       {"fetch-integrity"}},
      {"the compiler release's words",
       {.module = changed, .pin = moduleDigest, .posture = PinPosture::kCompilerReleasePins,
        .heldTo = "the digest this compiler release publishes"},
       "does not match the digest this compiler release publishes " + moduleDigest + ": ",
       {"fetch-integrity"}},
      {"an empty pin counts as none", {.module = changed, .pin = ""}, "", {}, true},
      {"no pins posture reports nothing", {.module = changed, .pin = "", .posture = PinPosture::kNoPins}, ""},
      {"beside the entity, unpinned", {.tier = "colocated", .module = module}, "", {}, true},
      {"embedded with its pin", {.tier = "embed", .pin = carriedDigest}, ""},
      {"embedded with another pin",
       {.tier = "embed", .pin = moduleDigest},
       "plugin \"parser/yaml\" resolved from in-binary: content digest " + carriedDigest + " does not match lockfile pin",
       {"fetch-integrity"}},
      {"embedded without a pin is never reported", {.tier = "embed"}, ""},
      {"a bundle for the cached manifest", {.module = module, .pin = "module", .bundle = "for-manifest", .manifest = true},
       ""},
      {"a bundle without a cached manifest is checked for its digest only",
       {.module = module, .pin = "module", .bundle = "for-another"}, ""},
      {"an altered bundle from the cache",
       {.module = module, .pin = "module", .bundle = "altered", .manifest = true},
       "plugin \"acme/policy\" resolved from cache-reuse: cached signature bundle |, recorded digest is |" + remedy,
       {"signature-bundle-digest-mismatch"}},
      {"an absent bundle from the cache",
       {.module = module, .pin = "module", .bundle = "absent"},
       "resolved from cache-reuse: cached signature bundle | is unreadable: |" + remedy,
       {"signature-bundle-digest-mismatch"}},
      {"a bundle made for another artifact",
       {.module = module, .pin = "module", .bundle = "for-another", .manifest = true},
       "plugin \"acme/policy\" resolved from cache-reuse: signing: the recorded signature was made for a different "
       "artifact (releases/prod.lock records it, cached signature bundle |" + remedy,
       {"signature-for-another-artifact"}},
      {"an altered bundle beside the entity has no pull remedy",
       {.tier = "colocated", .module = module, .pin = "module", .bundle = "altered"},
       "plugin \"acme/policy\" resolved from local: cached signature bundle ",
       {"signature-bundle-digest-mismatch"}},
      {"a cached manifest not describing the bytes",
       {.module = module, .pin = "module", .bundle = "for-manifest", .manifest = true, .manifestDescribes = changed},
       "plugin \"acme/policy\" resolved from cache-reuse: the manifest beside its bytes: oci: content digest " +
           moduleDigest + " != manifest layer " + digest::ContentDigest(changed),
       {"fetch-integrity"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleWorkspace w;
    verifyOutcome got = run(w, c.run);
    if (c.want.empty()) {
      ASSERT_TRUE(got.resolved) << got.resolved.error().Text();
      EXPECT_EQ(got.resolved->URI, got.reference);
      const bool versioned = c.run.tier == "cache" && c.run.posture != PinPosture::kNoPins;
      EXPECT_EQ(got.resolved->Version, versioned ? "1.4.0" : "");
      EXPECT_EQ(got.unrecorded.size(), c.reported ? 1u : 0u);
      for (const UnrecordedIdentity& id : got.unrecorded) {
        EXPECT_EQ(id.URI, got.reference);
        EXPECT_EQ(id.Tier.String(), c.run.tier);
      }
      continue;
    }
    ASSERT_FALSE(got.resolved);
    const std::string text = got.resolved.error().Text();
    for (const std::string& piece : strings::Split(c.want, "|")) EXPECT_NE(text.find(piece), std::string::npos) << text;
    if (c.run.tier != "cache") {
      EXPECT_EQ(text.find("remediation:"), std::string::npos) << text;
    }
    for (const std::string& code : c.conditions) {
      const Error& cond = code == "fetch-integrity"                     ? Error(oci::ErrFetchIntegrity())
                          : code == "signature-for-another-artifact" ? Error(oci::ErrSignatureForAnotherArtifact())
                                                                     : Error(oci::ErrSignatureBundleDigestMismatch());
      EXPECT_TRUE(Is(got.resolved.error(), cond)) << code;
    }
  }
}

}  // namespace verify_test
}  // namespace vorlane::pluginpath
