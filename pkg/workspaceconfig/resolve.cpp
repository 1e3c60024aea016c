#include "pkg/workspaceconfig/resolve.h"

#include <set>

#include "pkg/pathscope/hostpath.h"
#include "pkg/readscope/readscope.h"
#include "pkg/workspaceconfig/cioverlay.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/importers.h"
#include "pkg/workspaceconfig/load.h"
#include "pkg/workspaceconfig/origins.h"
#include "pkg/workspaceconfig/overlay.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::workspaceconfig {

namespace {

constexpr std::string_view kGovernanceRoles[] = {"annotation-transform", "label-transform", "ir-verdict", "render-verdict"};

template <class T>
void appendItems(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// What one configuration file adds, as read from it alone.
appendSlices additionsOf(const Config& layer) {
  appendSlices a;
  a.CatalogDirs = layer.Workspace.CatalogDirsAppend;
  a.Governance = layer.Plugins.GovernanceAppend;
  a.Linter = layer.Plugins.LinterAppend;
  a.Importer = layer.Plugins.ImporterAppend;
  a.Providers = layer.Plugins.ProvidersAppend;
  a.CLI = layer.Plugins.CLI;
  a.Releases = layer.Workspace.Releases;
  return a;
}

void clearAdditions(Config& c) {
  c.Workspace.CatalogDirsAppend.clear();
  c.Plugins.GovernanceAppend.clear();
  c.Plugins.LinterAppend.clear();
  c.Plugins.ImporterAppend.clear();
  c.Plugins.ProvidersAppend.clear();
  c.Plugins.CLI.clear();
  c.Workspace.Releases = {};
}

void resolveLayerRefPaths(std::vector<PluginRef>& refs, std::string_view dir) {
  for (PluginRef& r : refs) {
    if (!r.URI.empty() && !pathscope::host::IsAbs(r.URI) && !LooksLikeOCIURI(r.URI)) r.URI = resolveFilesystemPath(r.URI, dir);
    if (r.With) {
      for (std::string& s : r.With->Sources) s = resolveFilesystemPath(s, dir);
    }
  }
}

// A layer's own paths against the declaring file's directory; paths already absolute stay.
void resolveConfigPaths(Config& c, std::string_view dir) {
  if (c.Workspace.CatalogDirs) {
    for (std::string& d : *c.Workspace.CatalogDirs) d = resolveFilesystemPath(d, dir);
  }
  c.MCP.TLS.CertFile = resolveFilesystemPath(c.MCP.TLS.CertFile, dir);
  c.MCP.TLS.KeyFile = resolveFilesystemPath(c.MCP.TLS.KeyFile, dir);
  c.MCP.Authorization.JWKSFile = resolveFilesystemPath(c.MCP.Authorization.JWKSFile, dir);
  resolveLayerRefPaths(c.Plugins.Governance, dir);
  resolveLayerRefPaths(c.Plugins.Linter, dir);
  resolveLayerRefPaths(c.Plugins.Importer, dir);
}

void applyAppends(Config& c, const std::vector<appendSlices>& additions) {
  for (const appendSlices& a : additions) {
    if (!a.CatalogDirs.empty()) {
      if (!c.Workspace.CatalogDirs) c.Workspace.CatalogDirs.emplace();
      appendItems(*c.Workspace.CatalogDirs, a.CatalogDirs);
    }
    appendItems(c.Plugins.Governance, a.Governance);
    appendItems(c.Plugins.Linter, a.Linter);
    appendItems(c.Plugins.Importer, a.Importer);
    appendItems(c.Plugins.Providers, a.Providers);
    appendItems(c.Plugins.CLI, a.CLI);
    foldReleaseCatalogs(c.Workspace.Releases, a.Releases);
  }
}

Error checkUniqueProviderTargets(const Config& c) {
  std::set<std::string> seen;
  for (const PluginRef& r : c.Plugins.Providers) {
    if (!seen.insert(r.Capability).second) {
      return Errorf("workspaceconfig: capability %q is bound to more than one provider plugin; keep exactly one "
                    "plugins.providers entry per capability: %w",
                    r.Capability, Error(ErrDuplicateProviderTarget()));
    }
  }
  return nullptr;
}

Error checkCrossCuttingCapabilities(const Config& c) {
  const std::pair<const std::vector<PluginRef>*, std::string_view> lists[] = {
      {&c.Plugins.Governance, "governance"}, {&c.Plugins.Linter, "linter"}, {&c.Plugins.Importer, "importer"}};
  for (const auto& [refs, socket] : lists) {
    for (const PluginRef& r : *refs) {
      if (r.Capability.empty()) continue;
      return Errorf("workspaceconfig: the %s socket is bound by capability %q, but the cross-cutting sockets attach by "
                    "uri: their plugin serves no capability, so a capability lookup matches nothing; attach it with "
                    "`uri:` instead: %w",
                    socket, r.Capability, Error(ErrCapabilityOnCrossCuttingSocket()));
    }
  }
  return nullptr;
}

Error checkInertProviderFields(const Config& c) {
  for (const PluginRef& r : c.Plugins.Providers) {
    if (!r.With) continue;
    return Errorf("workspaceconfig: the provider socket binding for capability %q sets `with:`, but provider render "
                  "configuration belongs in the Recipe, not the workspace provider binding; remove it: %w",
                  r.Capability, Error(ErrInertFieldOnProviderSocket()));
  }
  return nullptr;
}

Error checkProviderCapabilityNames(const Config& c) {
  for (const PluginRef& r : c.Plugins.Providers) {
    if (r.Capability.find(':') == std::string::npos) continue;
    return Errorf("the provider socket binding for capability %q: a Recipe's capability reference is read as the "
                  "capability up to its last colon and a version pin after it, so the capability a binding names "
                  "carries no colon; bind the capability name alone and let each Recipe pin the version it needs: %w",
                  r.Capability, Error(ErrColonInProviderBindingCapability()));
  }
  return nullptr;
}

Error checkGovernanceRoles(const Config& c) {
  std::vector<std::string> roles(std::begin(kGovernanceRoles), std::end(kGovernanceRoles));
  const std::string joined = strings::Join(roles, ", ");
  for (const PluginRef& r : c.Plugins.Governance) {
    if (std::find(roles.begin(), roles.end(), r.Role) != roles.end()) continue;
    if (r.Role.empty()) {
      return Errorf("workspaceconfig: governance attachment %q declares no role; set `role:` to one of %s: %w", r.URI,
                    joined, Error(ErrGovernanceRoleInvalid()));
    }
    return Errorf("workspaceconfig: governance attachment %q declares unknown role %q; use one of %s: %w", r.URI, r.Role,
                  joined, Error(ErrGovernanceRoleInvalid()));
  }
  return nullptr;
}

// The read-scope guard of one cascade path: admitted, held (holding mode) or refused.
Result<bool> admitted(const std::string& root, const std::string& path, holdRecord* hold) {
  Error err = readscope::CheckConfigurationRead(root, path);
  if (!err) return true;
  if (hold == nullptr) return std::unexpected(err);
  hold->files.push_back(path);
  return false;
}

bool examinable(const std::string& path) { return static_cast<bool>(os::Stat(path)); }

}  // namespace

Error checkComposedPlugins(const Config& c, const std::vector<importerEntry>& importers) {
  if (Error err = checkUniqueProviderTargets(c)) return err;
  if (Error err = checkUniqueImporterAttachments(c.Plugins.Importer, importers)) return err;
  if (Error err = checkCrossCuttingCapabilities(c)) return err;
  if (Error err = checkInertProviderFields(c)) return err;
  if (Error err = checkProviderCapabilityNames(c)) return err;
  return checkGovernanceRoles(c);
}

Result<std::optional<ResolvedWorkspace>> resolve(const resolveRequest& req) {
  std::string start = req.start;
  if (start.empty()) {
    auto wd = os::Getwd();
    if (!wd) return std::unexpected(Errorf("workspaceconfig: getwd: %w", wd.error()));
    start = *wd;
  }
  auto absStart = pathscope::host::Abs(start);
  if (!absStart) return std::unexpected(Errorf("workspaceconfig: resolve start %s: %w", start, absStart.error()));
  auto found = discoverRoot(*absStart, req.namedRoot);
  if (!found) return std::unexpected(found.error());
  const std::string platform = req.platform.empty() ? runningPlatform() : req.platform;
  const EnvLookup lookup = req.lookup ? req.lookup : processEnvironment();

  Config composed = Defaults();
  Source source = Source::kDefaults;
  cascadeLayers layers;

  if (!req.withoutGlobal) {
    auto global = loadGlobalLayer(platform, lookup);
    if (!global) return std::unexpected(global.error());
    if (global->read) {
      Config& g = global->config;
      layers.importers.fromConfigFile(global->path, g);
      layers.catalogDirs.fromConfigFile(global->path, g);
      const std::string dir = pathscope::host::Dir(global->path);
      appendSlices adds = additionsOf(g);
      resolveAppendPaths(adds, dir);
      layers.additions.push_back(std::move(adds));
      layers.signing.add(g.Signing);
      clearAdditions(g);
      resolveConfigPaths(g, dir);
      composed = std::move(g);
      layers.files.push_back(global->path);
      layers.configFiles = 1;
      source = Source::kGlobal;
    }
  }

  const std::string end = req.namedRoot.empty() ? *absStart : found->root;
  for (const std::string& dir : cascadeDirs(found->root, end)) {
    const std::string file = pathscope::host::Join(dir, kWorkspaceConfigFile);
    auto fileAdmitted = admitted(found->root, file, req.hold);
    if (!fileAdmitted) return std::unexpected(fileAdmitted.error());
    if (*fileAdmitted && examinable(file)) {
      auto alone = load(file);
      if (!alone) return std::unexpected(alone.error());
      layers.importers.fromConfigFile(file, *alone);
      layers.catalogDirs.fromConfigFile(file, *alone);
      appendSlices adds = additionsOf(*alone);
      resolveAppendPaths(adds, dir);
      layers.additions.push_back(std::move(adds));
      layers.signing.add(alone->Signing);
      auto over = loadOverlayInto(file, composed);
      if (!over) return std::unexpected(over.error());
      clearAdditions(*over);
      resolveConfigPaths(*over, dir);
      composed = std::move(*over);
      layers.files.push_back(file);
      ++layers.configFiles;
      source = Source::kWorkspace;
    }
    const std::string overlay = pathscope::host::Join(dir, kCIOverlayFileName);
    auto overlayAdmitted = admitted(found->root, overlay, req.hold);
    if (!overlayAdmitted) return std::unexpected(overlayAdmitted.error());
    if (*overlayAdmitted && examinable(overlay)) {
      if (Error err = applyCIOverlay(layers, overlay)) return std::unexpected(err);
    }
  }

  if (req.hold != nullptr && !req.hold->files.empty()) {
    req.hold->root = found->root;
    req.hold->marker = found->marker;
    return std::optional<ResolvedWorkspace>();
  }

  applyAppends(composed, layers.additions);
  if (Error err = checkComposedPlugins(composed, layers.importers.entries())) return std::unexpected(err);

  auto applied = applyEnvOverlay(composed, lookup);
  if (!applied) return std::unexpected(applied.error());
  for (const std::string& variable : *applied) {
    if (variable == "VORLANE_CATALOG_DIRS") {
      layers.catalogDirs.fromEnvironment(variable, composed.Workspace.CatalogDirs.value_or(std::vector<std::string>{}));
    }
    layers.files.push_back("$" + variable);
  }

  if (Error err = resolveDefaultRegistry(composed, layers.files, lookup)) return std::unexpected(err);

  layers.signing.add(composed.Signing);
  composed.Signing.Required = layers.signing.required;
  composed.Signing.Kinds = layers.signing.kinds;

  detail::resolvedFields f;
  f.root = found->root;
  f.config = std::move(composed);
  f.source = source;
  f.marker = found->marker;
  f.files = std::move(layers.files);
  f.warnings = std::move(layers.warnings);
  f.configFiles = layers.configFiles;
  f.start = req.start;
  f.flagRoot = req.namedRoot;
  f.lookup = req.lookup;
  f.withoutGlobal = req.withoutGlobal;
  f.platform = req.platform;
  f.catalogDirsFrom = layers.catalogDirs.entries();
  return std::optional<ResolvedWorkspace>(newResolvedWorkspace(std::move(f)));
}

namespace {
Result<ResolvedWorkspace> resolveNoHold(resolveRequest req) {
  auto w = resolve(req);
  if (!w) return std::unexpected(w.error());
  return std::move(**w);
}
}  // namespace

Result<ResolvedWorkspace> ResolveOn(std::string_view platform, std::string_view start, std::string_view namedRoot,
                                    EnvLookup lookup) {
  return resolveNoHold({std::string(start), std::string(namedRoot), std::move(lookup), std::string(platform), false, nullptr});
}

Result<ResolvedWorkspace> ResolveWithoutGlobalOn(std::string_view platform, std::string_view start,
                                                 std::string_view namedRoot, EnvLookup lookup) {
  return resolveNoHold({std::string(start), std::string(namedRoot), std::move(lookup), std::string(platform), true, nullptr});
}

Result<ResolvedWorkspace> Resolve(std::string_view start, std::string_view namedRoot, EnvLookup lookup) {
  return ResolveOn(runningPlatform(), start, namedRoot, std::move(lookup));
}

}  // namespace vorlane::workspaceconfig
