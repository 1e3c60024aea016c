#include "pkg/resolver/entityclaims.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace
}  // namespace vorlane::resolver
