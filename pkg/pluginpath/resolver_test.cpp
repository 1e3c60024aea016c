#include "pkg/pluginpath/resolver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/wasm/embedded/embedded.h"
#include "pkg/digest/digest.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/oci/oci.h"
#include "pkg/pluginpath/modules_test.h"
#include "pkg/readscope/readscope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::pluginpath {
namespace resolver_test {

using testing::GuestModule;
using testing::kCacheDir;
using testing::ModuleWorkspace;

constexpr std::string_view kNotFound = ": plugin artifact not found on this machine";

std::string absolute(std::string_view p) { return os::filepath::Abs(p).value_or("?"); }

struct ladderCase {
  std::string name;
  // Builds the resolver's sources in the workspace; may place files.
  std::function<ResolverSources(ModuleWorkspace&)> sources;
  std::string reference;
  std::string tier;   // the tier it resolves from; empty: it fails
  std::string bytes;  // the guest whose bytes it gives, "embedded" for the carried module, or the error text
};

ResolverSources inWorkspace(const ModuleWorkspace& w) { return ResolverSources{{}, w.root, std::string(kCacheDir), "", nullptr, {}}; }

ResolverSources withCatalog(const ModuleWorkspace& w, std::string dir, std::string version = "") {
  ResolverSources s = inWorkspace(w);
  s.ColocatedDirs["parser/custom"] = ColocatedDir{std::move(dir), w.catalog, std::move(version)};
  return s;
}

TEST(PluginpathLadder, EachRungInItsOrder) {
  const Bytes recurse = GuestModule("recurse");
  const Bytes trap = GuestModule("trap");
  const std::string oci = "oci://registry.example/acme/tools/x:1.0.0";
  const ladderCase cases[] = {
      {"override ignores the reference",
       [&](ModuleWorkspace& w) {
         w.file("root/override.wasm", testing::TextOf(trap));
         ResolverSources s = inWorkspace(w);
         s.Override = w.at("root/override.wasm");
         return s;
       },
       "parser/yaml", "local", "trap"},
      {"override with an empty reference",
       [&](ModuleWorkspace& w) {
         w.file("root/override.wasm", testing::TextOf(trap));
         ResolverSources s;
         s.Override = os::filepath::Rel(os::Getwd().value(), w.at("root/override.wasm")).value();  // relative
         return s;
       },
       "", "local", "trap"},
      {"override that is missing",
       [&](ModuleWorkspace& w) {
         ResolverSources s;
         s.Override = w.at("root/none.wasm");
         return s;
       },
       "parser/yaml", "", "read plugin override \"@/root/none.wasm\": "},
      {"empty reference", [](ModuleWorkspace&) { return ResolverSources{}; }, "", "",
       "no plugin path configured. Either:\n  - pass an explicit filesystem path\n  - or set the plugin URI in "
       ".vorlane-config.yaml to a workspace-relative path"},
      {"exact embedded key", [](ModuleWorkspace& w) { return inWorkspace(w); }, "parser/yaml", "embed", "embedded"},
      // With "/" and ":" it reads as a registry reference once the ladder has found nothing.
      {"versioned embedded key goes down the ladder", [](ModuleWorkspace&) { return ResolverSources{}; },
       "parser/yaml:1.0.0", "", "plugin \"parser/yaml:1.0.0\" not resolvable: "},
      {"versioned embedded key found in the cache",
       [&](ModuleWorkspace& w) {
         w.CacheModule("parser/yaml:1.0.0", "", recurse);
         return inWorkspace(w);
       },
       "parser/yaml:1.0.0", "cache", "recurse"},
      {"beside its entity",
       [&](ModuleWorkspace& w) {
         w.file("root/catalog/plugins/parser--custom.wasm", testing::TextOf(recurse));
         return withCatalog(w, w.at("root/catalog/plugins"));
       },
       "parser/custom", "colocated", "recurse"},
      {"beside its entity wins over the cache",
       [&](ModuleWorkspace& w) {
         w.file("root/catalog/plugins/parser--custom.wasm", testing::TextOf(recurse));
         w.CacheModule("parser/custom", "", trap);
         return withCatalog(w, w.at("root/catalog/plugins"));
       },
       "parser/custom", "colocated", "recurse"},
      {"catalog entry without a directory goes on to the cache",
       [&](ModuleWorkspace& w) {
         w.CacheModule("parser/custom", "", trap);
         return withCatalog(w, "");
       },
       "parser/custom", "cache", "trap"},
      {"a link beside the entity leading out of the catalog",
       [&](ModuleWorkspace& w) {
         w.file("outside/parser--custom.wasm", testing::TextOf(recurse));
         w.dir("root/catalog/plugins");
         w.link(w.at("outside/parser--custom.wasm"), "root/catalog/plugins/parser--custom.wasm");
         w.CacheModule("parser/custom", "", trap);
         return withCatalog(w, w.at("root/catalog/plugins"));
       },
       "parser/custom", "", "E0321"},
      {"a link beside the entity that stays inside",
       [&](ModuleWorkspace& w) {
         w.file("root/catalog/built/custom.wasm", testing::TextOf(recurse));
         w.dir("root/catalog/plugins");
         w.link("../built/custom.wasm", "root/catalog/plugins/parser--custom.wasm");
         return withCatalog(w, w.at("root/catalog/plugins"));
       },
       "parser/custom", "colocated", "recurse"},
      {"absolute local path",
       [&](ModuleWorkspace& w) {
         w.file("root/mods/x.wasm", testing::TextOf(trap));
         return inWorkspace(w);
       },
       "@/root/mods/x.wasm", "local", "trap"},
      {"missing local path never consults the cache",
       [&](ModuleWorkspace& w) {
         w.CacheModule("./missing.wasm", "", recurse);
         return inWorkspace(w);
       },
       "./missing.wasm", "", "read local plugin \"" + absolute("./missing.wasm") + "\": "},
      {"cached at the pinned version",
       [&](ModuleWorkspace& w) {
         w.CacheModule("acme/thing", "2.0.0", trap);
         w.CacheModule("acme/thing", "1.0.0", recurse);
         ResolverSources s = inWorkspace(w);
         s.Pins.Posture = PinPosture::kLockfilePins;
         s.Pins.Maps.PinVersions["acme/thing"] = "1.0.0";
         return s;
       },
       "acme/thing", "cache", "recurse"},
      {"cached registry reference",
       [&](ModuleWorkspace& w) {
         w.CacheModule(oci, "", recurse);
         return inWorkspace(w);
       },
       oci, "cache", "recurse"},
      {"registry reference not cached", [](ModuleWorkspace& w) { return inWorkspace(w); }, oci, "",
       "plugin \"" + oci +
           "\" not resolvable: an OCI plugin URI requires a prior `vorlane pull --release <release>` (so its bytes are "
           "cached) or an explicit local path; plugin resolution does not fetch from a registry" +
           std::string(kNotFound)},
      {"registry domain without a scheme", [](ModuleWorkspace&) { return ResolverSources{}; },
       "registry.vorlane.dev/acme/x", "", "\"registry.vorlane.dev/acme/x\" not resolvable: "},
      {"a cache slot behind a link out of the cache",
       [&](ModuleWorkspace& w) {
         w.CacheModule("acme/linked", "", recurse);
         const std::string slot = oci::CachePath(w.root, kCacheDir, "Plugin", "acme/linked", "").value();
         w.file("outside/blob", testing::TextOf(trap));
         EXPECT_FALSE(os::Remove(os::filepath::Join({slot, "blob"})));
         EXPECT_FALSE(os::Symlink(w.at("outside/blob"), os::filepath::Join({slot, "blob"})));
         return inWorkspace(w);
       },
       "acme/linked", "", "E0321"},
      {"one reason", [](ModuleWorkspace&) { return ResolverSources{}; }, "acme/thing", "",
       "plugin \"acme/thing\" is not on this machine: the binary does not carry its module" + std::string(kNotFound)},
      {"two reasons: a catalog",
       [](ModuleWorkspace& w) {
         ResolverSources s;
         s.ColocatedDirs["other/plugin"] = ColocatedDir{w.catalog, w.catalog, ""};
         return s;
       },
       "acme/thing", "",
       "plugin \"acme/thing\" is not on this machine: the binary does not carry its module and no catalog folder holds "
       "its Plugin entity" + std::string(kNotFound)},
      {"two reasons: a cache", [](ModuleWorkspace& w) { return inWorkspace(w); }, "acme/thing", "",
       "plugin \"acme/thing\" is not on this machine: the binary does not carry its module and the content cache a pull "
       "fetches into does not hold it" + std::string(kNotFound)},
      {"three reasons",
       [](ModuleWorkspace& w) {
         ResolverSources s = inWorkspace(w);
         s.ColocatedDirs["other/plugin"] = ColocatedDir{w.catalog, w.catalog, ""};
         return s;
       },
       "acme/thing", "",
       "plugin \"acme/thing\" is not on this machine: the binary does not carry its module, no catalog folder holds its "
       "Plugin entity and the content cache a pull fetches into does not hold it" + std::string(kNotFound)},
      {"a catalog entry with a version names the file expected",
       [](ModuleWorkspace& w) { return withCatalog(w, w.at("root/catalog/plugins"), "1.2.0"); }, "parser/custom", "",
       "plugin \"parser/custom\" at version 1.2.0 is not on this machine; place its module, named parser--custom.wasm, "
       "beside its Plugin entity in @/root/catalog/plugins" + std::string(kNotFound)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleWorkspace w;
    const Resolver resolver(c.sources(w));
    const std::string reference = strings::ReplaceAll(c.reference, "@", w.base);
    const auto before = w.everything();
    Result<ResolvedPlugin> got = resolver.Resolve(reference);
    EXPECT_EQ(w.everything(), before);  // nothing is written, whatever the outcome
    if (c.tier.empty()) {
      ASSERT_FALSE(got) << "resolved from " << got->Tier.String();
      const Error& err = got.error();
      if (c.bytes == "E0321") {
        EXPECT_TRUE(Is(err, readscope::ErrReadLeadsOutOfWorkspace())) << err.Text();
        continue;
      }
      const std::string want = strings::ReplaceAll(c.bytes, "@", w.base);
      if (want.ends_with(kNotFound)) {
        EXPECT_EQ(err.Text(), want);
        EXPECT_TRUE(Is(err, ErrPluginArtifactNotFound()));
      } else {
        EXPECT_NE(err.Text().find(want), std::string::npos) << err.Text();
      }
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->Tier.String(), c.tier);
    EXPECT_EQ(got->URI, reference);
    EXPECT_EQ(got->Bytes, c.bytes == "embedded" ? *wasm::embedded::Lookup(reference) : GuestModule(c.bytes));
    EXPECT_FALSE(got->Contract || got->Limits || got->Commands);
  }
}

TEST(PluginpathLadder, AnEndedContextResolvesNothing) {
  os::CancelableContext ctx = os::WithCancel(os::Background());
  ctx.cancel();
  Result<ResolvedPlugin> got = Resolver().ResolveContext(ctx.ctx, "parser/yaml");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "resolve plugin \"parser/yaml\": context canceled");
}

TEST(PluginpathLadder, HoldsModule) {
  ModuleWorkspace w;
  w.file("root/catalog/plugins/parser--present.wasm", testing::TextOf(GuestModule("recurse")));
  w.file("outside/parser--linked.wasm", "x");
  w.link(w.at("outside/parser--linked.wasm"), "root/catalog/plugins/parser--linked.wasm");
  const ColocatedDir dir{w.at("root/catalog/plugins"), w.catalog, ""};
  EXPECT_TRUE(dir.HoldsModule("parser/present"));
  EXPECT_TRUE(dir.HoldsModule("parser/linked"));  // refused, so that the read reports it
  EXPECT_FALSE(dir.HoldsModule("parser/absent"));
  EXPECT_FALSE((ColocatedDir{"", w.catalog, ""}).HoldsModule("parser/present"));
}

TEST(PluginpathCatalogArtifact, TheDigestAsVersionOrACatalogError) {
  ModuleWorkspace w;
  const Bytes module = GuestModule("recurse");
  w.file("root/catalog/plugins/parser--custom.wasm", testing::TextOf(module));
  ResolverSources s = withCatalog(w, w.at("root/catalog/plugins"));
  s.ColocatedDirs["parser/missing"] = ColocatedDir{w.at("root/catalog/plugins"), w.catalog, "0.1.0"};
  const Resolver resolver(s);

  Result<closure::Resolution> found = resolver.ResolveCatalogArtifact("acme/custom", "parser/custom");
  ASSERT_TRUE(found) << found.error().Text();
  EXPECT_EQ(found->ResolvedVersion, digest::ContentDigest(module));
  EXPECT_EQ(found->Digest, digest::ContentDigest(module));
  EXPECT_EQ(found->ResolutionPath, "tier-1-catalog");
  EXPECT_EQ(found->ManifestDigest, "");

  const struct {
    std::string artifact;
    std::string file;
    std::string expected;
  } missing[] = {
      {"parser/missing", w.at("root/catalog/plugins"), "expected parser--missing.wasm in " + w.at("root/catalog/plugins")},
      {"parser/elsewhere", "acme/custom", "expected parser--elsewhere.wasm beside the entity"},
  };
  for (const auto& c : missing) {
    SCOPED_TRACE(c.artifact);
    Result<closure::Resolution> r = resolver.ResolveCatalogArtifact("acme/custom", c.artifact);
    ASSERT_FALSE(r);
    const auto* record = As<errors::CompilerError>(r.error());
    ASSERT_NE(record, nullptr) << r.error().Text();
    EXPECT_EQ(record->Category().String(), "CATALOG_ERROR");
    EXPECT_EQ(record->Source().File, c.file);
    EXPECT_EQ(record->Message(),
              "plugin artifact not found on this machine (Plugin entity \"acme/custom\" is authored in a catalog "
              "directory, " + c.expected +
                  "). Place the built .wasm beside the entity under that name, or publish the plugin and reference the "
                  "published Plugin entity instead of the one in the catalog directory");
    EXPECT_TRUE(Is(r.error(), ErrPluginArtifactNotFound()));
    EXPECT_NE(errors::CauseChain(r.error()).find("is not on this machine"), std::string::npos);
  }

  // Any other failure passes unchanged.
  w.file("outside/parser--custom.wasm", "x");
  ASSERT_FALSE(os::Remove(w.at("root/catalog/plugins/parser--custom.wasm")));
  w.link(w.at("outside/parser--custom.wasm"), "root/catalog/plugins/parser--custom.wasm");
  Result<closure::Resolution> linked = resolver.ResolveCatalogArtifact("acme/custom", "parser/custom");
  ASSERT_FALSE(linked);
  EXPECT_TRUE(Is(linked.error(), readscope::ErrReadLeadsOutOfWorkspace()));
  const auto* passed = As<errors::CompilerError>(linked.error());
  EXPECT_TRUE(passed == nullptr || passed->Category().String() != "CATALOG_ERROR") << linked.error().Text();
}

TEST(PluginpathTiers, SourcesAndPaths) {
  const struct {
    std::string tier, source, path;
  } cases[] = {
      {"embed", "in-binary", "tier-0-embed"},   {"colocated", "local", "tier-1-catalog"},
      {"local", "local", "tier-1-catalog"},     {"cache", "cache-reuse", "tier-2-cache"},
      {"registry", "fetched-fresh", "tier-3-pull"}, {"pulled", "", ""}, {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tier(c.tier).Source(), c.source) << c.tier;
    EXPECT_EQ(resolutionPath(Tier(c.tier)), c.path) << c.tier;
  }
}

}  // namespace resolver_test
}  // namespace vorlane::pluginpath
