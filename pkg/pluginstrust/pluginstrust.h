#pragma once

// plugins-trust.yaml: beside a Release's lockfile, the plug-in identity trusted for every
// attachment that returns an accept-or-reject verdict, addressed by a coordinate that carries no
// version. The pull writes it (the edits and Write); build, lint and validation load it and hold
// the configuration to it before any verdict plug-in runs.
//
// One pull writes it at a time: nothing guards two concurrent writers, but a write goes through a
// temporary file and a rename, so a reader sees the old record or the new one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/closure/closure.h"
#include "pkg/errors/condition.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/workspaceconfig/sockets.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"

namespace vorlane::pluginstrust {

inline constexpr std::string_view kFileName = "plugins-trust.yaml";

// The comment header the file opens with: 57 lines and an empty one, 3,630 bytes.
extern const std::string_view kHeader;

// A verified deprecation marker on the recorded artifact.
struct Deprecation {
  std::string Message;   // the marker's message, or its reason when it carried none
  std::string Severity;  // "warning", "error" or "retracted"
  friend bool operator==(const Deprecation&, const Deprecation&) = default;
};

// One trusted coordinate; the fields in the order their keys are written.
struct TrustedPlugin {
  std::optional<pluginstrust::Deprecation> Deprecation;
  std::string Digest;
  std::string Plugin;  // "<socket>/<name>", no version
  std::string ResolvedVersion;
  std::optional<lockfile::VerifiedSignature> Signature;

  bool Equal(const TrustedPlugin& other) const;
};

struct DeprecationFinding {
  std::string Plugin;
  std::string Severity;
  std::string Message;
  std::string Notice() const;
  friend bool operator==(const DeprecationFinding&, const DeprecationFinding&) = default;
};

// The coordinate a verdict attachment's uri names, and whether it could be told.
using CoordinateFunc = std::function<std::pair<std::string, bool>(std::string_view uri)>;

// The whole record. Every operation ignores an entry whose coordinate is empty.
struct Trust {
  std::vector<TrustedPlugin> Plugins;
  int64_t Version = 1;

  // A copy of the first entry with the coordinate.
  std::optional<TrustedPlugin> Find(std::string_view coordinate) const;
  // Replaces the entry of the same coordinate in place, else appends.
  void Upsert(const TrustedPlugin& entry);
  // Stores the deprecation on the entry of this coordinate and digest; true when it changed.
  bool RecordDeprecation(std::string_view coordinate, std::string_view digest,
                         const std::optional<pluginstrust::Deprecation>& deprecation);
  // Stores the signature, or clears it for none, on the entry of this coordinate and digest; true
  // when it changed.
  bool RecordSignature(std::string_view coordinate, std::string_view digest,
                       const std::optional<lockfile::VerifiedSignature>& signature);
  // Drops the first entry of the coordinate; true when one was dropped.
  bool Remove(std::string_view coordinate);
  // With upgrade, the recorded coordinates not among the resolved ones, in record order.
  std::vector<std::string> Unaccounted(const std::vector<std::string>& resolved, bool upgrade) const;
  // Refuses (E0247) a recorded coordinate that no configured verdict attachment resolves to; holds
  // nothing when the coordinate of any attachment cannot be told.
  Error HoldConfigurationToRecord(std::string_view releasePath,
                                  const std::vector<workspaceconfig::VerdictAttachment>& attachments,
                                  const CoordinateFunc& coordinateOf) const;
  // The pins the plug-in resolver reads: digests, the digest again as the version, bundle digests.
  closure::PinMaps PinMaps() const;
  std::vector<DeprecationFinding> DeprecationFindings() const;
};

// plugins-trust.yaml in the directory of a Release file or of its lockfile.
std::string PathFor(std::string_view releaseOrLockPath);

// Reads, validates as a PluginsTrust document and decodes. A read failure keeps its cause (a
// missing file is recognisable); a schema refusal is returned as the validator gives it.
Result<Trust> Load(const std::string& path);

struct Loaded {
  Trust Record;
  bool Started = false;  // the file was missing: a new empty record, not written
};
Result<Loaded> LoadOrStart(const std::string& path);

// The header and the canonical copy (entries by coordinate) at indentation 4; the caller's record
// is not reordered.
Result<std::string> CanonicalBytes(const Trust* trust);
// The canonical bytes at path, mode 0644, through a temporary file and a rename; a path that is a
// link is written at its target.
Error Write(const std::string& path, const Trust* trust);

// Registers verdict-attachment-not-configured (E0247); part of the start-up list.
void Init();
const errors::Identity& ErrVerdictAttachmentNotConfigured();

}  // namespace vorlane::pluginstrust

namespace vorlane::record {

template <>
struct Fields<pluginstrust::Deprecation> {
  using R = pluginstrust::Deprecation;
  static constexpr auto list = fields(field("message", &R::Message), field("severity", &R::Severity));
};
template <>
struct Fields<pluginstrust::TrustedPlugin> {
  using R = pluginstrust::TrustedPlugin;
  static constexpr auto list = fields(
      field("deprecation", &R::Deprecation, omitempty), field("digest", &R::Digest), field("plugin", &R::Plugin),
      field("resolved_version", &R::ResolvedVersion), field("signature", &R::Signature, omitempty));
};
template <>
struct Fields<pluginstrust::Trust> {
  using R = pluginstrust::Trust;
  static constexpr auto list = fields(field("plugins", &R::Plugins), field("version", &R::Version));
};

}  // namespace vorlane::record
