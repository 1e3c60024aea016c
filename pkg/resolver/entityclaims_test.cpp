#include "pkg/resolver/entityclaims.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pkg/pluginpath/forms.h"
#include "pkg/pluginpath/modules_test.h"
#include "pkg/pluginpath/resolver.h"
#include "pkg/resolver/pluginspec.h"
#include "platform/record/yaml.h"

namespace vorlane::resolver {
namespace {

types::Plugin entity(std::string_view spec, std::string_view pluginType = "provider") {
  std::string text = "apiVersion: vorlane.dev/v1beta1\nkind: Plugin\nmetadata: {name: p, version: 1.2.3, pluginType: ";
  text += pluginType;
  text += "}\nspec:\n  abiVersion: v1beta1\n";
  text += spec;
  types::Plugin p;
  Error err = record::UnmarshalYAML(text, p);
  EXPECT_FALSE(err) << err.Text();
  return p;
}

TEST(ResolverPluginContractClaim, AnEntityClaimingNothingGivesNoClaimAndAnEmptyHostClaim) {
  const types::Plugin p = entity("  provider: {capabilities: [helm]}\n");
  EXPECT_FALSE(PluginContractClaim(p).has_value());
  const wasm::EntityInputs in = PluginEntityInputs(p);
  EXPECT_EQ(in.Claim, wasm::EntityContractClaim{});
  EXPECT_EQ(in.Version, "1.2.3");
  EXPECT_TRUE(in.HostFunctions.empty());
}

TEST(ResolverPluginContractClaim, ExportsInOrderWithoutSelectorAndTheContractFieldByField) {
  const types::Plugin p = entity(
      "  exports: [{name: step, operates: patch, scope: own, selector: deployments}, {name: render_node}]\n"
      "  provider:\n"
      "    contract:\n"
      "      inputKinds: {sourced: true}\n"
      "      boundaryAssembly: nest\n"
      "      artifactDelimiters: {left: '[[', right: ']]'}\n"
      "      assemblyNameAnnotation: {annotation: a/b, requireUnique: true}\n"
      "      omits: true\n"
      "      nestSegment: charts\n"
      "      sourceIgnore: {patterns: ['*.tmp'], files: [.helmignore]}\n");
  auto claim = PluginContractClaim(p);
  ASSERT_TRUE(claim.has_value());
  ASSERT_EQ(claim->Exports.size(), 2u);
  EXPECT_EQ(claim->Exports[0], (pluginpath::PluginExportClaim{"step", "patch", "own"}));
  EXPECT_EQ(claim->Exports[1], (pluginpath::PluginExportClaim{"render_node", "", ""}));
  ASSERT_TRUE(claim->Contract.has_value());
  EXPECT_TRUE(claim->Contract->InputKinds.Sourced);
  EXPECT_FALSE(claim->Contract->InputKinds.Synthesized);
  EXPECT_EQ(claim->Contract->BoundaryAssembly, "nest");
  EXPECT_EQ(claim->Contract->ArtifactDelimiters, (pluginpath::PluginArtifactDelimitersClaim{"[[", "]]"}));
  EXPECT_EQ(claim->Contract->AssemblyNameAnnotation, (pluginpath::PluginAssemblyNameAnnotationClaim{"a/b", true}));
  EXPECT_TRUE(claim->Contract->Omits);
  EXPECT_EQ(claim->Contract->NestSegment, "charts");
  ASSERT_TRUE(claim->Contract->SourceIgnore.has_value());
  EXPECT_EQ(claim->Contract->SourceIgnore->Files, std::vector<std::string>{".helmignore"});
  EXPECT_FALSE(claim->Detect.has_value());

  // The host's records carry the same claim.
  const wasm::EntityInputs in = PluginEntityInputs(p);
  EXPECT_EQ(in.Claim, *WasmContractClaim(claim));
  EXPECT_EQ(in.CuratedSurface.ExportNames, (std::vector<std::string>{"step", "render_node"}));
  EXPECT_TRUE(in.CuratedSurface.HasContract);
  EXPECT_FALSE(in.CuratedSurface.HasDetect);
}

TEST(ResolverPluginContractClaim, AContractOfEmptyDelimitersIsNotZero) {
  const types::Plugin p = entity("  provider:\n    contract:\n      artifactDelimiters: {left: '', right: ''}\n");
  auto claim = PluginContractClaim(p);
  ASSERT_TRUE(claim.has_value());
  ASSERT_TRUE(claim->Contract.has_value());
  EXPECT_EQ(claim->Contract->ArtifactDelimiters, (pluginpath::PluginArtifactDelimitersClaim{"", ""}));
  EXPECT_FALSE(pluginContractClaim(types::PluginSpecProviderContract{}).has_value());
}

TEST(ResolverPluginContractClaim, DetectSignaturesAreCopiedSignatureBySignature) {
  const types::Plugin p = entity(
      "  exports: [{name: import}]\n"
      "  importer:\n"
      "    capabilities: ['import:compose']\n"
      "    detect:\n"
      "      - syntax: yaml\n"
      "        files: [compose.yaml, docker-compose.yml]\n"
      "        match: [{path: services, is: object}, {path: version, is: string, prefix: '3'}]\n",
      "importer");
  auto claim = PluginContractClaim(p);
  ASSERT_TRUE(claim.has_value() && claim->Detect.has_value());
  ASSERT_EQ(claim->Detect->size(), 1u);
  const types::PluginDetectSignature& d = (*claim->Detect)[0];
  EXPECT_EQ(d.Syntax, "yaml");
  EXPECT_EQ(d.Files, (std::vector<std::string>{"compose.yaml", "docker-compose.yml"}));
  ASSERT_EQ(d.Match.size(), 2u);
  EXPECT_EQ(d.Match[1], (types::PluginPathMatch{"version", "string", "", "3"}));
  const wasm::EntityInputs in = PluginEntityInputs(p);
  ASSERT_TRUE(in.Claim.Detect.has_value());
  EXPECT_EQ((*in.Claim.Detect)[0].Match[0].Path, "services");
  EXPECT_TRUE(in.CuratedSurface.HasDetect);
  EXPECT_EQ(in.CuratedSurface.Capabilities, std::vector<std::string>{"import:compose"});
}

TEST(ResolverPluginCommandsMirror, CommandsInOrderWithTheirFlags) {
  const types::Plugin none = entity("  exports: [{name: cli_run}]\n", "cli");
  EXPECT_FALSE(PluginCommandsMirror(none).has_value());
  EXPECT_TRUE(PluginEntityInputs(none).CommandMirror.empty());

  const types::Plugin p = entity(
      "  exports: [{name: cli_run}]\n"
      "  commands:\n"
      "    - {name: lint, description: d, flags: [{name: strict, shorthand: s, description: x, type: bool, default: 'false'}]}\n"
      "    - {name: fmt}\n",
      "cli");
  auto mirror = PluginCommandsMirror(p);
  ASSERT_TRUE(mirror.has_value());
  ASSERT_EQ(mirror->size(), 2u);
  EXPECT_EQ((*mirror)[0].Flags[0], (pluginpath::PluginCommandFlagMirror{"strict", "s", "x", "bool", "false"}));
  EXPECT_TRUE((*mirror)[1].Flags.empty());
  const std::vector<wasm::PluginCLICommand> host = entityCommandMirror(p);
  ASSERT_EQ(host.size(), 2u);
  EXPECT_EQ(host[0].Name, "lint");
  EXPECT_EQ(host[0].Flags[0].Default, "false");
  EXPECT_EQ(host[1].Name, "fmt");
}

TEST(ResolverProjectCuratedSurface, CapabilitiesComeFromTheBlockOfTheEntitysOwnType) {
  const types::Plugin governance = entity("  exports: [{name: mutate}]\n  parser: {capabilities: ['parse:yaml']}\n",
                                          "governance");
  EXPECT_TRUE(ProjectCuratedSurface(governance).Capabilities.empty());
  const types::Plugin parser = entity("  exports: [{name: parse}]\n  parser: {capabilities: ['parse:yaml']}\n"
                                      "  runtime: {hostFunctions: [vorlane_log]}\n",
                                      "parser");
  EXPECT_EQ(ProjectCuratedSurface(parser).Capabilities, std::vector<std::string>{"parse:yaml"});
  EXPECT_EQ(PluginEntityInputs(parser).HostFunctions, std::vector<std::string>{"vorlane_log"});
}

TEST(ResolverPluginEntityAnswer, AnEntityBackedLookupOverTheModuleResolver) {
  pluginpath::testing::ModuleWorkspace w;
  const Bytes module = pluginpath::testing::GuestModule("recurse");
  w.file("root/catalog/parsers/parser--p.wasm", pluginpath::testing::TextOf(module));
  const types::Plugin limited = entity(
      "  exports: [{name: parse}]\n  runtime: {maxMemoryPages: 32, timeoutMs: 250}\n  commands: [{name: fmt}]\n",
      "parser");
  const types::Plugin plain = entity("  exports: [{name: parse}]\n", "parser");
  const pluginpath::PluginEntityAnswer answer = PluginEntityAnswerOf(limited);
  EXPECT_EQ(answer.URI, "parser/p");
  EXPECT_EQ(answer.Contract, PluginContractClaim(limited));
  EXPECT_EQ(answer.Limits, (pluginpath::PluginRuntimeLimits{32, 250}));
  EXPECT_EQ(answer.Commands, PluginCommandsMirror(limited));
  EXPECT_FALSE(PluginRuntimeLimitsOf(plain).has_value());
  EXPECT_FALSE(PluginEntityAnswerOf(plain).Commands.has_value());

  const pluginpath::Resolver modules(pluginpath::ResolverSources{
      {{"parser/p", pluginpath::ColocatedDir{w.at("root/catalog/parsers"), w.catalog, "1.2.3"}}}, w.root,
      std::string(pluginpath::testing::kCacheDir), "", nullptr, {}});
  const types::Plugin* current = &limited;
  pluginpath::Lookup lookup = pluginpath::EntityLookup(
      pluginpath::SurfacePolicy::kEntityOnly,
      [&](std::string_view r) -> std::optional<pluginpath::PluginEntityAnswer> {
        if (!r.starts_with("parser/p")) return std::nullopt;
        return PluginEntityAnswerOf(*current);
      },
      modules.AsLookup());
  Result<pluginpath::ResolvedPlugin> got = lookup("parser/p:1.2.3");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->Tier.String(), "colocated");
  EXPECT_EQ(got->URI, "parser/p");
  EXPECT_EQ(got->Bytes, module);
  EXPECT_EQ(got->Limits, (pluginpath::PluginRuntimeLimits{32, 250}));
  const wasm::PluginSpec spec = PluginSpec(os::Background(), "p", *got, Provenance{});
  EXPECT_EQ(spec.MaxMemoryPages, 32u);
  EXPECT_TRUE(spec.CommandsMirrored);
  ASSERT_EQ(spec.Commands.size(), 1u);

  current = &plain;
  got = lookup("parser/p");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_FALSE(got->Limits.has_value());
  EXPECT_EQ(PluginSpec(os::Background(), "p", *got, Provenance{}).TimeoutMs, 0u);
}

}  // namespace
}  // namespace vorlane::resolver
