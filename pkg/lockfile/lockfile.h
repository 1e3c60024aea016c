#pragma once

// The per-release lockfile: what one Release's dependency closure resolved to when it was pulled.
// The pull is its only writer (write.cpp, canonical bytes); everything else reads it (read.cpp),
// holds it to a freshly computed closure (verify.cpp) and reads its facts and pins (facts.cpp).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/closure/closure.h"
#include "pkg/errors/condition.h"
#include "pkg/types/any.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::lockfile {

// A verified signature: one record for the lockfile, the plug-in trust record and the registry
// index (which writes it in JSON with camelCase keys).
struct VerifiedSignature {
  std::string BundleDigest;  // digest of the cached signature bundle blob
  std::string Identity;      // certificate subject, or "keyed:sha256:" and the key's digest
  std::string Issuer;        // OIDC issuer of a keyless signature
  std::string Mode;          // "keyless" or "keyed"
  friend bool operator==(const VerifiedSignature&, const VerifiedSignature&) = default;
};

struct DeprecationRecord {
  std::string Message;
  std::string Severity;  // "warning", "error" or "retracted"
  std::shared_ptr<VerifiedSignature> Signer;
};

struct Entity {
  std::string Kind;  // one of closure::kEntityKinds
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::vector<std::string> ReferencedFrom;
  std::shared_ptr<DeprecationRecord> Deprecation;
  std::shared_ptr<VerifiedSignature> Signature;

  closure::EntityKey Key() const { return closure::EntityKey{Kind, URI}; }
};

struct ExternalInput {
  std::vector<std::string> RequiredBy;
  std::string SHA256;  // 64 hexadecimal digits, no prefix
  int64_t Size = 0;
  std::string URL;
};

struct LibraryConsumer {
  std::string ConsumerURI;
  std::vector<std::string> Fragments;
};

// The four library row types share one shape.
template <class Tag>
struct LibraryRow {
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::vector<LibraryConsumer> Consumers;
  std::shared_ptr<DeprecationRecord> Deprecation;
  std::shared_ptr<VerifiedSignature> Signature;
};
struct SchemaLibraryTag {};
struct MappingLibraryTag {};
struct WorkloadLibraryTag {};
struct ArtifactLibraryTag {};
using SchemaLibrary = LibraryRow<SchemaLibraryTag>;
using MappingLibrary = LibraryRow<MappingLibraryTag>;
using WorkloadLibrary = LibraryRow<WorkloadLibraryTag>;
using ArtifactLibrary = LibraryRow<ArtifactLibraryTag>;

struct MutatorSourcePin {
  std::string Content;
  std::string Digest;
  std::string Path;  // base name
};

// A transform-role governance attachment; the list order is the order the transforms run in.
struct MutatorAttachment {
  std::string Function;
  std::string Plugin;
  std::string Role;            // "label-transform" or "annotation-transform"
  types::PlainMap Settings;    // as authored; written in yaml.v3's key order
  std::vector<MutatorSourcePin> Sources;
};

struct Plugin {
  std::string URI;  // <pluginType>/<name>
  std::string ResolvedVersion;
  std::string Digest;
  std::string ManifestDigest;
  std::vector<std::string> ReferencedFrom;
  std::shared_ptr<DeprecationRecord> Deprecation;
  std::shared_ptr<VerifiedSignature> Signature;
};

struct ProviderBinding {
  std::string Capability;
  std::string Plugin;
};

struct ReleaseDocument {
  std::string Digest;
  std::string Path;  // relative to the Release's directory, forward slashes
};

struct SourceArtifactReference {
  std::string Entity;  // "recipe" or "feature_recipe"
  std::string URI;
  std::string Field;
  std::string RequestedRef;
};

struct SourceArtifact {
  std::string Kind;
  std::string URL;
  std::string Chart;
  std::string ModuleSubdir;
  std::string PinnedVersion;
  std::string Digest;
  std::string ResolvedURL;
  std::string ManifestDigest;
  std::string Mediatype;
  std::vector<SourceArtifactReference> ReferencedBy;
};

struct CorePluginVersion {
  std::string Plugin;
  std::string Version;
};

struct ToolchainStamp {
  std::string CompilerVersion;
  std::vector<CorePluginVersion> CorePlugins;
};

struct VerdictSourcePin {
  std::string Digest;
  std::string Path;
};

struct VerdictInput {
  std::string Plugin;
  std::string Role;  // "ir-verdict" or "render-verdict"
  std::vector<VerdictSourcePin> Sources;
};

// The record; its fields in the order their keys are written.
struct Lockfile {
  std::vector<Entity> Entities;
  std::vector<ExternalInput> ExternalInputs;
  std::string GeneratedAt;
  std::vector<MappingLibrary> MappingLibraries;
  std::vector<MutatorAttachment> Mutators;
  std::vector<Plugin> Plugins;
  std::vector<ProviderBinding> Providers;
  std::string Release;
  std::vector<ReleaseDocument> ReleaseDocuments;
  std::vector<SchemaLibrary> SchemaLibraries;
  std::vector<SourceArtifact> SourceArtifacts;
  std::shared_ptr<ToolchainStamp> Toolchain;
  std::vector<VerdictInput> VerdictInputs;
  int64_t Version = 0;
  std::vector<WorkloadLibrary> WorkloadLibraries;
  std::vector<ArtifactLibrary> ArtifactLibraries;
};

// The lockfile beside a Release: ".yaml" or ".yml" replaced by ".lock", else ".lock" appended.
std::string PathFor(std::string_view releasePath);

// ---- conditions ----

// Registers lockfile-invalid (E0131), signature-not-recorded (E0331) and lockfile-drift (E0130);
// part of the start-up list.
void Init();
const errors::Identity& ErrLockfileInvalid();
const errors::Identity& ErrSignatureNotRecorded();
const errors::Identity& ErrLockfileDrift();

// ---- reading ----

struct Diagnostic {
  std::string Severity;  // always "soft"
  std::string Field;     // a section key, or "schema_libraries[2].consumers"
  std::string Message;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// A load's answer: the record (absent on failure), the notes and the error. A typed-decode
// failure keeps the notes the load had made.
struct Loaded {
  std::shared_ptr<Lockfile> File;
  std::vector<Diagnostic> Notes;
  Error Err;
};

// Refuses a lockfile that a link carries out of its boundary: the workspace root, or the
// lockfile's own directory when that lies outside the root.
Error CheckRead(std::string_view root, std::string_view path);
// Reads, validates against the schema and decodes; no scope check.
Loaded LoadLockfile(const std::string& path);
// CheckRead, then LoadLockfile; a scope error comes with no record and no notes.
Loaded Load(std::string_view root, const std::string& path);
// CheckRead, then LoadLockfile: a scope error is the error; any load failure gives no record
// (null) and no error.
Result<std::shared_ptr<Lockfile>> LoadIfReadable(std::string_view root, const std::string& path);
// An error that carries lockfile-invalid, followed by the advice to write it again.
Error WithRewriteRemedy(const Error& err, std::string_view releasePath);

// ---- writing ----

// Refuses entity rows of no known kind; a missing record passes.
Error CheckEntityKinds(const Lockfile* file);
// Sets the record's GeneratedAt to the stamp to keep, then writes as WriteLockfile does.
Error WriteLockfilePreservingTimestamp(const std::string& path, Lockfile* file);
// The bytes WriteLockfilePreservingTimestamp would write; the record is left as it is.
Result<std::string> CanonicalBytesPreservingTimestamp(const std::string& path, const Lockfile* file);
// Writes the canonical bytes, mode 0644, through a temporary file and a rename; a path that is a
// link is written at its target.
Error WriteLockfile(const std::string& path, const Lockfile* file);
// The canonical copy's bytes.
Result<std::string> MarshalCanonical(const Lockfile& file);
// The canonical copy: rows sorted, lists copied, records the rows refer to copied.
Lockfile Canonicalise(const Lockfile& file);

// ---- verification ----

// The drift error: the lockfile-drift message, ": " and the findings one per line. It unwraps to
// the condition alone; the findings stay in the field.
class DriftError final : public ErrorNode {
 public:
  explicit DriftError(std::vector<std::string> findings) : Findings(std::move(findings)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  std::vector<std::string> Findings;
};

// Holds the lockfile to the closure; every difference in one error.
Error Verify(const Lockfile& file, const closure::Closure& current);
// Reports a recorded source reference (a git tag or branch) that now resolves elsewhere.
Error VerifySourceReferences(const Lockfile* file, const std::vector<closure::SourceArtifact>& current);

// ---- facts, pins and selections ----

struct RowKey : closure::EntityKey {
  std::string Section;
  RowKey() = default;
  RowKey(std::string section, closure::EntityKey key) : closure::EntityKey(std::move(key)), Section(std::move(section)) {}
  friend bool operator==(const RowKey& a, const RowKey& b) {
    return a.Section == b.Section && static_cast<const closure::EntityKey&>(a) == static_cast<const closure::EntityKey&>(b);
  }
};
struct RowKeyLess {
  bool operator()(const RowKey& a, const RowKey& b) const {
    if (a.Less(b)) return true;
    if (b.Less(a)) return false;
    return a.Section < b.Section;
  }
};

// A window onto one row of a record: recording through it changes the row.
class VerifiedFactRow {
 public:
  VerifiedFactRow(std::string section, std::string kind, std::string uri, std::string digest, std::string manifestDigest,
                  std::shared_ptr<DeprecationRecord>* deprecation, std::shared_ptr<VerifiedSignature>* signature)
      : Section(std::move(section)), Kind(std::move(kind)), URI(std::move(uri)), Digest(std::move(digest)),
        ManifestDigest(std::move(manifestDigest)), deprecation_(deprecation), signature_(signature) {}

  std::string Section;  // "Entities", "SchemaLibraries", ..., "Plugins"
  std::string Kind;     // entity rows only
  std::string URI;
  std::string Digest;
  std::string ManifestDigest;

  RowKey Key() const { return RowKey(Section, closure::EntityKey{Kind, URI}); }
  std::shared_ptr<VerifiedSignature> Signature() const { return *signature_; }
  std::shared_ptr<DeprecationRecord> Deprecation() const { return *deprecation_; }
  void RecordSignature(std::shared_ptr<VerifiedSignature> signature) const { *signature_ = std::move(signature); }
  void RecordDeprecation(std::shared_ptr<DeprecationRecord> deprecation) const { *deprecation_ = std::move(deprecation); }

 private:
  std::shared_ptr<DeprecationRecord>* deprecation_;
  std::shared_ptr<VerifiedSignature>* signature_;
};

// The rows that carry signature and deprecation facts, in section order; they alias the record.
std::vector<VerifiedFactRow> VerifiedFactRows(Lockfile& file);
// Each row's signature (none where the row has none); empty for no record.
std::map<RowKey, std::shared_ptr<VerifiedSignature>, RowKeyLess> RecordedSignatures(Lockfile* file);

struct DeprecationFinding {
  std::string URI;
  std::string Severity;
  std::string Message;
  std::string Notice() const;

 private:
  friend std::vector<DeprecationFinding> DeprecationFindings(Lockfile* file);
  std::string generatedAt_;
};
std::vector<DeprecationFinding> DeprecationFindings(Lockfile* file);

// The refusal of a row that records no signature where one is required.
Error SignatureNotRecorded(std::string_view subject, std::string_view recordPath, std::string_view noun,
                           std::string_view requirementSource, std::string_view releasePath);

closure::PinMaps PluginPins(const Lockfile* file, std::string_view releasePath);

// The source-artifact row a Recipe's source resolves to (the row itself, or null).
SourceArtifact* FindSourceArtifact(Lockfile& file, std::string_view kind, std::string_view url, std::string_view chart,
                                   std::string_view moduleSubdir, std::string_view pinnedVersion,
                                   std::string_view requestedRef);

// The configuration's plug-in references rebuilt from the mutator rows; a build reads each source
// from the recorded content, never from disk.
std::vector<workspaceconfig::PluginRef> MutatorAttachmentRefs(const std::vector<MutatorAttachment>& rows);

std::vector<std::string> WorkspaceSocketEntityURIs(const Lockfile* file);

struct LibraryPin {
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  friend bool operator==(const LibraryPin&, const LibraryPin&) = default;
};
// The section's pins for a closure axis name; false for a name no section has.
bool LibraryPins(const Lockfile& file, std::string_view axis, std::vector<LibraryPin>& out);


// The mutator settings' codec in the record lists below: the untyped reading of a mapping,
// written in yaml.v3's key order.
struct SettingsCodec {
  static Error UnmarshalYAML(const yaml::Node& n, types::PlainMap& out);
  static Result<yaml::NodePtr> MarshalYAML(const types::PlainMap& m);
  static bool IsEmpty(const types::PlainMap& m) { return m.empty(); }
};

}  // namespace vorlane::lockfile

namespace vorlane::record {

#define VORLANE_LF vorlane::lockfile

template <>
struct Fields<VORLANE_LF::VerifiedSignature> {
  using R = VORLANE_LF::VerifiedSignature;
  static constexpr auto list = fields(field("bundleDigest", &R::BundleDigest, yamlKey("bundle_digest")),
                                      field("identity", &R::Identity, omitempty), field("issuer", &R::Issuer, omitempty),
                                      field("mode", &R::Mode));
};
template <>
struct Fields<VORLANE_LF::DeprecationRecord> {
  using R = VORLANE_LF::DeprecationRecord;
  static constexpr auto list =
      fields(field("message", &R::Message), field("severity", &R::Severity), field("signer", &R::Signer, omitempty));
};
template <>
struct Fields<VORLANE_LF::Entity> {
  using R = VORLANE_LF::Entity;
  static constexpr auto list =
      fields(field("kind", &R::Kind), field("uri", &R::URI), field("resolved_version", &R::ResolvedVersion),
             field("digest", &R::Digest), field("manifest_digest", &R::ManifestDigest, omitempty),
             field("referenced_from", &R::ReferencedFrom), field("deprecation", &R::Deprecation, omitempty),
             field("signature", &R::Signature, omitempty));
};
template <>
struct Fields<VORLANE_LF::ExternalInput> {
  using R = VORLANE_LF::ExternalInput;
  static constexpr auto list = fields(field("required_by", &R::RequiredBy), field("sha256", &R::SHA256),
                                      field("size", &R::Size), field("url", &R::URL));
};
template <>
struct Fields<VORLANE_LF::LibraryConsumer> {
  using R = VORLANE_LF::LibraryConsumer;
  static constexpr auto list = fields(field("consumer_uri", &R::ConsumerURI), field("fragments", &R::Fragments));
};
template <class Tag>
struct Fields<VORLANE_LF::LibraryRow<Tag>> {
  using R = VORLANE_LF::LibraryRow<Tag>;
  static constexpr auto list =
      fields(field("uri", &R::URI), field("resolved_version", &R::ResolvedVersion), field("digest", &R::Digest),
             field("manifest_digest", &R::ManifestDigest, omitempty), field("consumers", &R::Consumers),
             field("deprecation", &R::Deprecation, omitempty), field("signature", &R::Signature, omitempty));
};
template <>
struct Fields<VORLANE_LF::MutatorSourcePin> {
  using R = VORLANE_LF::MutatorSourcePin;
  static constexpr auto list =
      fields(field("content", &R::Content), field("digest", &R::Digest), field("path", &R::Path));
};
template <>
struct Fields<VORLANE_LF::MutatorAttachment> {
  using R = VORLANE_LF::MutatorAttachment;
  static constexpr auto list =
      fields(field("function", &R::Function, omitempty), field("plugin", &R::Plugin), field("role", &R::Role),
             field("settings", &R::Settings, omitempty, codec<VORLANE_LF::SettingsCodec>),
             field("sources", &R::Sources, omitempty));
};
template <>
struct Fields<VORLANE_LF::Plugin> {
  using R = VORLANE_LF::Plugin;
  static constexpr auto list =
      fields(field("uri", &R::URI), field("resolved_version", &R::ResolvedVersion), field("digest", &R::Digest),
             field("manifest_digest", &R::ManifestDigest, omitempty), field("referenced_from", &R::ReferencedFrom),
             field("deprecation", &R::Deprecation, omitempty), field("signature", &R::Signature, omitempty));
};
template <>
struct Fields<VORLANE_LF::ProviderBinding> {
  using R = VORLANE_LF::ProviderBinding;
  static constexpr auto list = fields(field("capability", &R::Capability), field("plugin", &R::Plugin));
};
template <>
struct Fields<VORLANE_LF::ReleaseDocument> {
  using R = VORLANE_LF::ReleaseDocument;
  static constexpr auto list = fields(field("digest", &R::Digest), field("path", &R::Path));
};
template <>
struct Fields<VORLANE_LF::SourceArtifactReference> {
  using R = VORLANE_LF::SourceArtifactReference;
  static constexpr auto list = fields(field("entity", &R::Entity), field("uri", &R::URI), field("field", &R::Field),
                                      field("requested_ref", &R::RequestedRef, omitempty));
};
template <>
struct Fields<VORLANE_LF::SourceArtifact> {
  using R = VORLANE_LF::SourceArtifact;
  static constexpr auto list =
      fields(field("kind", &R::Kind), field("url", &R::URL), field("chart", &R::Chart, omitempty),
             field("module_subdir", &R::ModuleSubdir, omitempty), field("pinned_version", &R::PinnedVersion),
             field("digest", &R::Digest), field("resolved_url", &R::ResolvedURL, omitempty),
             field("manifest_digest", &R::ManifestDigest, omitempty), field("mediatype", &R::Mediatype),
             field("referenced_by", &R::ReferencedBy));
};
template <>
struct Fields<VORLANE_LF::CorePluginVersion> {
  using R = VORLANE_LF::CorePluginVersion;
  static constexpr auto list = fields(field("plugin", &R::Plugin), field("version", &R::Version));
};
template <>
struct Fields<VORLANE_LF::ToolchainStamp> {
  using R = VORLANE_LF::ToolchainStamp;
  static constexpr auto list =
      fields(field("compiler_version", &R::CompilerVersion), field("core_plugins", &R::CorePlugins));
};
template <>
struct Fields<VORLANE_LF::VerdictSourcePin> {
  using R = VORLANE_LF::VerdictSourcePin;
  static constexpr auto list = fields(field("digest", &R::Digest), field("path", &R::Path));
};
template <>
struct Fields<VORLANE_LF::VerdictInput> {
  using R = VORLANE_LF::VerdictInput;
  static constexpr auto list =
      fields(field("plugin", &R::Plugin), field("role", &R::Role), field("sources", &R::Sources, omitempty));
};
template <>
struct Fields<VORLANE_LF::Lockfile> {
  using R = VORLANE_LF::Lockfile;
  static constexpr auto list = fields(
      field("entities", &R::Entities), field("external_inputs", &R::ExternalInputs),
      field("generated_at", &R::GeneratedAt), field("mapping_libraries", &R::MappingLibraries),
      field("mutators", &R::Mutators), field("plugins", &R::Plugins), field("providers", &R::Providers),
      field("release", &R::Release), field("release_documents", &R::ReleaseDocuments, omitempty),
      field("schema_libraries", &R::SchemaLibraries), field("source_artifacts", &R::SourceArtifacts),
      field("toolchain", &R::Toolchain, omitempty), field("verdict_inputs", &R::VerdictInputs),
      field("version", &R::Version), field("workload_libraries", &R::WorkloadLibraries),
      field("artifact_libraries", &R::ArtifactLibraries));
};

#undef VORLANE_LF

}  // namespace vorlane::record
