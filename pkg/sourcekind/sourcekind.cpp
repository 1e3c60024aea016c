#include "pkg/sourcekind/sourcekind.h"

#include <algorithm>
#include <array>
#include <map>

#include "pkg/errors/slot.h"

namespace vorlane::sourcekind {

namespace {

constinit errors::Slot kOCIModuleSourceMalformed("sourcekind", "oci-module-source-malformed");
constinit errors::Slot kUnknownKind("sourcekind", "unknown-source-kind");

// Sorted, for the binary search of Served.
constexpr std::array<std::string_view, 6> served = {"bicep-module-oci", "compose-https-fragment", "git-repository",
                                                    "helm-https-chart", "helm-oci-chart",         "terraform-module-oci"};

// Start-up table, read-only once the command line runs.
std::map<std::string, OCIArtifact, std::less<>> ociArtifacts;

}  // namespace

void Init() {
  kOCIModuleSourceMalformed.Register("the source does not name one artifact of its OCI module kind", "E0379", "", 1, "");
  ociArtifacts = {
      {"bicep-module-oci", {"application/vnd.ms.bicep.module.layer.v1+json", Layout::kDocument, "main.json", false}},
      {"terraform-module-oci", {"archive/zip", Layout::kZipArchive, "", true}},
  };
  kUnknownKind.Register("no source adapter serves the source kind", "E0186", "", 1, "");
}

const errors::Identity& ErrOCIModuleSourceMalformed() { return kOCIModuleSourceMalformed.Get(); }
const errors::Identity& ErrUnknownKind() { return kUnknownKind.Get(); }

bool Served(std::string_view kind) { return std::binary_search(served.begin(), served.end(), kind); }

std::vector<std::string> ServedKinds() { return {served.begin(), served.end()}; }

std::optional<OCIArtifact> OCIArtifactOf(std::string_view kind) {
  auto it = ociArtifacts.find(kind);
  if (it == ociArtifacts.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> OCIModuleKinds() {
  std::vector<std::string> out;
  for (const auto& [kind, artifact] : ociArtifacts) out.push_back(kind);
  return out;
}

bool OCIDistributed(std::string_view kind) { return kind == "helm-oci-chart" || ociArtifacts.contains(kind); }

}  // namespace vorlane::sourcekind
