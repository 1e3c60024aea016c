#include "internal/registryindex/screen.h"

#include "pkg/oci/remote.h"
#include "pkg/readscope/readscope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::registryindex {

namespace {

constexpr std::string_view kURIPrefix = "oci://";
constexpr std::string_view kRetractedWord = "retracted";

void write(os::Writer* out, const std::string& text) {
  if (out != nullptr) (void)out->Write(text);  // notices never fail the operation
}

// A version selection would pick: strict, without a pre-release part.
bool isRelease(const std::string& version) { return oci::SelectLatestVersion({version}, false) == version; }

}  // namespace

std::string RetractionProvenance::ObservedAtStated() const {
  if (!HasObservedAt) return "";
  return os::FormatRFC3339(ObservedAt.UTC());
}

std::string RetractionProvenance::Clause() const {
  if (Source == kSourceRegistry) return " (read from the registry just now)";
  if (Source == kSourceLocalIndex) {
    if (HasObservedAt) {
      return Sprintf(" (recorded in the local registry index as of %s; run `vorlane registry update` to refresh it)",
                     ObservedAtStated());
    }
    return " (recorded in the local registry index, which carries no build time; run `vorlane registry update` to "
           "refresh it)";
  }
  return "";
}

bool Honored(const VersionDeprecation& deprecation) { return deprecation.Signer != nullptr; }

std::map<std::string, std::string> WithdrawnVersions(const std::vector<VersionDeprecation>& deprecations) {
  std::map<std::string, std::string> out;
  for (const auto& d : deprecations) {
    if (!Honored(d) || d.Marker.Severity != deprecation::kRetracted) continue;
    out[d.Version] = d.Marker.Reason;
  }
  return out;
}

std::string URIForReference(std::string_view reference) { return std::string(kURIPrefix) + std::string(reference); }

std::string ReferenceForURI(std::string_view uri) {
  if (uri.starts_with(kURIPrefix)) uri.remove_prefix(kURIPrefix.size());
  return std::string(uri);
}

RetractionProvenance IndexProvenance(const Loaded& index) {
  RetractionProvenance p;
  p.Source = std::string(kSourceLocalIndex);
  if (index.HasTimestamp) {
    p.ObservedAt = index.LastUpdated;
    p.HasObservedAt = true;
  }
  return p;
}

RetractionProvenance LiveProvenance() {
  RetractionProvenance p;
  p.Source = std::string(kSourceRegistry);
  return p;
}

RetractionProvenance ProvenanceOf(const catalog::RetractionScreen* screen) {
  if (const auto* own = dynamic_cast<const Screen*>(screen)) return own->Provenance();
  return {};
}

std::shared_ptr<Screen> NewScreenFromRecords(const std::vector<Record>& records, RetractionProvenance provenance,
                                             os::Writer* out) {
  if (out == nullptr) return nullptr;
  std::map<std::string, std::map<std::string, std::string>> byURI;
  for (const auto& r : records) {
    auto withdrawn = WithdrawnVersions(r.Deprecations);
    if (!withdrawn.empty()) byURI[r.URI] = std::move(withdrawn);
  }
  if (byURI.empty()) return nullptr;
  return std::make_shared<Screen>(std::move(byURI), std::move(provenance), out);
}

std::shared_ptr<Screen> NewLiveScreen(std::string_view reference, const std::vector<VersionDeprecation>& deprecations,
                                      os::Writer* out) {
  if (out == nullptr) return nullptr;
  auto withdrawn = WithdrawnVersions(deprecations);
  if (withdrawn.empty()) return nullptr;
  std::map<std::string, std::map<std::string, std::string>> byURI;
  byURI[URIForReference(reference)] = std::move(withdrawn);
  return std::make_shared<Screen>(std::move(byURI), LiveProvenance(), out);
}

Result<std::shared_ptr<Screen>> NewScreen(const workspaceconfig::ResolvedWorkspace& workspace, std::string_view host,
                                          os::Writer* out) {
  if (host.empty() || out == nullptr) return std::shared_ptr<Screen>();
  const workspaceconfig::Config config = workspace.Config();
  auto loaded = LoadHost(workspace.Root(), config.ResolvedArtifactCacheDir(), host);
  if (!loaded) {
    if (Is(loaded.error(), readscope::ErrReadLeadsOutOfWorkspace())) return std::unexpected(loaded.error());
    return std::shared_ptr<Screen>();  // selection proceeds unscreened
  }
  return NewScreenFromRecords(loaded->Records, IndexProvenance(*loaded), out);
}

std::pair<std::vector<std::string>, std::vector<catalog::VersionExclusion>> Screen::ScreenVersions(
    std::string_view reference, const std::vector<std::string>& versions) {
  auto it = withdrawnByURI_.find(URIForReference(reference));
  if (it == withdrawnByURI_.end()) return {versions, {}};
  std::vector<std::string> kept;
  std::map<std::string, std::string> excluded;
  for (const auto& v : versions) {
    auto w = it->second.find(v);
    if (w != it->second.end() && isRelease(v)) {
      excluded[v] = w->second;
    } else {
      kept.push_back(v);
    }
  }
  if (excluded.empty()) return {versions, {}};
  std::vector<std::string> names;
  for (const auto& [v, _] : excluded) names.push_back(v);
  std::vector<catalog::VersionExclusion> exclusions;
  for (const auto& v : oci::SortedSemverTags(names)) exclusions.push_back({v, excluded[v]});
  return {kept, exclusions};
}

void WriteSelectionNotice(os::Writer* out, std::string_view reference, std::string_view chosen,
                          const std::vector<catalog::VersionExclusion>& exclusions,
                          const RetractionProvenance& provenance) {
  if (out == nullptr || chosen.empty()) return;
  for (const auto& e : exclusions) {
    if (e.Reason.empty()) {
      write(out, Sprintf("  retraction: %s:%s is %s and was not selected\n", reference, e.Version, kRetractedWord));
    } else {
      write(out, Sprintf("  retraction: %s:%s is %s and was not selected: %s\n", reference, e.Version, kRetractedWord,
                         e.Reason));
    }
  }
  write(out, Sprintf("  retraction: %s resolved to %s instead%s\n", reference, chosen, provenance.Clause()));
}

void Screen::ReportSelection(std::string_view reference, std::string_view chosen,
                             const std::vector<catalog::VersionExclusion>& exclusions) {
  WriteSelectionNotice(out_, reference, chosen, exclusions, provenance_);
}

bool Screen::reportPinned(std::string_view reference, std::string_view version) const {
  auto it = withdrawnByURI_.find(URIForReference(reference));
  if (it == withdrawnByURI_.end()) return false;
  auto w = it->second.find(std::string(version));
  if (w == it->second.end()) return false;
  if (w->second.empty()) {
    write(out_, Sprintf("  retraction: %s:%s is %s; resolving it because the reference names it explicitly%s\n",
                        reference, version, kRetractedWord, provenance_.Clause()));
  } else {
    write(out_, Sprintf("  retraction: %s:%s is %s (%s); resolving it because the reference names it explicitly%s\n",
                        reference, version, kRetractedWord, w->second, provenance_.Clause()));
  }
  return true;
}

void Screen::ReportPinned(std::string_view reference, std::string_view version) {
  (void)reportPinned(reference, version);
}

bool ReportPinnedWithdrawal(catalog::RetractionScreen* screen, std::string_view reference, std::string_view version) {
  if (screen == nullptr) return false;
  if (auto* own = dynamic_cast<Screen*>(screen)) return own->reportPinned(reference, version);
  screen->ReportPinned(reference, version);
  return false;
}

}  // namespace vorlane::registryindex
