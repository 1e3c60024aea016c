// Verification: a lockfile held to the closure just computed for its Release, every difference
// reported at once.

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "pkg/lockfile/lockfile.h"
#include "pkg/lockfile/lockfile_internal.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::lockfile {

namespace {

struct driftKey {
  std::string Kind;
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
  std::string referencedFrom;  // the closure side's origin preview

  closure::EntityKey identity() const { return closure::EntityKey{Kind, URI}; }
};

std::string subject(std::string_view label, const closure::EntityKey& key) {
  return std::string(label) + " " + key.Quoted();
}

template <class Index, class Less>
std::vector<typename Index::key_type> sortedExtras(const Index& index, const std::set<typename Index::key_type, Less>& used) {
  std::vector<typename Index::key_type> out;
  for (const auto& [k, v] : index) {
    if (!used.contains(k)) out.push_back(k);
  }
  return out;  // the index is ordered as the extras are listed
}

void collectDrift(std::string_view label, const std::vector<driftKey>& recorded, const std::vector<driftKey>& current,
                  std::vector<std::string>& findings) {
  std::map<closure::EntityKey, driftKey> index;  // ordered by EntityKey::Less
  for (const driftKey& k : recorded) index.insert_or_assign(k.identity(), k);
  std::set<closure::EntityKey> used;
  for (const driftKey& k : current) {
    const closure::EntityKey id = k.identity();
    used.insert(id);
    auto it = index.find(id);
    if (it != index.end()) {
      if (it->second.ResolvedVersion != k.ResolvedVersion || it->second.Digest != k.Digest) {
        findings.push_back(Sprintf("%s changed: lockfile=(%s,%s) current=(%s,%s)", subject(label, id),
                                   it->second.ResolvedVersion, it->second.Digest, k.ResolvedVersion, k.Digest));
      }
    } else if (!k.referencedFrom.empty()) {
      findings.push_back(Sprintf("%s not in lockfile (referenced from %s)", subject(label, id), k.referencedFrom));
    } else {
      findings.push_back(Sprintf("%s not in lockfile", subject(label, id)));
    }
  }
  for (const closure::EntityKey& id : sortedExtras(index, used)) {
    findings.push_back(Sprintf("%s no longer used by the release", subject(label, id)));
  }
}

void releaseDocumentDrift(const std::vector<ReleaseDocument>& recorded,
                          const std::vector<closure::ReleaseDocument>& read, std::vector<std::string>& findings) {
  static constexpr std::string_view kTail = "re-resolving the Release records the files it reads as they now stand";
  std::map<std::string, std::string> index;
  for (const ReleaseDocument& r : recorded) index.insert_or_assign(r.Path, r.Digest);
  std::set<std::string> used;
  for (const closure::ReleaseDocument& d : read) {
    used.insert(d.Path);
    auto it = index.find(d.Path);
    if (it == index.end()) {
      findings.push_back(Sprintf("release document %q is not recorded in the lockfile, so an edit to it cannot be noticed; %s",
                                 d.Path, kTail));
    } else if (it->second != d.Digest) {
      findings.push_back(Sprintf(
          "release document %q was edited after the lockfile was written: its content no longer matches the recorded "
          "digest (lockfile=%s current=%s), so the pins may no longer describe what it asks for; %s",
          d.Path, it->second, d.Digest, kTail));
    }
  }
  for (const std::string& path : sortedExtras(index, used)) {
    findings.push_back(
        Sprintf("release document %q is recorded in the lockfile but the Release no longer reads it; %s", path, kTail));
  }
}

std::vector<driftKey> closureRefs(const std::vector<closure::ResolvedRef>& refs) {
  std::vector<driftKey> out;
  out.reserve(refs.size());
  for (const closure::ResolvedRef& r : refs) {
    out.push_back({r.Kind(), r.URI, r.ResolvedVersion, r.Digest, closure::ReferencedFromPreview(r.ReferencedFrom)});
  }
  return out;
}

}  // namespace

std::string DriftError::Text() const {
  return ErrLockfileDrift().Text() + ": " + strings::Join(Findings, "\n");
}

// The condition alone: a joined error would be split into blocks by the error-chain rendering,
// losing the remedy callers write in front.
Unwrapped DriftError::Unwrap() const { return Unwrapped::One(ErrLockfileDrift()); }

Error Verify(const Lockfile& file, const closure::Closure& current) {
  std::vector<std::string> findings;

  std::vector<driftKey> recorded;
  for (const Entity& e : file.Entities) recorded.push_back({e.Kind, e.URI, e.ResolvedVersion, e.Digest, ""});
  collectDrift("entity", recorded, closureRefs(current.Entities), findings);

  for (const LibrarySection& section : librarySections()) {
    std::vector<driftKey> rows, libs;
    for (const LibraryKey& k : section.Rows(file)) rows.push_back({"", k.URI, k.ResolvedVersion, k.Digest, ""});
    for (const closure::ResolvedLibrary& l : section.Axis->Libraries(current)) {
      libs.push_back({"", l.URI, l.ResolvedVersion, l.Digest, ""});
    }
    collectDrift(section.Axis->Label, rows, libs, findings);
  }

  recorded.clear();
  for (const Plugin& p : file.Plugins) recorded.push_back({"", p.URI, p.ResolvedVersion, p.Digest, ""});
  std::vector<driftKey> plugins = closureRefs(current.Plugins);
  for (driftKey& k : plugins) k.Kind.clear();  // plug-in modules are keyed by URI alone
  collectDrift("wasm-plugin", recorded, plugins, findings);

  releaseDocumentDrift(file.ReleaseDocuments, current.ReleaseDocuments, findings);

  if (findings.empty()) return nullptr;
  return Error::Make<DriftError>(std::move(findings));
}

Error VerifySourceReferences(const Lockfile* file, const std::vector<closure::SourceArtifact>& current) {
  if (file == nullptr) return nullptr;
  using sourceRefKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;
  std::map<sourceRefKey, std::string> recorded;
  for (const SourceArtifact& s : file->SourceArtifacts) {
    for (const SourceArtifactReference& r : s.ReferencedBy) {
      if (r.RequestedRef.empty()) continue;
      recorded.try_emplace(sourceRefKey{s.Kind, s.URL, s.Chart, s.ModuleSubdir, r.RequestedRef}, s.PinnedVersion);
    }
  }
  if (recorded.empty()) return nullptr;
  std::vector<std::string> reports;
  std::set<sourceRefKey> reported;
  for (const closure::SourceArtifact& a : current) {
    for (const closure::SourceArtifactReference& r : a.ReferencedBy) {
      if (r.RequestedRef.empty()) continue;
      sourceRefKey key{a.Kind, a.URL, a.Chart, a.ModuleSubdir, r.RequestedRef};
      auto it = recorded.find(key);
      if (it == recorded.end() || it->second == a.PinnedVersion || !reported.insert(key).second) continue;
      std::string label = Sprintf("kind=%s url=%s", a.Kind, a.URL);
      if (!a.Chart.empty()) label += " chart=" + a.Chart;
      if (!a.ModuleSubdir.empty()) label += " module_subdir=" + a.ModuleSubdir;
      reports.push_back(Sprintf(
          "source-artifact %s: reference %q moved — the lockfile pins %s, and it now resolves to %s; adopt where it "
          "now points with `vorlane pull --upgrade --release <release>`",
          label, r.RequestedRef, it->second, a.PinnedVersion));
    }
  }
  if (reports.empty()) return nullptr;
  return Error::Make<DriftError>(std::move(reports));
}

}  // namespace vorlane::lockfile
