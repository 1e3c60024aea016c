// Canonical writing: the record copied into a fixed order, then written by the YAML encoder at
// indentation 4, keeping the existing file's stamp when nothing else would change. The pull is the
// one writer, so concurrent writers are not guarded against; readers always see a whole file.

#include <algorithm>
#include <tuple>

#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/lockfile_internal.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::lockfile {

namespace {

struct StampOnly {
  std::string GeneratedAt;
};

}  // namespace

}  // namespace vorlane::lockfile

template <>
struct vorlane::record::Fields<vorlane::lockfile::StampOnly> {
  static constexpr auto list = fields(field("generated_at", &vorlane::lockfile::StampOnly::GeneratedAt));
};

namespace vorlane::lockfile {

namespace {

std::shared_ptr<VerifiedSignature> cloneSignature(const std::shared_ptr<VerifiedSignature>& s) {
  return s ? std::make_shared<VerifiedSignature>(*s) : nullptr;
}

std::shared_ptr<DeprecationRecord> cloneDeprecation(const std::shared_ptr<DeprecationRecord>& d) {
  if (!d) return nullptr;
  auto out = std::make_shared<DeprecationRecord>(*d);
  out->Signer = cloneSignature(d->Signer);
  return out;
}

std::vector<std::string> sortedCopy(const std::vector<std::string>& v) {
  std::vector<std::string> out = v;
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> sortedUniqueCopy(const std::vector<std::string>& v) {
  std::vector<std::string> out = sortedCopy(v);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<LibraryConsumer> canonicaliseConsumers(const std::vector<LibraryConsumer>& consumers) {
  std::vector<LibraryConsumer> out;
  out.reserve(consumers.size());
  for (const LibraryConsumer& c : consumers) out.push_back({c.ConsumerURI, sortedCopy(c.Fragments)});
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ConsumerURI < b.ConsumerURI; });
  return out;
}

std::vector<SourceArtifactReference> canonicaliseReferencedBy(const std::vector<SourceArtifactReference>& refs) {
  std::vector<SourceArtifactReference> out = refs;
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.URI != b.URI) return a.URI < b.URI;
    return a.Field < b.Field;
  });
  return out;
}

std::shared_ptr<ToolchainStamp> cloneToolchain(const std::shared_ptr<ToolchainStamp>& t) {
  if (!t) return nullptr;
  auto out = std::make_shared<ToolchainStamp>(*t);
  std::stable_sort(out->CorePlugins.begin(), out->CorePlugins.end(),
                   [](const auto& a, const auto& b) { return a.Plugin < b.Plugin; });
  return out;
}

// The one canonical form of the four library row types.
template <class Row>
std::vector<Row> canonicaliseLibrarySection(const std::vector<Row>& rows) {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const Row& r : rows) {
    Row c = r;
    c.Consumers = canonicaliseConsumers(r.Consumers);
    c.Signature = cloneSignature(r.Signature);
    c.Deprecation = cloneDeprecation(r.Deprecation);
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.URI < b.URI; });
  return out;
}

template <class Row>
std::vector<LibraryKey> libraryKeys(const std::vector<Row>& rows) {
  std::vector<LibraryKey> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back({r.URI, r.ResolvedVersion, r.Digest});
  return out;
}

template <class Row>
LibrarySection makeSection(std::string_view axisName, std::string_view key, std::vector<Row> Lockfile::* member) {
  return LibrarySection{
      &closure::LibraryAxisNamed(axisName), key, [member](const Lockfile& f) { return libraryKeys(f.*member); },
      [member](const Lockfile& from, Lockfile& to) { to.*member = canonicaliseLibrarySection(from.*member); }};
}

// The lines of the text without those that begin "generated_at:", joined without line feeds.
std::string stripGeneratedAt(std::string_view text) {
  std::string out;
  for (std::string_view line : strings::Split(text, "\n")) {
    if (strings::HasPrefix(line, "generated_at:")) continue;
    out += line;
  }
  return out;
}

std::string generatedAtValue(std::string_view text) {
  StampOnly s;
  if (Error err = record::UnmarshalYAML(text, s)) return "";
  return s.GeneratedAt;
}

std::string generatedAtFor(const std::string& path, const Lockfile& file) {
  auto existing = os::ReadTextFile(path);
  if (!existing) return file.GeneratedAt;
  auto fresh = MarshalCanonical(file);
  if (!fresh) return file.GeneratedAt;
  if (stripGeneratedAt(*existing) == stripGeneratedAt(*fresh)) {
    std::string kept = generatedAtValue(*existing);
    if (!kept.empty()) return kept;
  }
  return file.GeneratedAt;
}

}  // namespace

std::vector<LibrarySection> librarySections() {
  return {
      makeSection("SchemaLibraries", "schema_libraries", &Lockfile::SchemaLibraries),
      makeSection("MappingLibraries", "mapping_libraries", &Lockfile::MappingLibraries),
      makeSection("WorkloadLibraries", "workload_libraries", &Lockfile::WorkloadLibraries),
      makeSection("ArtifactLibraries", "artifact_libraries", &Lockfile::ArtifactLibraries),
  };
}

Lockfile Canonicalise(const Lockfile& in) {
  Lockfile out;
  out.GeneratedAt = in.GeneratedAt;
  out.Release = in.Release;
  out.Version = in.Version;

  out.Entities.reserve(in.Entities.size());
  for (const Entity& e : in.Entities) {
    Entity c = e;
    c.ReferencedFrom = sortedCopy(e.ReferencedFrom);
    c.Signature = cloneSignature(e.Signature);
    c.Deprecation = cloneDeprecation(e.Deprecation);
    out.Entities.push_back(std::move(c));
  }
  std::stable_sort(out.Entities.begin(), out.Entities.end(), [](const Entity& a, const Entity& b) {
    if (a.URI != b.URI) return a.URI < b.URI;
    return a.Kind < b.Kind;
  });

  out.ExternalInputs.reserve(in.ExternalInputs.size());
  for (const ExternalInput& x : in.ExternalInputs) {
    ExternalInput c = x;
    c.RequiredBy = sortedUniqueCopy(x.RequiredBy);
    out.ExternalInputs.push_back(std::move(c));
  }
  std::stable_sort(out.ExternalInputs.begin(), out.ExternalInputs.end(),
                   [](const auto& a, const auto& b) { return a.URL < b.URL; });

  for (const LibrarySection& section : librarySections()) section.CopyCanonical(in, out);

  out.SourceArtifacts.reserve(in.SourceArtifacts.size());
  for (const SourceArtifact& s : in.SourceArtifacts) {
    SourceArtifact c = s;
    c.ReferencedBy = canonicaliseReferencedBy(s.ReferencedBy);
    out.SourceArtifacts.push_back(std::move(c));
  }
  std::stable_sort(out.SourceArtifacts.begin(), out.SourceArtifacts.end(), [](const auto& a, const auto& b) {
    return std::tie(a.Kind, a.URL, a.Chart, a.ModuleSubdir, a.PinnedVersion) <
           std::tie(b.Kind, b.URL, b.Chart, b.ModuleSubdir, b.PinnedVersion);
  });

  out.Plugins.reserve(in.Plugins.size());
  for (const Plugin& p : in.Plugins) {
    Plugin c = p;
    c.ReferencedFrom = sortedCopy(p.ReferencedFrom);
    c.Signature = cloneSignature(p.Signature);
    c.Deprecation = cloneDeprecation(p.Deprecation);
    out.Plugins.push_back(std::move(c));
  }
  std::stable_sort(out.Plugins.begin(), out.Plugins.end(), [](const auto& a, const auto& b) { return a.URI < b.URI; });

  out.Providers = in.Providers;
  std::stable_sort(out.Providers.begin(), out.Providers.end(),
                   [](const auto& a, const auto& b) { return a.Capability < b.Capability; });

  out.ReleaseDocuments = in.ReleaseDocuments;
  out.Toolchain = cloneToolchain(in.Toolchain);
  out.Mutators = in.Mutators;

  out.VerdictInputs.reserve(in.VerdictInputs.size());
  for (const VerdictInput& v : in.VerdictInputs) {
    VerdictInput c = v;
    std::stable_sort(c.Sources.begin(), c.Sources.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
    out.VerdictInputs.push_back(std::move(c));
  }
  std::stable_sort(out.VerdictInputs.begin(), out.VerdictInputs.end(), [](const auto& a, const auto& b) {
    if (a.Plugin != b.Plugin) return a.Plugin < b.Plugin;
    return a.Role < b.Role;
  });
  return out;
}

Result<std::string> MarshalCanonical(const Lockfile& file) { return record::MarshalYAML(Canonicalise(file), 4); }

Error CheckEntityKinds(const Lockfile* file) {
  if (file == nullptr) return nullptr;
  std::vector<std::string> described;
  for (const Entity& e : file->Entities) {
    if (closure::IsEntityKind(e.Kind)) continue;
    std::string d = Sprintf("%q (kind %q)", e.URI, e.Kind);
    if (!e.ReferencedFrom.empty()) d += " referenced from " + closure::ReferencedFromPreview(e.ReferencedFrom);
    described.push_back(std::move(d));
  }
  if (described.empty()) return nullptr;
  return Errorf(
      "internal: the resolution recorded an entity with no known kind — %s — so the lockfile was not written: a "
      "lockfile row records its entity's kind, and resolving the Release again would record the same row. This is "
      "a defect in the compiler rather than in the workspace; report it with the Release",
      strings::Join(described, "; "));
}

Error WriteLockfile(const std::string& path, const Lockfile* file) {
  if (file == nullptr) return Errorf("lockfile: WriteLockfile called with nil *Lockfile");
  auto bytes = MarshalCanonical(*file);
  if (!bytes) return Errorf("lockfile: marshal %s: %w", path, bytes.error());
  if (Error err = os::WriteFileAtomic(writescope::WriteTarget(path), *bytes, 0644)) {
    return Errorf("lockfile: write %s: %w", path, err);
  }
  return nullptr;
}

Error WriteLockfilePreservingTimestamp(const std::string& path, Lockfile* file) {
  if (file == nullptr) return Errorf("lockfile: WriteLockfilePreservingTimestamp called with nil *Lockfile");
  file->GeneratedAt = generatedAtFor(path, *file);
  return WriteLockfile(path, file);
}

Result<std::string> CanonicalBytesPreservingTimestamp(const std::string& path, const Lockfile* file) {
  if (file == nullptr) {
    return std::unexpected(Errorf("lockfile: CanonicalBytesPreservingTimestamp called with nil *Lockfile"));
  }
  Lockfile copy = *file;
  copy.GeneratedAt = generatedAtFor(path, *file);
  auto bytes = MarshalCanonical(copy);
  if (!bytes) return std::unexpected(Errorf("lockfile: marshal %s: %w", path, bytes.error()));
  return bytes;
}

}  // namespace vorlane::lockfile
