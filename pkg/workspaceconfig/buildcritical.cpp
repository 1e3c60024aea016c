#include "pkg/workspaceconfig/buildcritical.h"

#include <set>

#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/resolve.h"
#include "pkg/workspaceconfig/resolved.h"
#include "pkg/workspaceconfig/sockets.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::workspaceconfig {

namespace {

// The key under plugins of a socket: its name, but "providers" for the provider socket.
std::string socketKey(const Socket& s) { return s == SocketProvider() ? "providers" : s.String(); }

std::string identityFor(const std::string& key, const PluginRef& ref) {
  return key == "providers" ? providerBindingKey(ref) : pluginAttachmentKey(ref);
}

}  // namespace

std::vector<socketField> buildCriticalSocketFields(bool all, const Config& c) {
  std::vector<socketField> out;
  for (const PluginSocket& s : PluginSockets(c)) {
    if (all) {
      out.push_back({socketKey(s.Socket), s.Refs});
      continue;
    }
    std::vector<PluginRef> kept = s.RefsByTier(SocketTierBuildCritical);
    if (!kept.empty()) out.push_back({socketKey(s.Socket), std::move(kept)});
  }
  return out;
}

std::string providerBindingKey(const PluginRef& ref) { return ref.Capability; }

std::string pluginAttachmentKey(const PluginRef& ref) {
  std::string key = ref.URI;
  key.push_back('\0');
  key += ref.Capability;
  key.push_back('\0');
  key += ref.Function;
  return key;
}

std::string pluginRefLabel(const PluginRef& ref) {
  if (!ref.Capability.empty() && !ref.URI.empty()) return Sprintf("capability %q (%s)", ref.Capability, ref.URI);
  if (!ref.Capability.empty()) return Sprintf("capability %q", ref.Capability);
  return Sprintf("uri %q", ref.URI);
}

std::vector<BuildCriticalBinding> globalOnlyRefs(const std::string& key, const std::vector<PluginRef>& full,
                                                 const std::vector<PluginRef>& other) {
  std::set<std::string> present;
  for (const PluginRef& r : other) present.insert(identityFor(key, r));
  std::vector<BuildCriticalBinding> out;
  for (const PluginRef& r : full) {
    if (!present.contains(identityFor(key, r))) out.push_back({"plugins." + key, pluginRefLabel(r)});
  }
  return out;
}

std::string BuildCriticalWarning(const std::vector<BuildCriticalBinding>& bindings) {
  std::vector<std::string> parts;
  parts.reserve(bindings.size());
  for (const auto& b : bindings) parts.push_back(b.Field + " " + b.Identity);
  return Sprintf(
      "warning: this build depends on configuration present only in your global config and absent from this workspace "
      "(%s); run `vorlane config capture` to pin it into the workspace for a reproducible build\n",
      strings::Join(parts, ", "));
}

Result<std::vector<BuildCriticalBinding>> ResolvedWorkspace::GlobalOnlyBuildCritical(bool all) const {
  auto without = ResolveWithoutGlobalOn(platform_.empty() ? runningPlatform() : platform_, start_, flagRoot_, lookup_);
  if (!without) return std::unexpected(without.error());
  const workspaceconfig::Config local = without->Config();
  std::vector<socketField> otherFields = buildCriticalSocketFields(all, local);
  std::vector<BuildCriticalBinding> out;
  for (const socketField& f : buildCriticalSocketFields(all, config_)) {
    std::vector<PluginRef> none;
    const std::vector<PluginRef>* other = &none;
    for (const socketField& o : otherFields) {
      if (o.Key == f.Key) {
        other = &o.Refs;
        break;
      }
    }
    for (auto& b : globalOnlyRefs(f.Key, f.Refs, *other)) out.push_back(std::move(b));
  }
  const std::vector<std::string> localDirs = local.Workspace.CatalogDirs.value_or(std::vector<std::string>{});
  const std::set<std::string> known(localDirs.begin(), localDirs.end());
  for (const std::string& dir : config_.Workspace.CatalogDirs.value_or(std::vector<std::string>{})) {
    if (!known.contains(dir)) out.push_back({"workspace.catalog_dirs", dir});
  }
  return out;
}

}  // namespace vorlane::workspaceconfig
