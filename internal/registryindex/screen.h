#pragma once

// The retraction screen: which versions of each repository a verified marker of severity
// "retracted" withdrew, consulted while a version is selected, with the notices that say why.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/registryindex/index.h"
#include "pkg/catalog/catalog.h"
#include "pkg/workspaceconfig/resolved.h"
#include "platform/os/io.h"
#include "platform/os/time.h"

namespace vorlane::registryindex {

using ProvenanceSource = std::string;
inline constexpr std::string_view kSourceLocalIndex = "local-index";
inline constexpr std::string_view kSourceRegistry = "registry";

struct RetractionProvenance {
  ProvenanceSource Source;
  os::Time ObservedAt;
  bool HasObservedAt = false;

  std::string Clause() const;
  std::string ObservedAtStated() const;
};

class Screen final : public catalog::RetractionScreen {
 public:
  Screen(std::map<std::string, std::map<std::string, std::string>> withdrawn, RetractionProvenance provenance,
         os::Writer* out)
      : withdrawnByURI_(std::move(withdrawn)), provenance_(std::move(provenance)), out_(out) {}

  void ReportPinned(std::string_view reference, std::string_view version) override;
  void ReportSelection(std::string_view reference, std::string_view chosen,
                       const std::vector<catalog::VersionExclusion>& exclusions) override;
  std::pair<std::vector<std::string>, std::vector<catalog::VersionExclusion>> ScreenVersions(
      std::string_view reference, const std::vector<std::string>& versions) override;

  const RetractionProvenance& Provenance() const { return provenance_; }
  bool reportPinned(std::string_view reference, std::string_view version) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> withdrawnByURI_;
  RetractionProvenance provenance_;
  os::Writer* out_;
};

// No screen (and no error) when nothing is withdrawn or the index cannot be read; an error only
// when a read would leave the workspace.
Result<std::shared_ptr<Screen>> NewScreen(const workspaceconfig::ResolvedWorkspace& workspace, std::string_view host,
                                          os::Writer* out);
std::shared_ptr<Screen> NewScreenFromRecords(const std::vector<Record>& records, RetractionProvenance provenance,
                                             os::Writer* out);
std::shared_ptr<Screen> NewLiveScreen(std::string_view reference, const std::vector<VersionDeprecation>& deprecations,
                                      os::Writer* out);

RetractionProvenance IndexProvenance(const Loaded& index);
RetractionProvenance LiveProvenance();
RetractionProvenance ProvenanceOf(const catalog::RetractionScreen* screen);

bool Honored(const VersionDeprecation& deprecation);
// Version to reason; empty when nothing is withdrawn.
std::map<std::string, std::string> WithdrawnVersions(const std::vector<VersionDeprecation>& deprecations);

std::string URIForReference(std::string_view reference);
std::string ReferenceForURI(std::string_view uri);

void WriteSelectionNotice(os::Writer* out, std::string_view reference, std::string_view chosen,
                          const std::vector<catalog::VersionExclusion>& exclusions,
                          const RetractionProvenance& provenance);
bool ReportPinnedWithdrawal(catalog::RetractionScreen* screen, std::string_view reference, std::string_view version);

}  // namespace vorlane::registryindex
