#include "cmd/vorlane/deprecation_probe.h"

#include <map>
#include <memory>

#include "internal/registryindex/marker.h"
#include "pkg/catalog/catalog.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/base/fmt.h"

namespace vorlane::shell {

namespace {

repoDeprecationLookup defaultRepoLookup(const workspaceconfig::ResolvedWorkspace& ws, std::string_view host) {
  if (host.empty()) return nullptr;
  std::string cacheDir = ws.Config().ArtifactCacheDir;
  if (cacheDir.empty()) cacheDir = ".vorlane/cache";
  // An index that cannot be read shows no block; it fails nothing.
  Result<registryindex::Loaded> loaded = registryindex::LoadHost(ws.Root(), cacheDir, host);
  if (!loaded) return nullptr;
  auto byURI = std::make_shared<std::map<std::string, std::vector<registryindex::VersionDeprecation>>>();
  for (const auto& r : loaded->Records) {
    if (!r.Deprecations.empty()) (*byURI)[r.URI] = r.Deprecations;
  }
  return [byURI, host = std::string(host), at = loaded->LastUpdated,
          has = loaded->HasTimestamp](std::string_view repository) -> std::optional<deprecationView> {
    auto it = byURI->find("oci://" + host + "/" + std::string(repository));
    if (it == byURI->end()) return std::nullopt;
    std::optional<deprecationView> view = latestDeprecationView(it->second);
    if (!view) return std::nullopt;
    view->recordedAt = at;
    view->hasRecordedAt = has;
    return view;
  };
}

std::optional<deprecationView> defaultEntityLookup(const workspaceconfig::ResolvedWorkspace& ws, std::string_view kind,
                                                   std::string_view scope, std::string_view name) {
  registryhost::Location loc = registryhost::LocationOf(ws.Config().DefaultRegistry);
  repoDeprecationLookup lookup = newRepoDeprecationLookup(ws, loc.Host);
  if (!lookup) return std::nullopt;
  std::string path = catalog::OCILocation(kind, scope, name);
  if (!loc.Path.empty()) path = loc.Path + "/" + path;
  return lookup(path);
}

}  // namespace

std::function<repoDeprecationLookup(const workspaceconfig::ResolvedWorkspace&, std::string_view)>
    newRepoDeprecationLookup = defaultRepoLookup;
std::function<std::optional<deprecationView>(const workspaceconfig::ResolvedWorkspace&, std::string_view,
                                             std::string_view, std::string_view)>
    lookupEntityDeprecation = defaultEntityLookup;

std::optional<deprecationView> latestDeprecationView(const std::vector<registryindex::VersionDeprecation>& entries) {
  const registryindex::VersionDeprecation* best = nullptr;
  std::optional<os::Time> bestTime;
  for (const auto& e : entries) {
    if (!e.Signer) continue;
    std::optional<os::Time> t = e.Marker.IssuedOnTime();
    if (best == nullptr || registryindex::LaterMarker(t.has_value(), t.value_or(os::Time{}), e.Version,
                                                      bestTime.has_value(), bestTime.value_or(os::Time{}),
                                                      best->Version)) {
      best = &e;
      bestTime = t;
    }
  }
  if (best == nullptr) return std::nullopt;
  return deprecationView{.severity = best->Marker.Severity,
                         .reason = best->Marker.Reason,
                         .replacement = best->Marker.Replacement,
                         .issuedOn = best->Marker.IssuedOn,
                         .version = best->Version};
}

void renderDeprecationBlock(os::Writer& w, std::string_view severity, std::string_view reason,
                            std::string_view replacement, std::string_view issuedOn, std::string_view version,
                            const os::Time& recordedAt, bool hasRecordedAt) {
  std::string out = Sprintf("Deprecation: %s", severity);
  if (!version.empty()) out += Sprintf(" (version %s)", version);
  out += "\n";
  if (!reason.empty()) out += Sprintf("  Reason: %s\n", reason);
  if (!replacement.empty()) out += Sprintf("  Replacement: %s\n", replacement);
  if (!issuedOn.empty()) out += Sprintf("  Issued: %s\n", issuedOn);
  if (hasRecordedAt) {
    out += Sprintf("  Recorded as of: %s (run `vorlane registry update` to refresh)\n", os::FormatRFC3339(recordedAt));
  } else {
    out += "  Recorded from the local registry index, which carries no build time (run `vorlane registry update` to "
           "refresh)\n";
  }
  (void)w.Write(out);  // the block never fails the command showing it
}

}  // namespace vorlane::shell
