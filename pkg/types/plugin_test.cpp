#include "pkg/types/plugin.h"

#include <gtest/gtest.h>

#include "pkg/types/conditions.h"
#include "pkg/types/recipe.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {
namespace {

template <class T>
T readYAML(std::string_view text) {
  T v{};
  Error err = record::UnmarshalYAML(text, v);
  EXPECT_FALSE(err) << err.Text();
  return v;
}

std::string writeYAML(const auto& v) {
  auto out = record::MarshalYAML(v, 2);
  return out ? *out : "write error: " + out.error().Text();
}

std::string writeJSON(const auto& v) {
  auto out = record::MarshalJSON(v);
  return out ? *out : "write error: " + out.error().Text();
}

constexpr std::string_view kBlocks =
    "spec:\n  abiVersion: v1beta1\n"
    "  provider: {capabilities: [helm, compose]}\n"
    "  pipelineStep: {capabilities: [helm]}\n"
    "  parser: {capabilities: ['parse:yaml']}\n"
    "  importer: {capabilities: ['import:terraform']}\n";

TEST(Plugin, DeclaredCapabilitiesReadOnlyTheOwnBlock) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"provider", {"helm", "compose"}}, {"pipeline-step", {"helm"}}, {"parser", {"parse:yaml"}},
      {"importer", {"import:terraform"}}, {"linter", {}},            {"governance", {}},
      {"cli", {}},                        {"Provider", {}},
  };
  for (const auto& [type, want] : cases) {
    Plugin p = readYAML<Plugin>("metadata: {name: x, pluginType: " + type + "}\n" + std::string(kBlocks));
    EXPECT_EQ(p.DeclaredCapabilities(), want) << type;
  }
  // A parser without its block declares nothing, whatever its provider block says.
  Plugin p = readYAML<Plugin>("metadata: {pluginType: parser}\nspec: {provider: {capabilities: [helm]}}\n");
  EXPECT_TRUE(p.DeclaredCapabilities().empty());
}

TEST(Plugin, SetCapabilitiesFor) {
  PluginSpec s;
  s.SetCapabilitiesFor("importer", {});
  EXPECT_FALSE(s.Importer.has_value());
  s.SetCapabilitiesFor("parser", {"parse:hcl"});
  ASSERT_TRUE(s.Parser.has_value());
  EXPECT_EQ(s.Parser->Capabilities, std::vector<std::string>{"parse:hcl"});
  s.SetCapabilitiesFor("provider", {"helm"});
  EXPECT_EQ(s.Provider.Capabilities, std::vector<std::string>{"helm"});

  const PluginSpec before = s;
  s.SetCapabilitiesFor("linter", {"x"});
  EXPECT_EQ(s, before);

  // An existing block is cleared and still written, as an empty mapping.
  s = PluginSpec{.AbiVersion = "v1beta1"};
  s.Importer = PluginImporter{.Capabilities = {"import:terraform"}};
  s.SetCapabilitiesFor("importer", {});
  ASSERT_TRUE(s.Importer.has_value());
  EXPECT_EQ(writeYAML(s), "abiVersion: v1beta1\nimporter: {}\n");
  EXPECT_EQ(writeJSON(s), R"({"abiVersion":"v1beta1","importer":{}})");
}

TEST(Plugin, ContractWrittenOnlyWhenNotZero) {
  PluginSpecProvider prov{.Capabilities = {"helm"}};
  EXPECT_TRUE(prov.Contract.IsZero());
  EXPECT_EQ(writeJSON(prov), R"({"capabilities":["helm"]})");
  EXPECT_EQ(writeYAML(prov), "capabilities:\n  - helm\n");

  prov.Contract.InputKinds.Sourced = true;
  EXPECT_FALSE(prov.Contract.IsZero());
  EXPECT_EQ(writeJSON(prov), R"({"capabilities":["helm"],"contract":{"inputKinds":{"sourced":true}}})");
  EXPECT_EQ(writeYAML(prov), "capabilities:\n  - helm\ncontract:\n  inputKinds:\n    sourced: true\n");

  PluginSpecProviderContract delims;
  delims.ArtifactDelimiters = PluginArtifactDelimiters{};
  EXPECT_FALSE(delims.IsZero());
  EXPECT_EQ(writeJSON(delims), R"({"artifactDelimiters":{"left":"","right":""}})");

  // A provider block that is entirely empty is left out of the spec.
  EXPECT_EQ(writeJSON(PluginSpec{.AbiVersion = "v1beta1"}), R"({"abiVersion":"v1beta1"})");
  EXPECT_EQ(writeYAML(PluginSpec{.AbiVersion = "v1beta1"}), "abiVersion: v1beta1\n");
}

TEST(Plugin, ReadsTheWholeRecordInTableOrder) {
  const std::string text =
      "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\n"
      "metadata: {name: helm, version: 1.0.0, pluginType: provider, description: d}\n"
      "spec:\n  abiVersion: v1beta1\n"
      "  importer: {detect: [{syntax: yaml, files: ['*.yaml'], match: [{path: a.b, is: string, prefix: v}]}]}\n"
      "  provider:\n    contract: {boundaryAssembly: nest, nestSegment: charts, sourceIgnore: {files: [.helmignore]}}\n"
      "    wellKnownAnnotations: [{key: vorlane.dev/namespace, purpose: p, scope: [sourced]}]\n"
      "  runtime: {configKV: {z: 1, a: two}, maxMemoryPages: 16, timeoutMs: 5000}\n"
      "  exports: [{name: render_node, operates: emit}]\n"
      "  signature: {type: sigstore-cosign}\n"
      "  commands: [{name: lint, flags: [{name: strict, shorthand: s, type: bool}]}]\n";
  Plugin p = readYAML<Plugin>(text);
  EXPECT_EQ(writeYAML(p),
            "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata:\n  name: helm\n  version: 1.0.0\n"
            "  pluginType: provider\n  description: d\nspec:\n  abiVersion: v1beta1\n"
            "  signature:\n    type: sigstore-cosign\n"
            "  runtime:\n    maxMemoryPages: 16\n    timeoutMs: 5000\n    configKV:\n      z: \"1\"\n      a: two\n"
            "  exports:\n    - name: render_node\n      operates: emit\n"
            "  commands:\n    - name: lint\n      flags:\n        - name: strict\n          shorthand: s\n"
            "          type: bool\n"
            "  provider:\n    wellKnownAnnotations:\n      - key: vorlane.dev/namespace\n        purpose: p\n"
            "        scope:\n          - sourced\n"
            "    contract:\n      boundaryAssembly: nest\n      nestSegment: charts\n      sourceIgnore:\n"
            "        files:\n          - .helmignore\n"
            "  importer:\n    detect:\n      - syntax: yaml\n        files:\n          - '*.yaml'\n"
            "        match:\n          - path: a.b\n            is: string\n            prefix: v\n");
  EXPECT_EQ(p.Coordinate(), "provider/helm");
}

TEST(Plugin, ReadFailuresAreShapesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"spec:\n  runtime:\n    configKV: {a: x, a: y}\n",
       "line 3: duplicate key \"a\": a key is written once in a map"},
      {"spec:\n  exports: {name: x}\n", "line 2"},
  };
  for (const auto& [text, want] : cases) {
    Plugin p;
    Error err = record::UnmarshalYAML(text, p);
    ASSERT_TRUE(err) << text;
    EXPECT_NE(err.Text().find(want), std::string::npos) << err.Text();
  }
  // Meaning is the schema's and the checks' business: a wrong type or ABI version reads.
  Plugin p = readYAML<Plugin>("kind: Other\nmetadata: {pluginType: Provider}\nspec: {abiVersion: v9, extra: 1}\n");
  EXPECT_EQ(p.Spec.AbiVersion, "v9");
}

TEST(Plugin, ValidateWellKnownAnnotationScopes) {
  const std::string head =
      "metadata: {name: helm, pluginType: provider}\nspec:\n  provider:\n    contract: {inputKinds: {synthesized: true}}\n"
      "    wellKnownAnnotations:\n";
  const std::pair<std::string, std::string> cases[] = {
      {"      - {key: vorlane.dev/namespace, purpose: p, scope: [synthesized, sourced]}\n",
       "provider \"helm\" declares well-known annotation \"vorlane.dev/namespace\" at scope \"sourced\", but its "
       "contract.inputKinds.sourced is not claimed; declare the key only at a scope the provider renders, or claim "
       "the input kind: wellKnownAnnotations: a key is declared at a scope the provider's contract does not render"},
      {"      - {key: vorlane.dev/a, purpose: p, scope: [boundary, other]}\n      - {key: vorlane.dev/b, purpose: p}\n",
       ""},
      {"      - {key: vorlane.dev/a, purpose: p, scope: [artifactsStandalone]}\n"
       "      - {key: vorlane.dev/b, purpose: p, scope: [sourced]}\n",
       "provider \"helm\" declares well-known annotation \"vorlane.dev/a\" at scope \"artifactsStandalone\", but its "
       "contract.inputKinds.artifactsStandalone is not claimed; declare the key only at a scope the provider renders, "
       "or claim the input kind: wellKnownAnnotations: a key is declared at a scope the provider's contract does not "
       "render"},
  };
  for (const auto& [entries, want] : cases) {
    Error err = ValidateWellKnownAnnotationScopes(readYAML<Plugin>(head + entries));
    if (want.empty()) {
      EXPECT_FALSE(err) << err.Text();
      continue;
    }
    ASSERT_TRUE(err) << entries;
    EXPECT_EQ(err.Text(), want);
    EXPECT_TRUE(Is(err, ErrWellKnownAnnotationScope()));
  }
  // The provider block is read whatever the plug-in type.
  Plugin linter = readYAML<Plugin>("metadata: {pluginType: linter}\nspec: {provider: {wellKnownAnnotations: "
                                   "[{key: k, purpose: p, scope: [sourced]}]}}\n");
  EXPECT_TRUE(Is(ValidateWellKnownAnnotationScopes(linter), ErrWellKnownAnnotationScope()));
}

TEST(Plugin, CoordinateAndArtifactReference) {
  Plugin p;
  p.Metadata.PluginType = "governance";
  p.Metadata.Name = "rego";
  EXPECT_EQ(p.Coordinate(), "governance/rego");
  EXPECT_EQ(p.ArtifactReference(), "governance/rego");
}

TEST(Recipe, ReadsProvidesAsTextAndRefusesMaps) {
  Recipe r = readYAML<Recipe>("spec:\n  capability: helm\n  provides: {port: 8080, tls: true, host: h}\n");
  EXPECT_EQ(r.Spec.Provides.Get("port").first, "8080");
  EXPECT_EQ(r.Spec.Provides.Get("tls").first, "true");

  const std::pair<std::string, std::string> cases[] = {
      {"spec:\n  provides:\n    port: {a: 1}\n", "under key \"port\" (line 3): line 3: a map is written where text is expected"},
      {"spec:\n  locals:\n    - a\n", "line 3: a list is written where a map is expected"},
  };
  for (const auto& [text, want] : cases) {
    Recipe bad;
    Error err = record::UnmarshalYAML(text, bad);
    ASSERT_TRUE(err) << text;
    EXPECT_NE(err.Text().find(want), std::string::npos) << err.Text();
  }
}

TEST(Recipe, WritesInEachKindsOrder) {
  const std::string spec =
      "  assertions: {a1: '{{ fail \"x\" }}'}\n  source: {url: 'oci://r/c', kind: helm-oci-chart}\n"
      "  provides: {p: v}\n  locals: {l: v}\n  implements: core/web\n  capability: helm\n";
  Recipe r = readYAML<Recipe>("spec:\n" + spec + "  outputLabels: {z: '1', a: '2'}\n"
                              "  omits: [{kind: ConfigMap, name: x}]\n  boundary: {artifacts: {}}\n");
  EXPECT_EQ(writeYAML(r.Spec),
            "capability: helm\nimplements: core/web\nsource:\n  kind: helm-oci-chart\n  url: oci://r/c\n"
            "locals:\n  l: v\nprovides:\n  p: v\nomits:\n  - kind: ConfigMap\n    name: x\n"
            "boundary:\n  artifacts: {}\noutputLabels:\n  a: \"2\"\n  z: \"1\"\nassertions:\n  a1: '{{ fail \"x\" }}'\n");
  FeatureRecipe f = readYAML<FeatureRecipe>("spec:\n" + spec + "  executionScope: boundary\n  readsCallerRenderFacts: true\n"
                                            "  pipeline: [{id: fetch_values, plugin: pipeline-step/p, function: run, "
                                            "optional: true}]\n");
  EXPECT_EQ(writeYAML(f.Spec),
            "capability: helm\nimplements: core/web\nlocals:\n  l: v\nprovides:\n  p: v\n"
            "source:\n  kind: helm-oci-chart\n  url: oci://r/c\n"
            "pipeline:\n  - id: fetch_values\n    plugin: pipeline-step/p\n    function: run\n    optional: true\n"
            "executionScope: boundary\nreadsCallerRenderFacts: true\nassertions:\n  a1: '{{ fail \"x\" }}'\n");
  EXPECT_EQ(readYAML<Recipe>("spec: {source: ./src}\n").Spec.Source, Any("./src"));
}

}  // namespace
}  // namespace vorlane::types
