#include "pkg/workspaceconfig/cioverlay.h"

#include <algorithm>

#include "pkg/pathscope/hostpath.h"
#include "pkg/workspaceconfig/generic.h"
#include "pkg/workspaceconfig/load.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::workspaceconfig {

namespace {

template <class T>
void appendTo(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void resolveRefPaths(std::vector<PluginRef>& refs, std::string_view dir) {
  for (PluginRef& r : refs) {
    if (!r.URI.empty() && !pathscope::host::IsAbs(r.URI) && !LooksLikeOCIURI(r.URI)) r.URI = resolveFilesystemPath(r.URI, dir);
    if (r.With) {
      for (std::string& s : r.With->Sources) s = resolveFilesystemPath(s, dir);
    }
  }
}

std::vector<std::string> sortedKeys(const types::Any& v) {
  std::vector<std::string> keys = detail::keysOf(v);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

void resolveAppendPaths(appendSlices& adds, std::string_view dir) {
  for (std::string& d : adds.CatalogDirs) d = resolveFilesystemPath(d, dir);
  resolveRefPaths(adds.Governance, dir);
  resolveRefPaths(adds.Linter, dir);
  resolveRefPaths(adds.Importer, dir);
}

void signingAccumulator::add(const SigningConfig& s) {
  if (s.Required) required = true;
  for (const std::string& k : s.Kinds) {
    if (seen.insert(k).second) kinds.push_back(k);
  }
}

std::vector<std::string> ignoredSubKeys(std::string_view prefix, const types::Any& value,
                                        const std::set<std::string, std::less<>>& allowed) {
  std::vector<std::string> out;
  if (!detail::isMapping(value)) return out;
  for (const std::string& k : sortedKeys(value)) {
    if (!allowed.contains(k)) out.push_back(std::string(prefix) + "." + k);
  }
  return out;
}

std::vector<std::string> ignoredLintKeys(const types::Any& value) {
  std::vector<std::string> out;
  if (!detail::isMapping(value)) return out;
  for (const std::string& k : sortedKeys(value)) {
    if (k == "publishing_discipline") {
      appendTo(out, ignoredSubKeys("lint.publishing_discipline", *detail::member(value, k), {}));
    } else {
      out.push_back("lint." + k);
    }
  }
  return out;
}

std::vector<std::string> ciNonAdditiveKeysIn(const types::Any& top) {
  std::vector<std::string> out;
  for (const std::string& k : sortedKeys(top)) {
    const types::Any& v = *detail::member(top, k);
    if (k == "lint") {
      appendTo(out, ignoredLintKeys(v));
    } else if (k == "plugins") {
      // every key there is a list, and every list adds
    } else if (k == "signing") {
      appendTo(out, ignoredSubKeys("signing", v, {"required", "kinds"}));
    } else if (k == "workspace") {
      appendTo(out, ignoredSubKeys("workspace", v, {"catalog_dirs", "catalog_dirs_append"}));
    } else {
      out.push_back(k);
    }
  }
  return out;
}

std::vector<std::string> ciNonAdditiveKeys(std::string_view bytes) {
  auto doc = detail::decodeGeneric(bytes);
  if (!doc || !detail::isMapping(*doc)) return {};
  return ciNonAdditiveKeysIn(*doc);
}

std::string ciIgnoredKeyWarning(std::string_view path, std::string_view key) {
  return Sprintf(
      "%s: ignoring non-additive key %q (the CI-owned overlay is additive-only and cannot override the base config)",
      path, key);
}

Result<ciOverlay> loadCIOverlay(const std::string& path) {
  auto bytes = os::ReadTextFile(path);
  if (!bytes) return std::unexpected(Errorf("workspaceconfig: read %s: %w", path, bytes.error()));
  if (Error err = validateBytes(*bytes, path)) return std::unexpected(err);
  ciOverlay out{Defaults(), {}};
  if (Error err = record::UnmarshalYAML(*bytes, out.config)) {
    return std::unexpected(Errorf("workspaceconfig: typed unmarshal %s: %w", path, err));
  }
  if (Error err = validateSigningKinds(out.config.Signing.Kinds)) return std::unexpected(Errorf("%s: %w", path, err));
  out.ignored = ciNonAdditiveKeys(*bytes);
  return out;
}

appendSlices foldCIAdditive(const Config& overlay) {
  appendSlices a;
  if (overlay.Workspace.CatalogDirs) a.CatalogDirs = *overlay.Workspace.CatalogDirs;
  appendTo(a.CatalogDirs, overlay.Workspace.CatalogDirsAppend);
  const PluginsConfig& p = overlay.Plugins;
  a.Governance = p.Governance;
  appendTo(a.Governance, p.GovernanceAppend);
  a.Linter = p.Linter;
  appendTo(a.Linter, p.LinterAppend);
  a.Importer = p.Importer;
  appendTo(a.Importer, p.ImporterAppend);
  a.Providers = p.Providers;
  appendTo(a.Providers, p.ProvidersAppend);
  a.CLI = p.CLI;
  return a;
}

Error applyCIOverlay(cascadeLayers& layers, const std::string& path) {
  auto overlay = loadCIOverlay(path);
  if (!overlay) return overlay.error();
  layers.catalogDirs.fromCIOverlay(path, overlay->config);
  layers.importers.fromCIOverlay(path, overlay->config);
  appendSlices adds = foldCIAdditive(overlay->config);
  resolveAppendPaths(adds, pathscope::host::Dir(path));
  layers.additions.push_back(std::move(adds));
  layers.signing.add(overlay->config.Signing);
  layers.files.push_back(path);
  ++layers.configFiles;
  for (const std::string& key : overlay->ignored) layers.warnings.push_back(ciIgnoredKeyWarning(path, key));
  return nullptr;
}

}  // namespace vorlane::workspaceconfig
