#include "pkg/pluginpath/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/types/conditions.h"
#include "platform/base/fmt.h"

namespace vorlane::pluginpath {
namespace {

constexpr std::string_view kHint =
    "a pipeline plugin must be a plugin-type-scoped Plugin entity URI (`<pluginType>/<name>`, optionally versioned, "
    "as in `parser/yaml` or `parser/yaml:1.0.0`)";

TEST(PluginpathForms, ClassifiesAndRefusesByForm) {
  const struct {
    std::string reference;
    ReferenceClass want;
    std::string entityOnlyRefusal;  // empty: accepted
  } cases[] = {
      {"parser/yaml", ReferenceClass::kEntityURI, ""},
      {"parser/yaml:1.0.0", ReferenceClass::kEntityURI, ""},
      {"", ReferenceClass::kEntityURI, ""},
      {"C:\\plugins\\x.wasm2", ReferenceClass::kEntityURI, ""},  // a drive path is in entity form
      {"C:/plugins/x", ReferenceClass::kEntityURI, ""},
      {"./x.wasm", ReferenceClass::kFilesystemPath,
       "plugin reference is not a Plugin entity: \"./x.wasm\" is a filesystem path, but " + std::string(kHint)},
      {"../up/x", ReferenceClass::kFilesystemPath,
       "plugin reference is not a Plugin entity: \"../up/x\" is a filesystem path, but " + std::string(kHint)},
      {"/abs/x.wasm", ReferenceClass::kFilesystemPath,
       "plugin reference is not a Plugin entity: \"/abs/x.wasm\" is a filesystem path, but " + std::string(kHint)},
      {"x.wasm", ReferenceClass::kArtifactReference,
       "plugin reference is not a Plugin entity: \"x.wasm\" is an artifact reference (an `oci://` scheme, a bare "
       "`.wasm`, or an `@sha256:` digest), but " + std::string(kHint)},
      {"oci://registry.example/acme/x:1.0.0", ReferenceClass::kArtifactReference, "artifact"},
      {"oci://", ReferenceClass::kArtifactReference, "artifact"},
      {"acme/x@sha256:" + std::string(64, 'a'), ReferenceClass::kArtifactReference, "artifact"},
      {".wasm", ReferenceClass::kArtifactReference, "artifact"},
      {"wasm", ReferenceClass::kEntityURI, ""},
      {"oci:/", ReferenceClass::kEntityURI, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(ClassifyReference(c.reference), c.want);
    EXPECT_FALSE(AcceptReferenceForm(c.reference, SurfacePolicy::kAnyForm));
    Error refused = AcceptReferenceForm(c.reference, SurfacePolicy::kEntityOnly);
    if (c.entityOnlyRefusal.empty()) {
      EXPECT_FALSE(refused) << refused.Text();
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(Is(refused, ErrPluginEntityNotFound()));
    if (c.entityOnlyRefusal == "artifact") {
      EXPECT_NE(refused.Text().find("is an artifact reference"), std::string::npos) << refused.Text();
    } else {
      EXPECT_EQ(refused.Text(), c.entityOnlyRefusal);
    }
  }
}

TEST(PluginpathForms, ScopedEntityURIs) {
  const struct {
    std::string reference;
    bool scoped;
  } cases[] = {
      {"parser/yaml", true},       {"parser/yaml:1.0.0", true}, {"parser/yaml:^1.2.0", true},
      {"parser/yaml:latest", false}, {"parser/yaml:^x", false},  {"yaml", false},
      {"a/b/c", false},            {"/parser", false},          {"parser/", false},
      {"/", false},                {"", false},                 {"parser/yaml.wasm", false},
      {"host:5000/acme/x", false},  // the pin holds "/": not checked, and the base "host" has no "/"
  };
  for (const auto& c : cases) EXPECT_EQ(scopedEntityURI(c.reference), c.scoped) << c.reference;
}

TEST(PluginpathForms, NoEntityAnswers) {
  const std::string scoped =
      "plugin reference is not a Plugin entity: \"parser/custom\" is a Plugin entity URI, but no catalog directory "
      "holds the entity it names, the binary does not carry it, and no pull has fetched it into the content cache; "
      "place the Plugin entity in a catalog directory, or publish it to a registry and run `vorlane pull`";
  auto mustBeScoped = [](std::string_view r) {
    return Sprintf(
        "plugin reference is not a Plugin entity: %q must be a plugin-type-scoped Plugin entity URI "
        "(`<pluginType>/<name>`, optionally versioned, as in `parser/yaml` or `parser/yaml:1.0.0`); a bare `.wasm` "
        "reference or an artifact reference names no Plugin entity",
        r);
  };
  const struct {
    std::string reference;
    SurfacePolicy policy;
    std::string want;
    bool versionPin;
  } cases[] = {
      {"parser/custom", SurfacePolicy::kEntityOnly, scoped, false},
      {"parser/custom", SurfacePolicy::kAnyForm, scoped, false},
      {"", SurfacePolicy::kEntityOnly, mustBeScoped(""), false},
      {"custom", SurfacePolicy::kEntityOnly, mustBeScoped("custom"), false},
      // "latest" is no version: the entity-only surface says so, the any-form surface reads it as unscoped.
      {"parser/custom:latest", SurfacePolicy::kEntityOnly, "", true},
      {"parser/custom:latest", SurfacePolicy::kAnyForm, mustBeScoped("parser/custom:latest"), false},
      // Under the any-form policy a path or an artifact draws the unscoped refusal (the signal to resolve directly).
      {"./x.wasm", SurfacePolicy::kAnyForm, mustBeScoped("./x.wasm"), false},
      {"oci://r.example/a/x:1.0.0", SurfacePolicy::kAnyForm, mustBeScoped("oci://r.example/a/x:1.0.0"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    Error err = UnresolvedEntity(c.reference, c.policy);
    ASSERT_TRUE(err);
    if (c.versionPin) {
      EXPECT_TRUE(Is(err, types::ErrMalformedVersionPin())) << err.Text();
      EXPECT_FALSE(Is(err, ErrPluginEntityNotFound())) << err.Text();
      EXPECT_NE(err.Text().find("pin \"latest\""), std::string::npos) << err.Text();
      continue;
    }
    EXPECT_TRUE(Is(err, ErrPluginEntityNotFound()));
    EXPECT_EQ(err.Text(), c.want);
  }
  // The form refusal comes first.
  EXPECT_NE(UnresolvedEntity("./x.wasm", SurfacePolicy::kEntityOnly).Text().find("is a filesystem path"),
            std::string::npos);
}

TEST(PluginpathForms, ModuleFileNames) {
  const struct {
    std::string reference;
    std::vector<std::string> parts;
    std::string leaf;
  } cases[] = {
      {"parser/yaml", {"parser", "yaml"}, "parser--yaml.wasm"},
      {"provider/helm-chart", {"provider", "helm-chart"}, "provider--helm-chart.wasm"},
      {"parser/yaml:1.0.0", {"parser", "yaml", "1.0.0"}, "parser--yaml--1-zd0-zd0.wasm"},
      {"oci://registry.example/acme/tools/x:2.1.0",
       {"registry.example", "acme", "tools", "x", "2.1.0"},
       "registry-zdexample--acme--tools--x--2-zd1-zd0.wasm"},
      {"custom.wasm", {"custom"}, "custom.wasm"},
      {"parser/yaml:", {"parser", "yaml", ""}, "parser--yaml---ze.wasm"},  // an empty version is still a part
      {"a//b", {"a", "", "b"}, "a---ze--b.wasm"},
      {"Parser/Z", {"Parser", "Z"}, "-zx000050arser---zx00005a.wasm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(pluginLeafParts(c.reference), c.parts);
    EXPECT_EQ(pluginLeaf(c.reference), c.leaf);
  }
}

TEST(PluginpathForms, EntityLookupResolvesTheEntitysOwnURI) {
  std::vector<std::string> asked;
  Lookup resolve = [&](std::string_view r) -> Result<ResolvedPlugin> {
    asked.emplace_back(r);
    if (r == "parser/broken") return std::unexpected(New("resolve failed"));
    ResolvedPlugin p;
    p.Bytes = {0, 'a', 's', 'm'};
    p.Tier = Tier("cache");
    p.URI = std::string(r);
    return p;
  };
  PluginContractClaim claim;
  claim.Exports = {{"parse", "", ""}};
  EntityFunction entity = [&](std::string_view r) -> std::optional<PluginEntityAnswer> {
    if (r.starts_with("parser/custom")) {
      return PluginEntityAnswer{"parser/custom", claim, std::vector<PluginCommandMirror>{}, PluginRuntimeLimits{64, 900}};
    }
    if (r == "parser/broken") return PluginEntityAnswer{"parser/broken", {}, {}, {}};
    return std::nullopt;
  };
  Lookup lookup = EntityLookup(SurfacePolicy::kEntityOnly, entity, resolve);

  Result<ResolvedPlugin> got = lookup("parser/custom:1.2.0");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(asked, std::vector<std::string>{"parser/custom"});  // not the versioned reference
  EXPECT_EQ(got->URI, "parser/custom");
  EXPECT_EQ(got->Contract, claim);
  EXPECT_EQ(got->Limits, (PluginRuntimeLimits{64, 900}));
  ASSERT_TRUE(got->Commands.has_value());
  EXPECT_TRUE(got->Commands->empty());

  asked.clear();
  const struct {
    std::string reference;
    std::string want;
  } refusals[] = {
      {"./custom.wasm", "is a filesystem path"},
      {"parser/none", "is a Plugin entity URI, but no catalog directory holds"},
      {"parser/broken", "resolve failed"},
  };
  for (const auto& c : refusals) {
    Result<ResolvedPlugin> r = lookup(c.reference);
    ASSERT_FALSE(r) << c.reference;
    EXPECT_NE(r.error().Text().find(c.want), std::string::npos) << r.error().Text();
  }
  EXPECT_EQ(asked, std::vector<std::string>{"parser/broken"});  // refused forms and unknown entities resolve nothing

  Result<ResolvedPlugin> noEntities = EntityLookup(SurfacePolicy::kAnyForm, nullptr, resolve)("parser/custom");
  ASSERT_FALSE(noEntities);
  EXPECT_TRUE(Is(noEntities.error(), ErrPluginEntityNotFound()));

  // A lookup wired without a module resolver answers an error naming the entity, never a crash.
  Result<ResolvedPlugin> noResolver = EntityLookup(SurfacePolicy::kEntityOnly, entity, nullptr)("parser/custom");
  ASSERT_FALSE(noResolver);
  EXPECT_EQ(noResolver.error().Text(), "resolve plugin \"parser/custom\": no module resolver");
}

}  // namespace
}  // namespace vorlane::pluginpath
