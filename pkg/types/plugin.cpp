#include "pkg/types/plugin.h"

#include <utility>

#include "pkg/types/conditions.h"

namespace vorlane::types {

bool PluginSpecProviderContract::IsZero() const {
  return InputKinds.IsEmpty() && BoundaryAssembly.empty() && !ArtifactDelimiters && !AssemblyNameAnnotation &&
         !ReusableInstance && !CrossBoundaryLinking && !Omits && !BoundaryArtifacts && NestSegment.empty() &&
         !SourceIgnore;
}

namespace {

// The list of a block that may be absent; an empty list stays absent on a new block.
template <class Block>
void setBlockCapabilities(std::optional<Block>& block, std::vector<std::string> capabilities) {
  if (!block && capabilities.empty()) return;
  if (!block) block.emplace();
  block->Capabilities = std::move(capabilities);
}

}  // namespace

void PluginSpec::SetCapabilitiesFor(std::string_view pluginType, std::vector<std::string> capabilities) {
  if (pluginType == kPluginTypeProvider) Provider.Capabilities = std::move(capabilities);
  else if (pluginType == kPluginTypePipelineStep) setBlockCapabilities(PipelineStep, std::move(capabilities));
  else if (pluginType == kPluginTypeParser) setBlockCapabilities(Parser, std::move(capabilities));
  else if (pluginType == kPluginTypeImporter) setBlockCapabilities(Importer, std::move(capabilities));
}

std::string Plugin::Coordinate() const { return Metadata.PluginType + "/" + Metadata.Name; }

std::string Plugin::ArtifactReference() const { return Coordinate(); }

std::vector<std::string> Plugin::DeclaredCapabilities() const {
  const std::string& t = Metadata.PluginType;
  if (t == kPluginTypeProvider) return Spec.Provider.Capabilities;
  if (t == kPluginTypePipelineStep) return Spec.PipelineStep ? Spec.PipelineStep->Capabilities : std::vector<std::string>{};
  if (t == kPluginTypeParser) return Spec.Parser ? Spec.Parser->Capabilities : std::vector<std::string>{};
  if (t == kPluginTypeImporter) return Spec.Importer ? Spec.Importer->Capabilities : std::vector<std::string>{};
  return {};
}

Error ValidateWellKnownAnnotationScopes(const Plugin& p) {
  const PluginSpecProviderContractInputKinds& kinds = p.Spec.Provider.Contract.InputKinds;
  for (const WellKnownAnnotation& a : p.Spec.Provider.WellKnownAnnotations) {
    for (const std::string& scope : a.Scope) {
      bool claimed = true;
      if (scope == "sourced") claimed = kinds.Sourced;
      else if (scope == "synthesized") claimed = kinds.Synthesized;
      else if (scope == "artifactsStandalone") claimed = kinds.ArtifactsStandalone;
      if (claimed) continue;
      return Errorf(
          "provider %q declares well-known annotation %q at scope %q, but its contract.inputKinds.%s is not claimed; "
          "declare the key only at a scope the provider renders, or claim the input kind: %w",
          p.Metadata.Name, a.Key, scope, scope, ErrWellKnownAnnotationScope());
    }
  }
  return nullptr;
}

}  // namespace vorlane::types
