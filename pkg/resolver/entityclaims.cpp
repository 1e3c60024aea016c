#include "pkg/resolver/entityclaims.h"

#include "pkg/resolver/pluginspec.h"

namespace vorlane::resolver {

namespace {

bool detectDeclared(const types::Plugin& entity) {
  return entity.Spec.Importer.has_value() && !entity.Spec.Importer->Detect.empty();
}

}  // namespace

std::optional<pluginpath::ProviderContractClaim> pluginContractClaim(const types::PluginSpecProviderContract& c) {
  if (c.IsZero()) return std::nullopt;
  pluginpath::ProviderContractClaim out;
  out.InputKinds = c.InputKinds;
  out.BoundaryAssembly = c.BoundaryAssembly;
  if (c.ArtifactDelimiters) {
    out.ArtifactDelimiters = pluginpath::PluginArtifactDelimitersClaim{c.ArtifactDelimiters->Left, c.ArtifactDelimiters->Right};
  }
  if (c.AssemblyNameAnnotation) {
    out.AssemblyNameAnnotation = pluginpath::PluginAssemblyNameAnnotationClaim{c.AssemblyNameAnnotation->Annotation,
                                                                             c.AssemblyNameAnnotation->RequireUnique};
  }
  out.ReusableInstance = c.ReusableInstance;
  out.CrossBoundaryLinking = c.CrossBoundaryLinking;
  out.Omits = c.Omits;
  out.BoundaryArtifacts = c.BoundaryArtifacts;
  out.NestSegment = c.NestSegment;
  out.SourceIgnore = c.SourceIgnore;
  return out;
}

std::optional<pluginpath::PluginContractClaim> PluginContractClaim(const types::Plugin& entity) {
  const bool detect = detectDeclared(entity);
  const types::PluginSpec& spec = entity.Spec;
  if (spec.Exports.empty() && spec.Provider.Contract.IsZero() && !detect) return std::nullopt;
  pluginpath::PluginContractClaim claim;
  for (const types::PluginExport& e : spec.Exports) claim.Exports.push_back({e.Name, e.Operates, e.Scope});
  claim.Contract = pluginContractClaim(spec.Provider.Contract);
  if (detect) claim.Detect = spec.Importer->Detect;
  return claim;
}

std::optional<std::vector<pluginpath::PluginCommandMirror>> PluginCommandsMirror(const types::Plugin& entity) {
  if (entity.Spec.Commands.empty()) return std::nullopt;
  std::vector<pluginpath::PluginCommandMirror> out;
  for (const types::PluginCommand& c : entity.Spec.Commands) {
    pluginpath::PluginCommandMirror m{c.Name, c.Description, {}};
    for (const types::PluginCommandFlag& f : c.Flags) {
      m.Flags.push_back({f.Name, f.Shorthand, f.Description, f.Type, f.Default});
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<wasm::PluginCLICommand> entityCommandMirror(const types::Plugin& entity) {
  std::vector<wasm::PluginCLICommand> out;
  for (const types::PluginCommand& c : entity.Spec.Commands) {
    wasm::PluginCLICommand cmd;
    cmd.Name = c.Name;
    cmd.Description = c.Description;
    for (const types::PluginCommandFlag& f : c.Flags) {
      cmd.Flags.push_back({f.Name, f.Shorthand, f.Description, f.Type, f.Default});
    }
    out.push_back(std::move(cmd));
  }
  return out;
}

wasm::EntityCuratedSurface ProjectCuratedSurface(const types::Plugin& entity) {
  wasm::EntityCuratedSurface s;
  for (const types::PluginExport& e : entity.Spec.Exports) s.ExportNames.push_back(e.Name);
  s.Capabilities = entity.DeclaredCapabilities();
  s.HasContract = !entity.Spec.Provider.Contract.IsZero();
  s.HasDetect = detectDeclared(entity);
  return s;
}

wasm::EntityInputs PluginEntityInputs(const types::Plugin& entity) {
  wasm::EntityInputs in;
  if (auto claim = WasmContractClaim(PluginContractClaim(entity))) in.Claim = std::move(*claim);
  in.CommandMirror = entityCommandMirror(entity);
  if (entity.Spec.Runtime) in.HostFunctions = entity.Spec.Runtime->HostFunctions;
  in.CuratedSurface = ProjectCuratedSurface(entity);
  in.Version = entity.Metadata.Version;
  return in;
}

std::optional<pluginpath::PluginRuntimeLimits> PluginRuntimeLimitsOf(const types::Plugin& entity) {
  if (!entity.Spec.Runtime) return std::nullopt;
  return pluginpath::PluginRuntimeLimits{entity.Spec.Runtime->MaxMemoryPages, entity.Spec.Runtime->TimeoutMs};
}

pluginpath::PluginEntityAnswer PluginEntityAnswerOf(const types::Plugin& entity) {
  return {entity.Coordinate(), PluginContractClaim(entity), PluginCommandsMirror(entity), PluginRuntimeLimitsOf(entity)};
}

}  // namespace vorlane::resolver
