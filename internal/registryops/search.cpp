#include <algorithm>

#include "internal/registryindex/screen.h"
#include "internal/registryops/registryops.h"
#include "pkg/oci/remote.h"
#include "pkg/selector/selector.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::registryops {

namespace {

Error selectorError(Error err) { return Error(std::make_shared<SelectorError>(std::move(err))); }

bool anyKind(const std::vector<std::string>& kinds, const std::string& kind) {
  return std::any_of(kinds.begin(), kinds.end(), [&](const std::string& k) { return strings::EqualFold(k, kind); });
}

bool anyCapability(const std::vector<std::string>& wanted, const std::vector<std::string>& have) {
  for (const auto& w : wanted) {
    if (std::find(have.begin(), have.end(), w) != have.end()) return true;
  }
  return false;
}

Result<std::vector<registryindex::Record>> filterRecords(std::vector<registryindex::Record> records,
                                                         const SearchQuery& q) {
  if (!q.Selector.empty()) {
    if (auto parsed = selector::Parse(q.Selector); !parsed) return std::unexpected(selectorError(parsed.error()));
  }
  const std::string query = strings::ToLower(q.Query);
  std::vector<registryindex::Record> kept;
  for (auto& r : records) {
    if (!query.empty() && !strings::Contains(strings::ToLower(r.Name), query) &&
        !strings::Contains(strings::ToLower(r.Description), query)) {
      continue;
    }
    if (!q.Kinds.empty() && !anyKind(q.Kinds, r.Kind)) continue;
    if (!q.Selector.empty()) {
      selector::Labels labels;
      if (r.Labels) labels = *r.Labels;
      auto match = selector::MatchString(q.Selector, labels);
      if (!match) return std::unexpected(selectorError(match.error()));
      if (!*match) continue;
    }
    if (!q.Capabilities.empty() && !anyCapability(q.Capabilities, r.Capabilities)) continue;
    if (!q.PluginType.empty() && q.PluginType != r.PluginType) continue;
    kept.push_back(std::move(r));
  }
  return kept;
}

}  // namespace

std::string IndexNotBuiltError::Text() const {
  return "registry " + Host + " has no local index; run 'vorlane registry update'";
}

const Error& ErrNoIndexAnywhere() {
  static const Error err =
      New("no local index found for any configured registry; run 'vorlane registry update'");
  return err;
}

Error stopped(const os::Context& ctx) {
  if (Error err = ctx.Err()) return Errorf("vorlane registry: stopped before the operation finished: %w", err);
  return nullptr;
}

bool IndexesStale(const std::vector<registryindex::Loaded>& indexes, const os::Time& now) {
  for (const auto& idx : indexes) {
    if (!idx.HasTimestamp) return true;
    if (os::Sub(now, idx.LastUpdated) > std::chrono::seconds(kStaleAfterSeconds)) return true;
  }
  return false;
}

std::pair<SearchReport, Error> Search(const os::Context& ctx, const workspaceconfig::ResolvedWorkspace& workspace,
                                      os::Writer* out, const os::Time& now, const SearchQuery& query) {
  SearchReport report;
  const workspaceconfig::Config config = workspace.Config();
  std::vector<std::string> hosts;
  if (!query.Registry.empty()) {
    auto host = config.ResolveRegistry(query.Registry);
    if (!host) return {std::move(report), host.error()};
    hosts.push_back(*host);
  } else {
    for (const auto& e : config.Registries) hosts.push_back(e.Host);
  }
  if (hosts.empty()) {
    report.NoRegistries = true;
    return {std::move(report), nullptr};
  }

  const std::string cacheDir = config.ResolvedArtifactCacheDir();
  std::vector<registryindex::Loaded> loaded;
  for (const auto& host : hosts) {
    if (Error err = stopped(ctx)) return {std::move(report), err};
    auto idx = registryindex::LoadHost(workspace.Root(), cacheDir, host);
    if (!idx) {
      if (!registryindex::IsNotBuilt(idx.error())) return {std::move(report), idx.error()};
      if (!query.Registry.empty()) {
        return {std::move(report), Error(std::make_shared<IndexNotBuiltError>(host))};
      }
      report.MissingIndexHosts.push_back(host);
      continue;
    }
    loaded.push_back(std::move(*idx));
  }
  if (loaded.empty()) return {std::move(report), ErrNoIndexAnywhere()};

  report.Indexes = loaded;
  std::stable_sort(report.Indexes.begin(), report.Indexes.end(),
                   [](const auto& a, const auto& b) { return a.Host < b.Host; });
  report.Stale = IndexesStale(report.Indexes, now);

  std::vector<registryindex::Record> records;
  for (auto& idx : loaded) {
    auto screen = registryindex::NewScreenFromRecords(idx.Records, registryindex::IndexProvenance(idx), out);
    for (auto& r : idx.Records) {
      if (screen) {
        auto [kept, exclusions] = screen->ScreenVersions(registryindex::ReferenceForURI(r.URI), r.Versions);
        if (!exclusions.empty()) {
          Screening s;
          for (const auto& e : exclusions) s.Retracted.push_back(e.Version);
          s.Selected = oci::SelectLatestVersion(kept, false);
          if (!query.IncludeRetracted) r.Version = s.Selected;
          report.Screenings[r.URI] = std::move(s);
        }
      }
      records.push_back(std::move(r));
    }
  }
  registryindex::SortRecords(records);
  auto filtered = filterRecords(std::move(records), query);
  if (!filtered) return {std::move(report), filtered.error()};
  if (query.Limit > 0 && static_cast<size_t>(query.Limit) < filtered->size()) filtered->resize(query.Limit);
  report.Records = std::move(*filtered);
  return {std::move(report), nullptr};
}

}  // namespace vorlane::registryops
