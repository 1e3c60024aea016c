#include "pkg/errors/slot.h"
#include "pkg/namesegment/namesegment.h"
#include "pkg/pluginpath/forms.h"
#include "pkg/pluginpath/pluginpath.h"

namespace vorlane::pluginpath {

namespace {

constinit errors::Slot kEntityNotFound("pluginpath", "plugin-entity-not-found");
constinit errors::Slot kArtifactNotFound("pluginpath", "plugin-artifact-not-found");

// Built once at start-up, read-only after.
const namesegment::Encoding* moduleNames = nullptr;

bool isGuestFileRune(Rune r) { return (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9'); }

}  // namespace

void Init() {
  kEntityNotFound.Register(
      "plugin reference is not a Plugin entity", "E0145", "", 3,
      "Plugin resolution evaluates the rule, when a reference is checked against the form its surface accepts and "
      "then translated to the Plugin entity it must name. Resolution loads the plugin a socket will run, so it "
      "happens ahead of every declared stage and no stage holds the reference or the entity index it is matched "
      "against.");
  kArtifactNotFound.Register(
      "plugin artifact not found on this machine", "E0306", "", 3,
      "Plugin resolution evaluates the rule, when a socket loads a plugin and when a pull resolves a Plugin entity "
      "authored in a catalog directory: the artifact the entity names has to be readable from the binary, beside "
      "the entity, at an explicit path, or from the content cache. Both moments come ahead of every declared stage, "
      "so no stage holds the reference or the sources it is read from.");
  if (moduleNames == nullptr) moduleNames = new namesegment::Encoding(namesegment::NewEncoding('-', isGuestFileRune));
}

const errors::Identity& ErrPluginEntityNotFound() { return kEntityNotFound.Get(); }
const errors::Identity& ErrPluginArtifactNotFound() { return kArtifactNotFound.Get(); }

const namesegment::Encoding& moduleNameEncoding() {
  if (moduleNames == nullptr) Fatal("pluginpath: the module name encoding used before start-up built it");
  return *moduleNames;
}

std::string Tier::Source() const {
  if (name_ == kTierEmbed) return "in-binary";
  if (name_ == kTierColocated || name_ == kTierLocal) return "local";
  if (name_ == kTierCache) return "cache-reuse";
  if (name_ == kTierRegistry) return "fetched-fresh";
  return "";
}

std::string resolutionPath(const Tier& tier) {
  const std::string& t = tier.String();
  if (t == kTierEmbed) return "tier-0-embed";
  if (t == kTierColocated || t == kTierLocal) return "tier-1-catalog";
  if (t == kTierCache) return "tier-2-cache";
  if (t == kTierRegistry) return "tier-3-pull";
  return "";
}

}  // namespace vorlane::pluginpath
