// Views other parts read a loaded lockfile through: fact rows that alias the record, deprecation
// notices, the unrecorded-signature refusal, plug-in and library pins, the source artifact of a
// Recipe's source, and the socket plug-ins a build reconstructs from the lockfile.

#include <algorithm>
#include <set>

#include "pkg/errors/chain.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/lockfile_internal.h"
#include "pkg/ociref/ociref.h"
#include "pkg/types/orderedmap.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/yaml/keyorder.h"
#include "platform/base/fmt.h"

namespace vorlane::lockfile {

namespace {

// Carries the composed message; unwraps to signature-not-recorded.
class signatureNotRecordedError final : public ErrorNode {
 public:
  explicit signatureNotRecordedError(std::string message) : message_(std::move(message)) {}
  std::string Text() const override { return message_; }
  Unwrapped Unwrap() const override { return Unwrapped::One(ErrSignatureNotRecorded()); }

 private:
  std::string message_;
};

template <class Row>
void libraryFactRows(std::string_view section, std::vector<Row>& rows, std::vector<VerifiedFactRow>& out) {
  for (Row& r : rows) {
    out.emplace_back(std::string(section), "", r.URI, r.Digest, r.ManifestDigest, &r.Deprecation, &r.Signature);
  }
}

}  // namespace

std::vector<VerifiedFactRow> VerifiedFactRows(Lockfile& file) {
  std::vector<VerifiedFactRow> out;
  for (Entity& e : file.Entities) {
    out.emplace_back("Entities", e.Kind, e.URI, e.Digest, e.ManifestDigest, &e.Deprecation, &e.Signature);
  }
  libraryFactRows("SchemaLibraries", file.SchemaLibraries, out);
  libraryFactRows("MappingLibraries", file.MappingLibraries, out);
  libraryFactRows("WorkloadLibraries", file.WorkloadLibraries, out);
  libraryFactRows("ArtifactLibraries", file.ArtifactLibraries, out);
  for (Plugin& p : file.Plugins) {
    out.emplace_back("Plugins", "", p.URI, p.Digest, p.ManifestDigest, &p.Deprecation, &p.Signature);
  }
  return out;
}

std::map<RowKey, std::shared_ptr<VerifiedSignature>, RowKeyLess> RecordedSignatures(Lockfile* file) {
  std::map<RowKey, std::shared_ptr<VerifiedSignature>, RowKeyLess> out;
  if (file == nullptr) return out;
  for (const VerifiedFactRow& row : VerifiedFactRows(*file)) out.insert_or_assign(row.Key(), row.Signature());
  return out;
}

std::vector<DeprecationFinding> DeprecationFindings(Lockfile* file) {
  std::vector<DeprecationFinding> out;
  if (file == nullptr) return out;
  for (const VerifiedFactRow& row : VerifiedFactRows(*file)) {
    std::shared_ptr<DeprecationRecord> d = row.Deprecation();
    if (!d) continue;
    DeprecationFinding f;
    f.URI = row.URI;
    f.Severity = d->Severity;
    f.Message = d->Message;
    f.generatedAt_ = file->GeneratedAt;
    out.push_back(std::move(f));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.URI < b.URI; });
  return out;
}

std::string DeprecationFinding::Notice() const {
  std::string state;
  if (Severity == "warning" || Severity == "error") {
    state = "deprecated (" + Severity + ")";
  } else if (Severity == "retracted") {
    state = "retracted";
  } else {
    state = Severity;
  }
  std::string suffix =
      generatedAt_.empty()
          ? " (recorded in the lockfile at pull, which carries no generation time; re-run `vorlane pull` to refresh it)"
          : Sprintf(" (recorded in the lockfile at pull, as of %s; re-run `vorlane pull` to refresh it)", generatedAt_);
  return Sprintf("%s is %s: %s%s", URI, state, Message, suffix);
}

Error SignatureNotRecorded(std::string_view subject, std::string_view recordPath, std::string_view noun,
                           std::string_view requirementSource, std::string_view releasePath) {
  std::vector<std::string> details = {Sprintf("%q", subject), std::string(recordPath) + " records no signature for it"};
  if (!requirementSource.empty()) details.push_back("required by " + std::string(requirementSource));
  std::string remedy =
      Sprintf("remediation: run `vorlane pull --release %s` to verify the %s's signature at its registry and record it in %s",
              releasePath, noun, recordPath);
  return Error::Make<signatureNotRecordedError>(errors::ComposeMessage(ErrSignatureNotRecorded(), details, remedy));
}

closure::PinMaps PluginPins(const Lockfile* file, std::string_view releasePath) {
  closure::PinMaps out;
  if (file == nullptr || file->Plugins.empty()) return out;
  std::map<std::string, std::string> bundles;
  for (const Plugin& p : file->Plugins) {
    out.Pins.insert_or_assign(p.URI, p.Digest);
    out.PinVersions.insert_or_assign(p.URI, p.ResolvedVersion);
    if (p.Signature && !p.Signature->BundleDigest.empty()) bundles.insert_or_assign(p.URI, p.Signature->BundleDigest);
  }
  if (!bundles.empty()) {
    out.BundleDigests = std::move(bundles);
    if (!releasePath.empty()) {
      out.RecordedIn = PathFor(releasePath);
      out.Release = std::string(releasePath);
    }
  }
  return out;
}

SourceArtifact* FindSourceArtifact(Lockfile& file, std::string_view kind, std::string_view url, std::string_view chart,
                                   std::string_view moduleSubdir, std::string_view pinnedVersion,
                                   std::string_view requestedRef) {
  auto same = [&](const SourceArtifact& s) {
    return s.Kind == kind && s.URL == url && s.Chart == chart && s.ModuleSubdir == moduleSubdir;
  };
  if (!requestedRef.empty()) {
    for (SourceArtifact& s : file.SourceArtifacts) {
      if (!same(s)) continue;
      for (const SourceArtifactReference& r : s.ReferencedBy) {
        if (!r.RequestedRef.empty() && r.RequestedRef == requestedRef) return &s;
      }
    }
  }
  for (SourceArtifact& s : file.SourceArtifacts) {
    if (same(s) && s.PinnedVersion == pinnedVersion) return &s;
  }
  return nullptr;
}

std::vector<std::string> WorkspaceSocketEntityURIs(const Lockfile* file) {
  std::vector<std::string> out;
  if (file == nullptr) return out;
  std::set<std::string> identities;
  for (const ProviderBinding& p : file->Providers) {
    if (!p.Plugin.empty()) identities.insert(p.Plugin);
  }
  for (const MutatorAttachment& m : file->Mutators) {
    if (!m.Plugin.empty()) identities.insert(m.Plugin);
  }
  if (identities.empty()) return out;
  std::set<std::string> taken;
  for (const Entity& e : file->Entities) {
    if (e.Kind != "plugin") continue;
    if (identities.contains(ociref::SplitVersionTag(e.URI).Name) && taken.insert(e.URI).second) out.push_back(e.URI);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<workspaceconfig::PluginRef> MutatorAttachmentRefs(const std::vector<MutatorAttachment>& rows) {
  std::vector<workspaceconfig::PluginRef> out;
  out.reserve(rows.size());
  for (const MutatorAttachment& m : rows) {
    workspaceconfig::PluginRef ref;
    ref.URI = m.Plugin;
    ref.Function = m.Function;
    ref.Role = m.Role;
    if (!m.Settings.empty() || !m.Sources.empty()) {
      workspaceconfig::PluginRefWith with;
      // The configuration keeps settings in an ordered map: they go in in the order they were written.
      std::vector<const types::PlainMap::value_type*> entries;
      for (const auto& entry : m.Settings) entries.push_back(&entry);
      yaml::SortByKey(entries, [](const types::PlainMap::value_type* e) -> std::string_view { return e->first; });
      for (const auto* entry : entries) with.Settings.Set(entry->first, entry->second);
      for (const MutatorSourcePin& s : m.Sources) with.PinnedSources.push_back({s.Path, s.Content});
      ref.With = std::move(with);
    }
    out.push_back(std::move(ref));
  }
  return out;
}

bool LibraryPins(const Lockfile& file, std::string_view axis, std::vector<LibraryPin>& out) {
  out.clear();
  for (const LibrarySection& section : librarySections()) {
    if (section.Axis->Axis != axis) continue;
    for (const LibraryKey& k : section.Rows(file)) out.push_back({k.URI, k.ResolvedVersion, k.Digest});
    return true;
  }
  return false;
}

}  // namespace vorlane::lockfile
