#include "internal/wasm/crosscheck.h"

#include <algorithm>

#include "internal/wasm/host.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"

namespace vorlane::wasm {

namespace {

Error mismatch() { return Error(ErrWasmContractMismatch()); }

const PluginExport* findExport(const PluginDescriptor& d, std::string_view name) {
  for (const PluginExport& e : d.Exports) {
    if (e.Name == name) return &e;
  }
  return nullptr;
}

bool containsName(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

Error compareBool(std::string_view entity, std::string_view field, bool claimed, bool reported) {
  if (claimed == reported) return nullptr;
  return Errorf("entity %q declares %s %t but the plugin's describe() reports %t: %w", entity, field, claimed, reported,
                mismatch());
}

Error compareContracts(std::string_view entity, const ProviderContract& c, const ProviderContract& p) {
  if (Error err = compareBool(entity, "input_kinds.sourced", c.InputKinds.Sourced, p.InputKinds.Sourced)) return err;
  if (Error err = compareBool(entity, "input_kinds.synthesized", c.InputKinds.Synthesized, p.InputKinds.Synthesized)) {
    return err;
  }
  if (Error err = compareBool(entity, "input_kinds.artifacts_standalone", c.InputKinds.ArtifactsStandalone,
                              p.InputKinds.ArtifactsStandalone)) {
    return err;
  }
  if (c.BoundaryAssembly != p.BoundaryAssembly) {
    return Errorf("entity %q declares boundary_assembly %q but the plugin's describe() reports %q: %w", entity,
                  c.BoundaryAssembly, p.BoundaryAssembly, mismatch());
  }
  if (c.ArtifactDelimiters.has_value() != p.ArtifactDelimiters.has_value()) {
    return Errorf(
        "entity %q and the plugin's describe() disagree on whether artifact_delimiters is declared (entity "
        "declares=%t, plugin declares=%t): %w",
        entity, c.ArtifactDelimiters.has_value(), p.ArtifactDelimiters.has_value(), mismatch());
  }
  if (c.ArtifactDelimiters && !(*c.ArtifactDelimiters == *p.ArtifactDelimiters)) {
    return Errorf("entity %q declares artifact_delimiters %q/%q but the plugin's describe() reports %q/%q: %w", entity,
                  c.ArtifactDelimiters->Left, c.ArtifactDelimiters->Right, p.ArtifactDelimiters->Left,
                  p.ArtifactDelimiters->Right, mismatch());
  }
  if (c.AssemblyNameAnnotation.has_value() != p.AssemblyNameAnnotation.has_value()) {
    return Errorf(
        "entity %q and the plugin's describe() disagree on whether assembly_name_annotation is declared (entity "
        "declares=%t, plugin declares=%t): %w",
        entity, c.AssemblyNameAnnotation.has_value(), p.AssemblyNameAnnotation.has_value(), mismatch());
  }
  if (c.AssemblyNameAnnotation && !(*c.AssemblyNameAnnotation == *p.AssemblyNameAnnotation)) {
    return Errorf(
        "entity %q declares assembly_name_annotation %q (require_unique=%t) but the plugin's describe() reports %q "
        "(require_unique=%t): %w",
        entity, c.AssemblyNameAnnotation->Annotation, c.AssemblyNameAnnotation->RequireUnique,
        p.AssemblyNameAnnotation->Annotation, p.AssemblyNameAnnotation->RequireUnique, mismatch());
  }
  if (Error err = compareBool(entity, "reusable_instance", c.ReusableInstance, p.ReusableInstance)) return err;
  if (Error err = compareBool(entity, "cross_boundary_linking", c.CrossBoundaryLinking, p.CrossBoundaryLinking)) {
    return err;
  }
  if (Error err = compareBool(entity, "omits", c.Omits, p.Omits)) return err;
  if (Error err = compareBool(entity, "boundary_artifacts", c.BoundaryArtifacts, p.BoundaryArtifacts)) return err;
  if (c.NestSegment != p.NestSegment) {
    return Errorf("entity %q declares nest_segment %q but the plugin's describe() reports %q: %w", entity,
                  c.NestSegment, p.NestSegment, mismatch());
  }
  if (c.SourceIgnore) {
    const SourceIgnore reported = p.SourceIgnore.value_or(SourceIgnore{});
    if (c.SourceIgnore->Patterns != reported.Patterns) {
      return Errorf("entity %q declares source_ignore patterns %q but the plugin's describe() reports %q: %w", entity,
                    c.SourceIgnore->Patterns, reported.Patterns, mismatch());
    }
    if (c.SourceIgnore->Files != reported.Files) {
      return Errorf("entity %q declares source_ignore files %q but the plugin's describe() reports %q: %w", entity,
                    c.SourceIgnore->Files, reported.Files, mismatch());
    }
  }
  return nullptr;
}

std::string pathMatchText(const PathMatch& m) {
  std::string out = Sprintf("path %q is %q", m.Path, m.Is);
  if (!m.Equals.empty()) out += Sprintf(" equals %q", m.Equals);
  if (!m.Prefix.empty()) out += Sprintf(" prefix %q", m.Prefix);
  return out;
}

Error compareDetect(std::string_view entity, const std::vector<DetectSignature>& claimed,
                    const std::vector<DetectSignature>& reported) {
  if (claimed.size() != reported.size()) {
    return Errorf("entity %q records %d importer.detect signature(s) but the plugin's describe() reports %d: %w",
                  entity, claimed.size(), reported.size(), mismatch());
  }
  for (size_t i = 0; i < claimed.size(); ++i) {
    const DetectSignature& c = claimed[i];
    const DetectSignature& p = reported[i];
    if (c.Syntax != p.Syntax) {
      return Errorf("entity %q records importer.detect[%d].syntax %q but the plugin's describe() reports %q: %w",
                    entity, i, c.Syntax, p.Syntax, mismatch());
    }
    if (c.Files != p.Files) {
      return Errorf("entity %q records importer.detect[%d].files %q but the plugin's describe() reports %q: %w",
                    entity, i, c.Files, p.Files, mismatch());
    }
    if (c.Match.size() != p.Match.size()) {
      return Errorf(
          "entity %q records %d importer.detect[%d].match predicate(s) but the plugin's describe() reports %d: %w",
          entity, c.Match.size(), i, p.Match.size(), mismatch());
    }
    for (size_t k = 0; k < c.Match.size(); ++k) {
      if (c.Match[k] == p.Match[k]) continue;
      return Errorf("entity %q records importer.detect[%d].match[%d] as %s but the plugin's describe() reports %s: %w",
                    entity, i, k, pathMatchText(c.Match[k]), pathMatchText(p.Match[k]), mismatch());
    }
  }
  return nullptr;
}

std::string flagText(const PluginCommandFlag& f) {
  return Sprintf("--%s(shorthand=%q,description=%q,type=%q,default=%q)", f.Name, f.Shorthand, f.Description, f.Type,
                 f.Default);
}

}  // namespace

Error CrossCheckContract(std::string_view entityName, const std::vector<EntityExportClaim>& exports,
                         const std::optional<ProviderContract>& contract,
                         const std::optional<std::vector<DetectSignature>>& detect, const PluginDescriptor& record) {
  for (const EntityExportClaim& claim : exports) {
    const PluginExport* e = findExport(record, claim.Name);
    if (e == nullptr) {
      return Errorf("entity %q claims export %q, which the plugin's describe() does not declare: %w", entityName,
                    claim.Name, mismatch());
    }
    if (claim.Operates != e->Operates) {
      return Errorf("entity %q export %q declares operates %q but the plugin's describe() reports %q: %w", entityName,
                    claim.Name, claim.Operates, e->Operates, mismatch());
    }
    if (claim.Scope != e->Scope) {
      return Errorf("entity %q export %q declares scope %q but the plugin's describe() reports %q: %w", entityName,
                    claim.Name, claim.Scope, e->Scope, mismatch());
    }
  }
  if (contract) {
    if (Error err = compareContracts(entityName, *contract, record.Contract.value_or(ProviderContract{}))) return err;
  }
  if (detect) {
    static const std::vector<DetectSignature> kNone;
    if (Error err = compareDetect(entityName, *detect, record.Importer ? record.Importer->Detect : kNone)) return err;
  }
  return nullptr;
}

Error crossCheckDeclaredCapabilities(std::string_view entityName, const std::vector<std::string>& capabilities,
                                     const PluginDescriptor& record) {
  std::vector<std::string> missing;
  for (const std::string& cap : capabilities) {
    if (!containsName(record.Capabilities, cap)) missing.push_back(cap);
  }
  if (missing.empty()) return nullptr;
  return Errorf(
      "entity %q lists capabilities %q, which the plugin's describe() does not report (it reports %q); remove them "
      "from the list, which may name only capabilities the plugin reports: %w",
      entityName, missing, record.Capabilities, mismatch());
}

Error crossCheckHostFunctions(std::string_view pluginName, const std::vector<std::string>& imported,
                              const PluginDescriptor& record) {
  std::vector<std::string> declared;
  for (const PluginExport& e : record.Exports) declared.insert(declared.end(), e.HostFunctions.begin(), e.HostFunctions.end());
  std::sort(declared.begin(), declared.end());
  declared.erase(std::unique(declared.begin(), declared.end()), declared.end());
  for (const std::string& name : declared) {
    if (!containsName(imported, name)) {
      return Errorf("plugin %q declares host function %q in describe() that its wasm does not import: %w", pluginName,
                    name, Error(ErrWasmManifestRejected()));
    }
  }
  for (const std::string& name : imported) {
    if (!std::binary_search(declared.begin(), declared.end(), name)) {
      return Errorf("plugin %q imports host function %q that its describe() does not declare: %w", pluginName, name,
                    Error(ErrWasmManifestRejected()));
    }
  }
  return nullptr;
}

bool CommandMirrorsEqual(const std::vector<PluginCLICommand>& mirror, const std::vector<PluginCLICommand>& commands) {
  // Name, description and every flag field, position by position: the whole record.
  return mirror == commands;
}

std::string FormatCommandMirror(const std::vector<PluginCLICommand>& commands) {
  std::string out = "[";
  for (size_t i = 0; i < commands.size(); ++i) {
    const PluginCLICommand& c = commands[i];
    if (i > 0) out += ", ";
    out += c.Name + "=" + strconv::Quote(c.Description);
    if (c.Flags.empty()) continue;
    out += "{";
    for (size_t j = 0; j < c.Flags.size(); ++j) {
      if (j > 0) out += ", ";
      out += flagText(c.Flags[j]);
    }
    out += "}";
  }
  return out + "]";
}

bool isZero(const ProviderContract& c) {
  return !c.InputKinds.Sourced && !c.InputKinds.Synthesized && !c.InputKinds.ArtifactsStandalone &&
         c.BoundaryAssembly.empty() && !c.ArtifactDelimiters && !c.AssemblyNameAnnotation && !c.ReusableInstance &&
         !c.CrossBoundaryLinking && !c.Omits && !c.BoundaryArtifacts;
}

std::vector<std::string> UnderDeclaredNotices(const std::vector<std::string>& exportNames,
                                              const std::vector<std::string>& capabilities, bool hasContract,
                                              bool hasDetect, const PluginDescriptor& record) {
  std::vector<std::string> notices;
  for (const PluginExport& e : record.Exports) {
    if (!containsName(exportNames, e.Name)) {
      notices.push_back(Sprintf("plugin describe() offers export %q the entity does not declare", e.Name));
    }
  }
  for (const std::string& cap : record.Capabilities) {
    if (!containsName(capabilities, cap)) {
      notices.push_back(Sprintf("plugin describe() reports capability %q the entity does not declare", cap));
    }
  }
  if (!hasContract && record.Contract && !isZero(*record.Contract)) {
    notices.push_back("plugin describe() reports a render-behavior contract the entity does not declare");
  }
  if (!hasDetect && record.Importer && !record.Importer->Detect.empty()) {
    notices.push_back(
        "plugin describe() reports importer recognition signatures the entity does not record, so an import naming "
        "no format recognises none of this importer's sources until the entity records them");
  }
  return notices;
}

}  // namespace vorlane::wasm
