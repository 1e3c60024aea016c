#include <cerrno>

#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "platform/base/strings.h"

namespace vorlane::oci {

namespace {

kindTable* gKinds = nullptr;
std::vector<std::string>* gRetired = nullptr;
std::vector<int>* gResets = nullptr;

// Windows Sockets' code for a connection reset by the peer.
constexpr int kWSAECONNRESET = 10054;

}  // namespace

void Init() {
  registerConditions();
  // Plugin publishes as "wasmplugin": the layer is the plug-in's entity beside its module.
  gKinds = new kindTable{
      {"Component", "application/vnd.vorlane.component.v1beta1"},
      {"Feature", "application/vnd.vorlane.feature.v1beta1"},
      {"Recipe", "application/vnd.vorlane.recipe.v1beta1"},
      {"FeatureRecipe", "application/vnd.vorlane.featurerecipe.v1beta1"},
      {"SchemaLibrary", "application/vnd.vorlane.schemalibrary.v1beta1"},
      {"MappingLibrary", "application/vnd.vorlane.mappinglibrary.v1beta1"},
      {"WorkloadLibrary", "application/vnd.vorlane.workloadlibrary.v1beta1"},
      {"ArtifactLibrary", "application/vnd.vorlane.artifactlibrary.v1beta1"},
      {"Aggregate", "application/vnd.vorlane.aggregate.v1beta1"},
      {"Plugin", "application/vnd.vorlane.wasmplugin.v1beta1"},
  };
  gRetired = new std::vector<std::string>{"v1alpha1"};
  gResets = new std::vector<int>{ECONNRESET, kWSAECONNRESET};
}

const kindTable& kindMediaTypes() {
  if (gKinds == nullptr) Fatal("oci: kindMediaTypes read before start-up built it");
  return *gKinds;
}

const std::vector<std::string>& retiredMediaTypeVersions() {
  if (gRetired == nullptr) Fatal("oci: retiredMediaTypeVersions read before start-up built it");
  return *gRetired;
}

const std::vector<int>& connectionResetErrors() {
  if (gResets == nullptr) Fatal("oci: connectionResetErrors read before start-up built it");
  return *gResets;
}

std::optional<std::string> retiredMediaType(std::string_view mediaType) {
  auto rest = strings::CutPrefix(mediaType, kMediaTypePrefix);
  if (!rest.found) return std::nullopt;
  for (const std::string& v : retiredMediaTypeVersions()) {
    auto split = strings::Cut(rest.after, "." + v);
    if (!split.found) continue;
    if (split.after.empty() || split.after.starts_with("+")) {
      return std::string(kMediaTypePrefix) + std::string(split.before) + "." + std::string(kCurrentVersionWord) +
             std::string(split.after);
    }
  }
  return std::nullopt;
}

bool sha256Digest(std::string_view text) {
  auto hex = strings::CutPrefix(text, "sha256:");
  if (!hex.found || hex.after.size() != 64) return false;
  for (char c : hex.after) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vorlane::oci
