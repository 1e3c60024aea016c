#include <algorithm>

#include "pkg/registryhost/registryhost.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/origins.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::workspaceconfig {

Result<std::optional<std::string>> Config::aliasHost(std::string_view token) const {
  std::vector<std::string> hosts;
  for (const RegistryConfig& r : Registries) {
    if (!r.Name.empty() && r.Name == token) hosts.push_back(r.Host);
  }
  if (hosts.empty()) return std::optional<std::string>();
  if (hosts.size() == 1) return std::optional<std::string>(hosts.front());
  return std::unexpected(
      Errorf("registry alias %q matches %d hosts (%v); address the registry by host or remove the duplicate alias: %w",
             token, hosts.size(), hosts, Error(ErrAmbiguousRegistryAlias())));
}

Result<std::string> Config::ResolveRegistry(std::string_view token) const {
  auto alias = aliasHost(token);
  if (!alias) return std::unexpected(alias.error());
  if (*alias) return **alias;
  return registryhost::Of(token);
}

registryhost::Location Config::DefaultRegistryLocation() const { return registryhost::LocationOf(DefaultRegistry); }

Error Config::checkDefaultRegistryLocation(std::string_view value) const {
  if (const size_t slash = value.find('/'); slash != std::string_view::npos) {
    const std::string_view alias = value.substr(0, slash);
    const std::string_view path = value.substr(slash + 1);
    auto host = aliasHost(alias);
    if (!host) return host.error();
    if (*host && **host != alias) {
      const std::string entryHost = **host;
      // The entry's host is canonical, so the location it forms with the path is accepted exactly
      // when the path is a repository path.
      const bool isPath = !registryhost::CheckLocation("", registryhost::Normalize(entryHost) + "/" + std::string(path), "");
      const std::string suggestion = isPath ? "its host followed by the path, " + registryhost::Quote(entryHost + "/" + std::string(path))
                                            : "its host, " + registryhost::Quote(entryHost) + ", followed by a repository path";
      return Errorf(
          "default_registry %s is the name of the registries entry %s followed by a path, and an entry's name stands for "
          "that entry's host alone; write %s to use the entry, or %s",
          registryhost::Quote(value), registryhost::Quote(alias), registryhost::Quote(alias), suggestion);
    }
  }
  return registryhost::CheckLocation("default_registry", value, "the name of an entry under registries");
}

bool Config::IsConfiguredRegistry(std::string_view reference) const {
  const std::string host = registryhost::Of(reference);
  if (host.empty() || registryhost::Normalize(host) != host) return false;
  if (!DefaultRegistry.empty()) {
    if (auto d = ResolveRegistry(DefaultRegistry); d && registryhost::Normalize(*d) == host) return true;
  }
  return std::any_of(Registries.begin(), Registries.end(),
                     [&host](const RegistryConfig& r) { return registryhost::Normalize(r.Host) == host; });
}

std::string defaultRegistryLayer(const std::vector<std::string>& files, const EnvLookup& lookup, const Config& composed) {
  detail::resolvedFields f;
  f.config = composed;
  f.files = files;
  f.lookup = lookup;
  auto origins = newResolvedWorkspace(std::move(f)).ValueOrigins();
  if (!origins) return "";
  for (const ValueOrigin& o : *origins) {
    if (o.Field != "default_registry") continue;
    auto [kind, name] = o.Layer();
    if (kind == OriginFile) return name + ": ";
    if (kind == OriginEnv) return "the " + name + " environment variable: ";
    return "";
  }
  return "";
}

Error resolveDefaultRegistry(Config& c, const std::vector<std::string>& files, const EnvLookup& lookup) {
  if (c.DefaultRegistry.empty()) return nullptr;
  auto host = c.aliasHost(c.DefaultRegistry);
  if (!host) return Errorf("%sdefault_registry: %w", defaultRegistryLayer(files, lookup, c), host.error());
  if (*host) {
    c.DefaultRegistry = **host;
    return nullptr;
  }
  Error refusal = c.checkDefaultRegistryLocation(c.DefaultRegistry);
  if (!refusal) return nullptr;
  const std::string prefix = defaultRegistryLayer(files, lookup, c);
  if (Is(refusal, Error(ErrAmbiguousRegistryAlias()))) return Errorf("%sdefault_registry: %w", prefix, refusal);
  return Errorf("%s%v: %w", prefix, refusal, Error(ErrWorkspaceConfigInvalid()));
}

}  // namespace vorlane::workspaceconfig
