#include "pkg/resolver/pluginspec.h"

#include "internal/wasm/provindex/provindex.h"
#include "pkg/digest/digest.h"

namespace vorlane::resolver {

bool offeredIdentities::enter(const std::string& uri, const std::string& version) {
  std::lock_guard lock(mu_);
  return seen_.emplace(uri, version).second;
}

const Provenance& ProcessProvenance() {
  // The process's index and the identities offered to it, for the process's lifetime.
  static const Provenance* p = new Provenance{[] { return wasm::provindex::DefaultIndexPath(); },
                                              &wasm::provindex::Upsert, std::make_shared<offeredIdentities>()};
  return *p;
}

void recordProvenance(const os::Context& ctx, const pluginpath::ResolvedPlugin& resolved, const Provenance& provenance) {
  if (resolved.URI.empty() || resolved.Bytes.empty()) return;
  if (provenance.Offered && !provenance.Offered->enter(resolved.URI, resolved.Version)) return;
  const std::optional<std::string> path = provenance.IndexPath ? provenance.IndexPath() : std::nullopt;
  if (!path || !provenance.Upsert) return;
  // Loading a plug-in never depends on the index.
  (void)provenance.Upsert(ctx, *path, digest::ContentDigest(resolved.Bytes), resolved.URI, resolved.Version,
                          static_cast<int64_t>(resolved.Bytes.size()), os::WallNow());
}

std::optional<wasm::ProviderContract> wasmContract(const std::optional<pluginpath::ProviderContractClaim>& claim) {
  if (!claim) return std::nullopt;
  wasm::ProviderContract c;
  c.InputKinds.Sourced = claim->InputKinds.Sourced;
  c.InputKinds.Synthesized = claim->InputKinds.Synthesized;
  c.InputKinds.ArtifactsStandalone = claim->InputKinds.ArtifactsStandalone;
  c.BoundaryAssembly = claim->BoundaryAssembly;
  if (claim->ArtifactDelimiters) {
    c.ArtifactDelimiters = wasm::ArtifactDelimiters{claim->ArtifactDelimiters->Left, claim->ArtifactDelimiters->Right};
  }
  if (claim->AssemblyNameAnnotation) {
    c.AssemblyNameAnnotation = wasm::AssemblyNameAnnotation{claim->AssemblyNameAnnotation->Annotation,
                                                            claim->AssemblyNameAnnotation->RequireUnique};
  }
  c.ReusableInstance = claim->ReusableInstance;
  c.CrossBoundaryLinking = claim->CrossBoundaryLinking;
  c.Omits = claim->Omits;
  c.BoundaryArtifacts = claim->BoundaryArtifacts;
  c.NestSegment = claim->NestSegment;
  if (claim->SourceIgnore) c.SourceIgnore = wasm::SourceIgnore{claim->SourceIgnore->Patterns, claim->SourceIgnore->Files};
  return c;
}

std::optional<wasm::EntityContractClaim> WasmContractClaim(const std::optional<pluginpath::PluginContractClaim>& claim) {
  if (!claim) return std::nullopt;
  wasm::EntityContractClaim out;
  for (const pluginpath::PluginExportClaim& e : claim->Exports) out.Exports.push_back({e.Name, e.Operates, e.Scope});
  out.Contract = wasmContract(claim->Contract);
  if (claim->Detect) {
    std::vector<wasm::DetectSignature> detect;
    for (const types::PluginDetectSignature& d : *claim->Detect) {
      wasm::DetectSignature sig;
      sig.Syntax = d.Syntax;
      sig.Files = d.Files;
      for (const types::PluginPathMatch& m : d.Match) sig.Match.push_back({m.Path, m.Is, m.Equals, m.Prefix});
      detect.push_back(std::move(sig));
    }
    out.Detect = std::move(detect);
  }
  return out;
}

wasm::PluginSpec PluginSpec(const os::Context& ctx, std::string_view name, const pluginpath::ResolvedPlugin& resolved,
                            const Provenance& provenance) {
  recordProvenance(ctx, resolved, provenance);
  wasm::PluginSpec spec;
  spec.Name = std::string(name);
  spec.Bytes = resolved.Bytes;
  spec.Contract = WasmContractClaim(resolved.Contract);
  if (resolved.Limits) {
    spec.MaxMemoryPages = resolved.Limits->MaxMemoryPages;
    spec.TimeoutMs = resolved.Limits->TimeoutMs;
  }
  if (resolved.Commands) {
    spec.CommandsMirrored = true;
    for (const pluginpath::PluginCommandMirror& c : *resolved.Commands) {
      wasm::PluginCLICommand cmd;
      cmd.Name = c.Name;
      cmd.Description = c.Description;
      for (const pluginpath::PluginCommandFlagMirror& f : c.Flags) {
        cmd.Flags.push_back({f.Name, f.Shorthand, f.Description, f.Type, f.Default});
      }
      spec.Commands.push_back(std::move(cmd));
    }
  }
  return spec;
}

}  // namespace vorlane::resolver
