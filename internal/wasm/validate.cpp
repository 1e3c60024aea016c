#include "internal/wasm/validate.h"

#include <vector>

#include "internal/pluginabi/pluginabi.h"
#include "internal/wasm/host.h"
#include "internal/wasm/manifest.h"
#include "internal/wasm/settings.h"
#include "pkg/plugintype/plugintype.h"
#include "platform/base/fmt.h"
#include "platform/base/utf8.h"

namespace vorlane::wasm {

namespace {

constexpr std::string_view kRetiredABIAdvice = "rebuild the plugin against the current plugin kit and publish it again";

Error rejected() { return Error(ErrWasmManifestRejected()); }

Error validateMinimumExports(const PluginDescriptor& d, std::string_view name, const plugintype::Entry& entry) {
  const plugintype::MinExport& min = entry.MinExport;
  if (min.Name.empty()) return nullptr;
  for (const PluginExport& e : d.Exports) {
    if (min.IsPrefix ? e.Name.starts_with(min.Name) : e.Name == min.Name) return nullptr;
  }
  if (min.IsPrefix) return Errorf("%s plugin %q declares no %s* export: %w", entry.Label, name, min.Name, rejected());
  return Errorf("%s plugin %q declares no %q export: %w", entry.Label, name, min.Name, rejected());
}

Error validateExportHostFunctions(const PluginDescriptor& d, std::string_view name) {
  for (const PluginExport& e : d.Exports) {
    if (e.HostFunctions.empty()) continue;
    const std::string subject = std::string(name) + "/" + e.Name;
    Error err = d.PluginType == "cli" ? validateHostFunctionsSubsetCLI(subject, d.PluginType, e.HostFunctions)
                                      : validateHostFunctionsSubset(subject, d.PluginType, e.HostFunctions);
    if (err) return err;
  }
  return nullptr;
}

Error validateExportCapabilities(const PluginDescriptor& d, std::string_view name) {
  for (const PluginExport& e : d.Exports) {
    if (!e.Operates.empty() && e.Operates != "patch" && e.Operates != "emit") {
      return Errorf("plugin %q export %q declares unknown operates %q (want %q, %q, or empty): %w", name, e.Name,
                    e.Operates, "patch", "emit", rejected());
    }
    if (!e.Scope.empty() && e.Scope != "own" && e.Scope != "host") {
      return Errorf("plugin %q export %q declares unknown scope %q (want %q, %q, or empty): %w", name, e.Name, e.Scope,
                    "own", "host", rejected());
    }
  }
  return nullptr;
}

Error validateContract(const PluginDescriptor& d, std::string_view name) {
  if (!d.Contract) return nullptr;
  const std::string& ba = d.Contract->BoundaryAssembly;
  if (!ba.empty() && ba != "none" && ba != "merge" && ba != "nest") {
    return Errorf("plugin %q declares unknown boundary_assembly %q (want %q, %q, %q, or empty): %w", name, ba, "none",
                  "merge", "nest", rejected());
  }
  if (d.Contract->AssemblyNameAnnotation && d.Contract->AssemblyNameAnnotation->Annotation.empty()) {
    return Errorf("plugin %q declares an assembly_name_annotation with an empty annotation key: %w", name, rejected());
  }
  return nullptr;
}

Error validateSettingsSchema(const PluginDescriptor& d, std::string_view name) {
  if (d.SettingsSchema.empty()) return nullptr;
  auto compiled = compileSettingsSchema(d.SettingsSchema.Text);
  if (!compiled) {
    return Errorf("plugin %q declares a settings_schema that is not a valid JSON Schema: %v: %w", name,
                  compiled.error(), rejected());
  }
  return nullptr;
}

Error validateCommands(const PluginDescriptor& d, std::string_view name) {
  for (size_t i = 0; i < d.Commands.size(); ++i) {
    if (d.Commands[i].Name.empty()) {
      return Errorf("plugin %q declares a command at index %d with an empty name: %w", name, i, rejected());
    }
  }
  return nullptr;
}

Error validateCapabilityNames(const PluginDescriptor& d, std::string_view name) {
  std::string_view phrase;
  if (d.PluginType == "provider") {
    phrase = "serves the capability";
  } else if (d.PluginType == "pipeline-step") {
    phrase = "declares compatibility with the provider capability";
  } else {
    return nullptr;
  }
  for (const std::string& cap : d.Capabilities) {
    if (cap.find(':') == std::string::npos) continue;
    return Errorf(
        "plugin %q (plugin_type %q) %s %q, which contains a colon; a Recipe's capability reference is read as the "
        "capability up to its last colon and a version pin after it, so no Recipe can name %q: report the "
        "capability name without a colon: %w",
        name, d.PluginType, phrase, cap, cap, rejected());
  }
  return nullptr;
}

bool isDetectKind(std::string_view is) {
  for (std::string_view k : detectKinds) {
    if (k == is) return true;
  }
  return false;
}

Error validateImporterContract(const PluginDescriptor& d, std::string_view name) {
  if (!d.Importer) return nullptr;
  if (d.PluginType != "importer") {
    return Errorf(
        "plugin %q (plugin_type %q) declares an importer recognition contract, which only an importer declares: %w",
        name, d.PluginType, rejected());
  }
  const std::vector<std::string> kinds(std::begin(detectKinds), std::end(detectKinds));
  for (size_t i = 0; i < d.Importer->Detect.size(); ++i) {
    const DetectSignature& sig = d.Importer->Detect[i];
    if (sig.Syntax.empty()) {
      return Errorf("plugin %q declares importer.detect[%d] with an empty syntax: %w", name, i, rejected());
    }
    for (const std::string& pattern : sig.Files) {
      if (!wellFormedPathPattern(pattern)) {
        return Errorf("plugin %q declares importer.detect[%d] with the file pattern %q, which is not well formed: %w",
                      name, i, pattern, rejected());
      }
    }
    for (size_t k = 0; k < sig.Match.size(); ++k) {
      const PathMatch& m = sig.Match[k];
      if (m.Path.empty()) {
        return Errorf("plugin %q declares importer.detect[%d].match[%d] with an empty path: %w", name, i, k,
                      rejected());
      }
      if (!isDetectKind(m.Is)) {
        return Errorf("plugin %q declares importer.detect[%d].match[%d] with is %q (want one of %q): %w", name, i, k,
                      m.Is, kinds, rejected());
      }
      if (!m.Equals.empty() && !m.Prefix.empty()) {
        return Errorf(
            "plugin %q declares importer.detect[%d].match[%d] with both equals and prefix; a predicate declares at "
            "most one: %w",
            name, i, k, rejected());
      }
    }
  }
  return nullptr;
}

Error validateLinkCapability(const PluginDescriptor& d, std::string_view name) {
  const std::string& publish = LinkPublishExport().Name();
  const std::string& resolve = LinkResolveExport().Name();
  bool hasPublish = false, hasResolve = false;
  for (const PluginExport& e : d.Exports) {
    hasPublish = hasPublish || e.Name == publish;
    hasResolve = hasResolve || e.Name == resolve;
  }
  const bool both = hasPublish && hasResolve;
  const bool linking = d.Contract && d.Contract->CrossBoundaryLinking;
  if (linking && !both) {
    return Errorf("plugin %q declares the cross-boundary linking capability but does not export both %q and %q: %w",
                  name, publish, resolve, rejected());
  }
  if (!linking && both) {
    return Errorf("plugin %q exports both %q and %q but does not declare the cross-boundary linking capability: %w",
                  name, publish, resolve, rejected());
  }
  return nullptr;
}

// One element of a character class: a rune, escaped or not. Mirrors the grammar of path
// patterns: the class element may not start with '-' or ']', a backslash needs a rune after it,
// the rune must be valid UTF-8, and the class must go on after it.
bool classElement(std::string_view& chunk) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return false;
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return false;
  }
  utf8::Decoded r = utf8::DecodeRune(chunk);
  if (r.rune == utf8::kRuneError && r.size == 1) return false;
  chunk.remove_prefix(static_cast<size_t>(r.size));
  return !chunk.empty();
}

}  // namespace

bool wellFormedPathPattern(std::string_view p) {
  while (!p.empty()) {
    const char c = p[0];
    if (c == '\\') {
      p.remove_prefix(1);
      if (p.empty()) return false;  // a trailing backslash escapes nothing
      p.remove_prefix(static_cast<size_t>(std::max(1, utf8::DecodeRune(p).size)));
      continue;
    }
    if (c != '[') {
      p.remove_prefix(1);
      continue;
    }
    p.remove_prefix(1);
    if (!p.empty() && p[0] == '^') p.remove_prefix(1);
    for (size_t ranges = 0;; ++ranges) {
      if (!p.empty() && p[0] == ']' && ranges > 0) {
        p.remove_prefix(1);
        break;
      }
      if (!classElement(p)) return false;
      if (p[0] == '-') {
        p.remove_prefix(1);
        if (!classElement(p)) return false;
      }
    }
  }
  return true;
}

std::string retiredABIRefusal::Text() const {
  return Sprintf("plugin %q declares abi_version %q, and this compiler speaks %q; %s: %s", plugin, declared,
                 abi::kABIVersion, kRetiredABIAdvice, pluginabi::ErrRetiredABIVersion().Text());
}

Unwrapped retiredABIRefusal::Unwrap() const {
  return Unwrapped::Many({Error(pluginabi::ErrRetiredABIVersion()), Error(ErrWasmManifestRejected())});
}

Error Validate(const PluginDescriptor& d, std::string_view name) {
  if (d.ABIVersion != abi::kABIVersion) {
    if (pluginabi::IsRetired(d.ABIVersion)) return Error::Make<retiredABIRefusal>(std::string(name), d.ABIVersion);
    return Errorf("plugin %q declares abi_version %q; host speaks %q: %w", name, d.ABIVersion, abi::kABIVersion,
                  rejected());
  }
  std::optional<plugintype::Entry> entry = plugintype::Lookup(d.PluginType);
  if (!entry) return Errorf("plugin %q declares unknown plugin_type %q: %w", name, d.PluginType, rejected());
  if (Error err = validateMinimumExports(d, name, *entry)) return err;
  if (Error err = validateExportHostFunctions(d, name)) return err;
  if (Error err = validateExportCapabilities(d, name)) return err;
  if (Error err = validateContract(d, name)) return err;
  if (Error err = validateSettingsSchema(d, name)) return err;
  if (Error err = validateCommands(d, name)) return err;
  if (Error err = validateCapabilityNames(d, name)) return err;
  if (Error err = validateImporterContract(d, name)) return err;
  return validateLinkCapability(d, name);
}

}  // namespace vorlane::wasm
