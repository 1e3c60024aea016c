#include "pkg/resolver/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pkg/digest/digest.h"
#include "pkg/oci/oci.h"
#include "pkg/pluginpath/modules_test.h"
#include "pkg/readscope/readscope.h"
#include "pkg/resolver/conditions.h"
#include "pkg/resolver/entityclaims.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/record/yaml.h"

namespace vorlane::resolver {
namespace verdict_test {

using pluginpath::testing::GuestModule;
using pluginpath::testing::kCacheDir;
using pluginpath::testing::ModuleWorkspace;

constexpr std::string_view kCoordinate = "governance/acme-policy";

types::Plugin policyEntity(std::string_view type, std::string_view name, bool runtime) {
  std::string text = Sprintf(
      "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata: {name: %s, version: 1.4.0, pluginType: %s}\n"
      "spec:\n  abiVersion: v1beta1\n  exports: [{name: verdict_ir, operates: ir, scope: release}]\n"
      "  commands: [{name: check}]\n",
      name, type);
  if (runtime) text += "  runtime: {maxMemoryPages: 64, timeoutMs: 900}\n";
  types::Plugin p;
  Error err = record::UnmarshalYAML(text, p);
  EXPECT_FALSE(err) << err.Text();
  return p;
}

// The cache-backed lookup over one cached entity, counting its calls.
struct cachedEntity {
  types::Plugin entity = policyEntity("governance", "acme-policy", true);
  std::string reported;
  bool found = true;
  int calls = 0;
  CachedPluginLookup Lookup() {
    return [this](const std::string&) -> Result<CachedPlugin> {
      ++calls;
      return CachedPlugin{entity, reported, found};
    };
  }
};

Result<pluginpath::ResolvedPlugin> resolveFrom(const ModuleWorkspace& w, cachedEntity& cached,
                                               const VerdictPluginTrust& trust,
                                               std::string_view reference = "governance/acme-policy:1.4.0") {
  return ResolveVerdictPluginFromCache({}, w.root, kCacheDir, cached.Lookup(), reference, trust);
}

TEST(ResolverVerdictFromCache, TrustedEqualsReported) {
  ModuleWorkspace w;
  const Bytes module = GuestModule("recurse");
  const std::string digest = digest::ContentDigest(module);
  w.CacheModule(kCoordinate, digest, module);  // the slot the pull filled, under the module's digest
  cachedEntity cached{.reported = digest};
  VerdictPluginTrust trust;
  trust.PinMaps.Pins[std::string(kCoordinate)] = digest;
  trust.PinMaps.PinVersions[std::string(kCoordinate)] = "ignored";
  const auto before = w.everything();
  Result<pluginpath::ResolvedPlugin> got = resolveFrom(w, cached, trust);
  EXPECT_EQ(w.everything(), before);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Tier.String(), "cache");
  EXPECT_EQ(got->URI, kCoordinate);
  EXPECT_EQ(got->Bytes, module);
  EXPECT_EQ(got->Version, "1.4.0");
  EXPECT_EQ(got->Contract, PluginContractClaim(cached.entity));
  ASSERT_TRUE(got->Contract.has_value());
  EXPECT_EQ(got->Limits, (pluginpath::PluginRuntimeLimits{64, 900}));
  EXPECT_FALSE(got->Commands.has_value());  // the entity lists a command, but none is mirrored here
}

TEST(ResolverVerdictFromCache, RefusalsBeforeAnythingIsRead) {
  const Bytes module = GuestModule("recurse");
  const std::string digest = digest::ContentDigest(module);
  const std::string trusted = "sha256:" + std::string(64, 'e');
  const struct {
    std::string name;
    bool lookup;
    bool found;
    std::string trusted;
    std::string hold;  // an error the unrecorded hold gives
    std::string want;
    Error cond;
  } cases[] = {
      {"no cache-backed lookup", false, true, "", "",
       "resolve cached plugin \"governance/acme-policy:1.4.0\": no cache-backed catalog lookup: oci: artifact not "
       "found at remote source",
       oci::ErrFetchNotFound()},
      {"not in the cache", true, false, "", "",
       "resolve cached plugin \"governance/acme-policy:1.4.0\": not present in the content cache; run `vorlane pull "
       "--release <release>` first: oci: artifact not found at remote source",
       oci::ErrFetchNotFound()},
      {"trusted differs from reported", true, true, trusted, "",
       "resolve cached plugin \"governance/acme-policy\": the digest recorded as trusted for it is " + trusted +
           ", but the plugin manifest in the content cache reports " + digest +
           "; review what changed and re-record the trusted digest, or restore the recorded artifact: the digest "
           "recorded as trusted for this plugin does not match the digest its cached manifest reports",
       ErrVerdictPluginTrustMismatch()},
      {"the caller's hold", true, true, digest, "not accounted for", "not accounted for", Error()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleWorkspace w;
    // The module slot leads out of the cache: reading it would fail with E0321, not with the refusal.
    w.CacheModule(kCoordinate, digest, module);
    const std::string slot = oci::CachePath(w.root, kCacheDir, "Plugin", kCoordinate, digest).value();
    w.file("outside/blob", "x");
    ASSERT_FALSE(os::Remove(slot + "/blob"));
    ASSERT_FALSE(os::Symlink(w.at("outside/blob"), slot + "/blob"));
    cachedEntity cached{.reported = digest, .found = c.found};
    VerdictPluginTrust trust;
    if (!c.trusted.empty()) trust.PinMaps.Pins[std::string(kCoordinate)] = c.trusted;
    std::vector<std::string> held;
    if (!c.hold.empty()) {
      trust.HoldUnrecorded = [&](std::string_view reference, std::string_view coordinate) {
        held.push_back(std::string(reference) + " " + std::string(coordinate));
        return New(c.hold);
      };
    }
    Result<pluginpath::ResolvedPlugin> got =
        c.lookup ? resolveFrom(w, cached, trust)
                 : ResolveVerdictPluginFromCache({}, w.root, kCacheDir, nullptr, "governance/acme-policy:1.4.0", trust);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
    if (c.cond) {
      EXPECT_TRUE(Is(got.error(), c.cond));
    }
    EXPECT_FALSE(Is(got.error(), readscope::ErrReadLeadsOutOfWorkspace()));
    if (!c.hold.empty()) {
      EXPECT_EQ(held, std::vector<std::string>{"governance/acme-policy:1.4.0 governance/acme-policy"});
    }
  }
}

TEST(ResolverVerdictFromCache, TheReportedDigestAlonePinsTheModule) {
  ModuleWorkspace w;
  const Bytes module = GuestModule("recurse");
  const Bytes other = GuestModule("trap");
  const std::string digest = digest::ContentDigest(module);
  cachedEntity cached{.reported = digest};

  w.CacheModule(kCoordinate, digest, module);
  Result<pluginpath::ResolvedPlugin> got = resolveFrom(w, cached, {});
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Tier.String(), "cache");

  w.CacheModule(kCoordinate, digest, other);  // the slot no longer holds what the manifest reports
  got = resolveFrom(w, cached, {});
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), oci::ErrFetchIntegrity()));
  EXPECT_EQ(got.error().Text(), "plugin \"governance/acme-policy\" resolved from cache-reuse: content digest " +
                                    digest::ContentDigest(other) +
                                    " does not match the module digest its cached Plugin manifest reports " + digest +
                                    ": oci: content digest mismatch");

  // Without a runtime section there are no limits, so the host applies its defaults.
  cached.entity = policyEntity("governance", "acme-policy", false);
  w.CacheModule(kCoordinate, digest, module);
  got = resolveFrom(w, cached, {});
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_FALSE(got->Limits.has_value());
}

TEST(ResolverVerdictFromCache, ACarriedCorePluginResolvesFromTheProgram) {
  ModuleWorkspace w;
  cachedEntity cached{.entity = policyEntity("parser", "yaml", true), .reported = "sha256:" + std::string(64, '1')};
  w.file("root/catalog/parser--yaml.wasm", pluginpath::testing::TextOf(GuestModule("trap")));
  Result<pluginpath::ResolvedPlugin> got = ResolveVerdictPluginFromCache(
      {{"parser/yaml", pluginpath::ColocatedDir{w.catalog, w.catalog, ""}}}, w.root, kCacheDir, cached.Lookup(),
      "parser/yaml", {});
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Tier.String(), "embed");  // no pin: the reported digest is not the carried module's
  EXPECT_EQ(got->URI, "parser/yaml");
  EXPECT_EQ(got->Version, "1.4.0");
}

TEST(ResolverVerdictLookup, FallsBackOnlyOnNotFound) {
  auto failing = [](Error err) {
    return [err](std::string_view) -> Result<pluginpath::ResolvedPlugin> { return std::unexpected(err); };
  };
  int fallbackCalls = 0;
  pluginpath::Lookup fallback = [&](std::string_view r) -> Result<pluginpath::ResolvedPlugin> {
    ++fallbackCalls;
    if (r == "governance/fails") return std::unexpected(New("the cache's failure"));
    pluginpath::ResolvedPlugin p;
    p.URI = "from the cache";
    return p;
  };
  pluginpath::Lookup found = [](std::string_view) -> Result<pluginpath::ResolvedPlugin> {
    pluginpath::ResolvedPlugin p;
    p.URI = "from the catalog";
    return p;
  };
  const struct {
    std::string name;
    pluginpath::Lookup primary;
    std::string reference;
    std::string want;  // the URI, or the error text
    bool fellBack;
  } cases[] = {
      {"primary succeeds", found, "governance/x", "from the catalog", false},
      {"E0145", failing(Errorf("catalog: %w", Error(pluginpath::ErrPluginEntityNotFound()))), "governance/x",
       "from the cache", true},
      {"E0306", failing(Errorf("catalog: %w", Error(pluginpath::ErrPluginArtifactNotFound()))), "governance/x",
       "from the cache", true},
      {"E0137", failing(Errorf("catalog: %w", Error(oci::ErrFetchNotFound()))), "governance/x", "from the cache", true},
      {"the fallback's error too", failing(Error(pluginpath::ErrPluginEntityNotFound())), "governance/fails",
       "the cache's failure", true},
      {"a digest mismatch is never masked", failing(Errorf("catalog plugin: %w", Error(oci::ErrFetchIntegrity()))),
       "governance/x", "catalog plugin: oci: content digest mismatch", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fallbackCalls = 0;
    Result<pluginpath::ResolvedPlugin> got = VerdictLookup(c.primary, fallback)(c.reference);
    EXPECT_EQ(fallbackCalls, c.fellBack ? 1 : 0);
    EXPECT_EQ(got ? got->URI : got.error().Text(), c.want);
  }

  // Without a fallback the primary's not-found error stands.
  Result<pluginpath::ResolvedPlugin> alone =
      VerdictLookup(failing(Error(pluginpath::ErrPluginEntityNotFound())), nullptr)("governance/x");
  ASSERT_FALSE(alone);
  EXPECT_TRUE(Is(alone.error(), pluginpath::ErrPluginEntityNotFound()));
}

}  // namespace verdict_test
}  // namespace vorlane::resolver
