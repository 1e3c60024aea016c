#include "pkg/resolver/pluginspec.h"

#include <mutex>
#include <set>
#include <utility>

#include "internal/wasm/provindex/provindex.h"
#include "pkg/digest/digest.h"

namespace vorlane::resolver {

namespace {

// The identities already offered to the index in this process; only grows.
struct recordedIdentities {
  std::mutex mu;  // guards seen
  std::set<std::pair<std::string, std::string>> seen;

  // True for exactly one caller per identity.
  bool enter(const std::string& uri, const std::string& version) {
    std::lock_guard lock(mu);
    return seen.emplace(uri, version).second;
  }
};

recordedIdentities& provenanceRecorded() {
  static recordedIdentities r;
  return r;
}

}  // namespace

provenanceIndexPathFunc& provenanceIndexPath() {
  static provenanceIndexPathFunc f = [] { return wasm::provindex::DefaultIndexPath(); };
  return f;
}

provenanceUpsertFunc& provenanceUpsert() {
  static provenanceUpsertFunc f = &wasm::provindex::Upsert;
  return f;
}

void recordProvenance(const pluginpath::ResolvedPlugin& resolved) {
  if (resolved.URI.empty() || resolved.Bytes.empty()) return;
  if (!provenanceRecorded().enter(resolved.URI, resolved.Version)) return;
  const provenanceIndexPathFunc where = provenanceIndexPath();
  const std::optional<std::string> path = where ? where() : std::nullopt;
  if (!path) return;
  const provenanceUpsertFunc upsert = provenanceUpsert();
  if (!upsert) return;
  // Loading a plug-in never depends on the index.
  (void)upsert(*path, digest::ContentDigest(resolved.Bytes), resolved.URI, resolved.Version,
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
    for (const pluginpath::PluginDetectClaim& d : *claim->Detect) {
      wasm::DetectSignature sig;
      sig.Syntax = d.Syntax;
      sig.Files = d.Files;
      for (const pluginpath::PluginPathMatchClaim& m : d.Match) sig.Match.push_back({m.Path, m.Is, m.Equals, m.Prefix});
      detect.push_back(std::move(sig));
    }
    out.Detect = std::move(detect);
  }
  return out;
}

wasm::PluginSpec PluginSpec(std::string_view name, const pluginpath::ResolvedPlugin& resolved) {
  recordProvenance(resolved);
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
