#include "pkg/pluginstrust/pluginstrust.h"

#include <algorithm>

#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::pluginstrust {

namespace {

constinit errors::Slot kVerdictAttachmentNotConfigured("pluginstrust", "verdict-attachment-not-configured");

// The first entry with both the coordinate and the digest: a resolution that reports other bytes
// changed identity, so a fact about it does not belong on this entry.
TrustedPlugin* entryFor(std::vector<TrustedPlugin>& plugins, std::string_view coordinate, std::string_view digest) {
  for (TrustedPlugin& p : plugins) {
    if (p.Plugin == coordinate && p.Digest == digest) return &p;
  }
  return nullptr;
}

}  // namespace

void Init() {
  kVerdictAttachmentNotConfigured.Register(
      "a plugin recorded as trusted for an accept-or-reject verdict is no longer attached at any verdict role",
      "E0247", "", 3,
      "Composing a build's inputs evaluates the rule as the configured verdict attachments are held to the plugin "
      "trust record beside the Release, and that finishes before the compile pipeline starts, so no declared "
      "compile stage holds either side of the comparison.");
}

const errors::Identity& ErrVerdictAttachmentNotConfigured() { return kVerdictAttachmentNotConfigured.Get(); }

bool TrustedPlugin::Equal(const TrustedPlugin& other) const {
  return Plugin == other.Plugin && ResolvedVersion == other.ResolvedVersion && Digest == other.Digest &&
         Deprecation == other.Deprecation && Signature == other.Signature;
}

std::string DeprecationFinding::Notice() const {
  std::string worded = Severity;
  if (Severity == "warning" || Severity == "error") worded = "deprecated (" + Severity + ")";
  return Sprintf(
      "the plugin trusted as %s is %s: %s (recorded beside the lockfile at pull; re-run `vorlane pull` to refresh it)",
      Plugin, worded, Message);
}

std::optional<TrustedPlugin> Trust::Find(std::string_view coordinate) const {
  if (coordinate.empty()) return std::nullopt;
  for (const TrustedPlugin& p : Plugins) {
    if (p.Plugin == coordinate) return p;
  }
  return std::nullopt;
}

void Trust::Upsert(const TrustedPlugin& entry) {
  if (entry.Plugin.empty()) return;
  for (TrustedPlugin& p : Plugins) {
    if (p.Plugin == entry.Plugin) {
      p = entry;
      return;
    }
  }
  Plugins.push_back(entry);
}

bool Trust::RecordDeprecation(std::string_view coordinate, std::string_view digest,
                              const std::optional<pluginstrust::Deprecation>& deprecation) {
  if (coordinate.empty() || !deprecation) return false;
  TrustedPlugin* p = entryFor(Plugins, coordinate, digest);
  if (p == nullptr || p->Deprecation == deprecation) return false;
  p->Deprecation = deprecation;
  return true;
}

bool Trust::RecordSignature(std::string_view coordinate, std::string_view digest,
                            const std::optional<lockfile::VerifiedSignature>& signature) {
  if (coordinate.empty()) return false;
  TrustedPlugin* p = entryFor(Plugins, coordinate, digest);
  if (p == nullptr || p->Signature == signature) return false;
  p->Signature = signature;
  return true;
}

bool Trust::Remove(std::string_view coordinate) {
  if (coordinate.empty()) return false;
  auto it = std::find_if(Plugins.begin(), Plugins.end(), [&](const TrustedPlugin& p) { return p.Plugin == coordinate; });
  if (it == Plugins.end()) return false;
  Plugins.erase(it);
  return true;
}

std::vector<std::string> Trust::Unaccounted(const std::vector<std::string>& resolved, bool upgrade) const {
  std::vector<std::string> out;
  if (!upgrade) return out;
  for (const TrustedPlugin& p : Plugins) {
    if (p.Plugin.empty()) continue;
    if (std::find(resolved.begin(), resolved.end(), p.Plugin) == resolved.end()) out.push_back(p.Plugin);
  }
  return out;
}

Error Trust::HoldConfigurationToRecord(std::string_view releasePath,
                                       const std::vector<workspaceconfig::VerdictAttachment>& attachments,
                                       const CoordinateFunc& coordinateOf) const {
  if (Plugins.empty()) return nullptr;
  std::vector<std::string> attached;
  for (const workspaceconfig::VerdictAttachment& a : attachments) {
    auto [coordinate, told] = coordinateOf(a.Ref.URI);
    // One attachment whose plug-in cannot be told could be any recorded coordinate.
    if (!told) return nullptr;
    attached.push_back(std::move(coordinate));
  }
  std::vector<std::string> unaccounted;
  for (const TrustedPlugin& p : Plugins) {
    if (p.Plugin.empty()) continue;
    if (std::find(attached.begin(), attached.end(), p.Plugin) == attached.end()) unaccounted.push_back(p.Plugin);
  }
  if (unaccounted.empty()) return nullptr;
  const char* pronoun = unaccounted.size() == 1 ? "it" : "them";
  return Errorf(
      "%w: %s records %s as trusted, but no verdict attachment in the workspace configuration names %s; a gate that "
      "was reviewed and is now absent leaves output indistinguishable from output that gate approved. Attach the "
      "plugin again under `plugins.governance` at an `ir-verdict` or `render-verdict` role, or under "
      "`plugins.linter`; or, if it was meant to go, run `vorlane pull --upgrade --release %s %s` to drop %s from the "
      "record \u2014 an ordinary `vorlane pull` leaves the record as it is, so only an explicit upgrade removes an "
      "entry",
      Error(ErrVerdictAttachmentNotConfigured()), PathFor(releasePath), strings::Join(unaccounted, ", "), pronoun,
      releasePath, strings::Join(unaccounted, " "), pronoun);
}

closure::PinMaps Trust::PinMaps() const {
  closure::PinMaps maps;
  for (const TrustedPlugin& p : Plugins) {
    if (p.Plugin.empty()) continue;
    maps.Pins[p.Plugin] = p.Digest;
    // A verdict plug-in is pinned by its digest alone, which also names its cached slot.
    maps.PinVersions[p.Plugin] = p.Digest;
    if (p.Signature && !p.Signature->BundleDigest.empty()) maps.BundleDigests[p.Plugin] = p.Signature->BundleDigest;
  }
  return maps;
}

std::vector<DeprecationFinding> Trust::DeprecationFindings() const {
  std::vector<DeprecationFinding> out;
  for (const TrustedPlugin& p : Plugins) {
    if (p.Plugin.empty() || !p.Deprecation) continue;
    out.push_back({p.Plugin, p.Deprecation->Severity, p.Deprecation->Message});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Plugin < b.Plugin; });
  return out;
}

std::string PathFor(std::string_view releaseOrLockPath) {
  return pathscope::host::Join({pathscope::host::Dir(releaseOrLockPath), kFileName});
}

Result<Trust> Load(const std::string& path) {
  auto bytes = os::ReadTextFile(path);
  if (!bytes) return std::unexpected(Errorf("pluginstrust: read %s: %w", path, bytes.error()));
  validator::envelope::Validated v = validator::envelope::ValidateBytes("PluginsTrust", *bytes, path);
  if (v.Err) return std::unexpected(v.Err);
  Trust trust;
  trust.Version = 0;
  // The tree the envelope parsed: the same bytes, parsed once.
  if (Error err = record::DecodeYAML(*v.Document, trust)) {
    return std::unexpected(Errorf("pluginstrust: typed unmarshal %s: %w", path, err));
  }
  return trust;
}

Result<Loaded> LoadOrStart(const std::string& path) {
  auto trust = Load(path);
  if (trust) return Loaded{std::move(*trust), false};
  if (Is(trust.error(), os::ErrNotExist())) return Loaded{Trust{}, true};
  return std::unexpected(trust.error());
}

Result<std::string> CanonicalBytes(const Trust* trust) {
  if (trust == nullptr) return std::unexpected(Errorf("internal: the plugin trust record to serialize is missing"));
  Trust copy = *trust;
  std::stable_sort(copy.Plugins.begin(), copy.Plugins.end(),
                   [](const TrustedPlugin& a, const TrustedPlugin& b) { return a.Plugin < b.Plugin; });
  auto text = record::MarshalYAML(copy, 4);
  if (!text) return std::unexpected(text.error());
  return std::string(kHeader) + *text;
}

Error Write(const std::string& path, const Trust* trust) {
  if (trust == nullptr) return Errorf("pluginstrust: Write called with nil *Trust");
  auto bytes = CanonicalBytes(trust);
  if (!bytes) return Errorf("pluginstrust: marshal %s: %w", path, bytes.error());
  if (Error err = os::WriteFileAtomic(writescope::WriteTarget(path), *bytes, 0644)) {
    return Errorf("pluginstrust: write %s: %w", path, err);
  }
  return nullptr;
}

}  // namespace vorlane::pluginstrust
