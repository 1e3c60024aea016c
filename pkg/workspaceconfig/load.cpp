#include "pkg/workspaceconfig/load.h"

#include <algorithm>

#include "pkg/entitykind/entitykind.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/workspaceconfig/catalogdirs.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/generic.h"
#include "pkg/workspaceconfig/sockets.h"
#include "platform/base/fmt.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::workspaceconfig {

namespace {

const types::List* listMember(const types::Any& v, std::string_view key) {
  const types::Any* m = detail::member(v, key);
  return m == nullptr ? nullptr : m->As<types::List>();
}

bool emptyOrAbsentText(const types::Any& entry, std::string_view key) {
  const types::Any* m = detail::member(entry, key);
  if (m == nullptr || m->IsAbsent()) return true;
  const std::string* t = m->As<std::string>();
  return t != nullptr && t->empty();
}

}  // namespace

Error checkConfigShape(const types::Any& doc, std::string_view path) {
  const types::Any* ws = detail::member(doc, "workspace");
  if (ws != nullptr && ws->IsAbsent()) {
    return Errorf(
        "workspaceconfig: %s: `workspace` must be a mapping; write `workspace: {}` to mark a workspace root with no "
        "catalog directories: %w",
        path, Error(ErrWorkspaceConfigInvalid()));
  }
  if (ws != nullptr && detail::isMapping(*ws)) {
    const std::pair<std::string_view, std::string_view> moved[] = {
        {"default_registry", "default_registry"}, {"offline", "offline"}, {"auto_pull", "auto_pull"},
        {"cache_dir", "artifact_cache_dir"}};
    for (const auto& [key, instead] : moved) {
      if (detail::member(*ws, key) != nullptr) {
        return Errorf("workspaceconfig: %s: `%s` moved to the top level; set top-level `%s`, not under `workspace`: %w",
                      path, key, instead, Error(ErrWorkspaceConfigInvalid()));
      }
    }
  }
  if (detail::member(doc, "cache") != nullptr) {
    return Errorf("workspaceconfig: %s: the `cache` block was renamed to `parse_cache`: %w", path,
                  Error(ErrWorkspaceConfigInvalid()));
  }
  return nullptr;
}

Error checkRegistryHosts(const types::Any& doc, std::string_view path) {
  const types::List* registries = listMember(doc, "registries");
  if (registries == nullptr) return nullptr;
  for (size_t i = 0; i < registries->size(); ++i) {
    const std::string* host = detail::textMember((*registries)[i], "host");
    if (host == nullptr) continue;
    if (Error err = registryhost::Check(Sprintf("registries[%d].host", i), *host)) {
      return Errorf("%s: %v: %w", path, err, Error(ErrWorkspaceConfigInvalid()));
    }
  }
  return nullptr;
}

Error checkProviderBindingForms(const types::Any& doc, std::string_view path) {
  const types::Any* plugins = detail::member(doc, "plugins");
  if (plugins == nullptr || !detail::isMapping(*plugins)) return nullptr;
  for (std::string_view key : {"providers", "providers_append"}) {
    const types::List* list = listMember(*plugins, key);
    if (list == nullptr) continue;
    for (size_t i = 0; i < list->size(); ++i) {
      const types::Any& entry = (*list)[i];
      const std::string* uri = detail::textMember(entry, "uri");
      if (uri == nullptr || !uri->starts_with("oci://")) continue;
      const std::string* capability = detail::textMember(entry, "capability");
      return Errorf(
          "%s: plugins.%s[%d] binds capability %q to %q, which is where a plugin is published rather than which "
          "plugin it is; a provider binding names its plugin by its identity \u2014 write `uri: provider/<name>`, "
          "with an optional `:<version>`: %w",
          path, key, i, capability == nullptr ? std::string() : *capability, *uri, Error(ErrWorkspaceConfigInvalid()));
    }
  }
  return nullptr;
}

Error checkVerdictAttachmentsNamePlugin(const types::Any& doc, std::string_view path) {
  const types::Any* plugins = detail::member(doc, "plugins");
  if (plugins == nullptr || !detail::isMapping(*plugins)) return nullptr;
  for (const Socket& socket : entryFunctionSockets()) {
    for (const std::string& key : {socket.String(), socket.String() + "_append"}) {
      const types::List* list = listMember(*plugins, key);
      if (list == nullptr) continue;
      for (size_t i = 0; i < list->size(); ++i) {
        const types::Any& entry = (*list)[i];
        if (!detail::isMapping(entry)) continue;
        const std::string* function = detail::textMember(entry, "function");
        if (function == nullptr || function->empty()) continue;
        if (!emptyOrAbsentText(entry, "uri") || !emptyOrAbsentText(entry, "capability")) continue;
        PluginRef ref;
        if (const std::string* role = detail::textMember(entry, "role")) ref.Role = *role;
        if (socket.RefTier(ref) != SocketTierVerdict) continue;
        return Errorf(
            "%s: plugins.%s[%d] names the entry function %q but no plugin `uri`; an attachment on this list selects "
            "its plugin by `uri`, so this one attaches no plugin and %q is never called \u2014 add the `uri` of the "
            "plugin that exports it: %w",
            path, key, i, *function, *function, Error(ErrWorkspaceConfigInvalid()));
      }
    }
  }
  return nullptr;
}

Error validateBytes(std::string_view bytes, std::string_view path) {
  auto doc = detail::decodeGeneric(bytes);
  if (!doc) return Errorf("workspaceconfig: parse %s: %w", path, doc.error());
  if (doc->IsAbsent()) return nullptr;
  for (auto check : {checkConfigShape, checkRegistryHosts, checkProviderBindingForms, checkVerdictAttachmentsNamePlugin}) {
    if (Error err = check(*doc, path)) return err;
  }
  validator::envelope::Validated v = validator::envelope::ValidateBytes("VorlaneConfig", bytes, path);
  if (!v.Err) return nullptr;
  if (const auto* report = As<validator::envelope::Error>(v.Err); report != nullptr && !report->Findings.empty()) {
    const validator::envelope::Finding& first = report->Findings.front();
    return Errorf("workspaceconfig: %s: %s: %s: %w", path, first.FieldPath.empty() ? "(root)" : first.FieldPath,
                  first.Message, Error(ErrWorkspaceConfigInvalid()));
  }
  return Errorf("workspaceconfig: validate %s: %w", path, v.Err);
}

Error validateArtifactCacheDir(std::string_view dir) {
  if (dir.empty()) return nullptr;
  if (pathscope::host::IsAbs(dir)) {
    return Errorf(
        "artifact_cache_dir %q must be a workspace-relative path, not an absolute one; write it relative to the "
        "workspace root (for example `.vorlane/cache`): %w",
        dir, Error(ErrWorkspaceConfigInvalid()));
  }
  if (pathscope::host::Clean(dir) == ".") {
    return Errorf(
        "artifact_cache_dir %q names the workspace root itself; a catalog directory at the workspace root would then "
        "be stepped over as cache, leaving nothing to load \u2014 give the cache its own subdirectory (for example "
        "`.vorlane/cache`): %w",
        dir, Error(ErrWorkspaceConfigInvalid()));
  }
  return nullptr;
}

Error validateSigningKinds(const std::vector<std::string>& kinds) {
  const std::vector<entitykind::Kind>& signable = entitykind::SignableKinds();
  for (const std::string& kind : kinds) {
    if (kind == "all" || std::find(signable.begin(), signable.end(), kind) != signable.end()) continue;
    return Errorf(
        "signing.kinds entry %q is not a signable artifact kind; use a catalog entity or plugin kind, or %q for every "
        "kind: %w",
        kind, "all", Error(ErrWorkspaceConfigInvalid()));
  }
  return nullptr;
}

Result<Config> load(const std::string& path) {
  auto bytes = os::ReadTextFile(path);
  if (!bytes) {
    if (Is(bytes.error(), os::ErrNotExist())) return Defaults();
    return std::unexpected(Errorf("workspaceconfig: read %s: %w", path, bytes.error()));
  }
  if (Error err = validateBytes(*bytes, path)) return std::unexpected(err);
  Config c = Defaults();
  if (Error err = record::UnmarshalYAML(*bytes, c)) {
    return std::unexpected(Errorf("workspaceconfig: typed unmarshal %s: %w", path, err));
  }
  if (Error err = validateArtifactCacheDir(c.ArtifactCacheDir)) return std::unexpected(Errorf("%s: %w", path, err));
  if (Error err = anchorReleaseCatalogs(c, path)) return std::unexpected(err);
  if (Error err = validateSigningKinds(c.Signing.Kinds)) return std::unexpected(Errorf("%s: %w", path, err));
  for (const RegistryConfig& r : c.Registries) {
    if (Error err = validateSigningKinds(r.Signing.Kinds)) return std::unexpected(Errorf("%s: %w", path, err));
  }
  return c;
}

Result<Config> loadOverlayInto(const std::string& path, const Config& composed) {
  auto bytes = os::ReadTextFile(path);
  if (!bytes) return std::unexpected(Errorf("workspaceconfig: read %s: %w", path, bytes.error()));
  if (Error err = validateBytes(*bytes, path)) return std::unexpected(err);
  Config c = composed;
  if (Error err = record::UnmarshalYAML(*bytes, c)) {
    return std::unexpected(Errorf("workspaceconfig: overlay %s: %w", path, err));
  }
  return c;
}

}  // namespace vorlane::workspaceconfig
