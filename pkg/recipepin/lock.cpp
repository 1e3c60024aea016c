// The file: its path, reading it through the envelope's schema, its canonical bytes, and a write
// that happens only when those bytes change.

#include <algorithm>
#include <tuple>

#include "pkg/errors/compiler_error.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/readscope/readscope.h"
#include "pkg/recipepin/recipepin.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::recipepin {

const std::string_view kLockHeader =
    "# Content pins for this entity's external inputs, written by `vorlane pin`.\n"
    "# Commit it beside the entity. Run `vorlane pin` on the entity again to bring it up to date.\n";

namespace {

Error readRefusal(std::string_view path, const Error& cause) {
  return errors::Wrap(cause, errors::kCatalogError, Sprintf("read entity lock %s: %s", path, cause.Text()),
                      errors::SourceLocation{.File = std::string(path)});
}

Lock canonicalLock(const std::vector<types::SourceDigest>& sources, const std::vector<types::ArtifactDigest>& artifacts,
                   const std::vector<types::LocalSourceDigest>& localSources,
                   const std::optional<types::IgnoreRules>& ignore) {
  Lock lock;
  lock.Version = 1;
  lock.SourceDigests = sources;
  lock.ArtifactDigests = artifacts;
  lock.LocalSourceDigests = localSources;
  lock.Ignore = ignore;
  std::stable_sort(lock.SourceDigests.begin(), lock.SourceDigests.end(), [](const auto& a, const auto& b) {
    return std::tie(a.Kind, a.URL, a.Chart, a.ModuleSubdir, a.Version) <
           std::tie(b.Kind, b.URL, b.Chart, b.ModuleSubdir, b.Version);
  });
  std::stable_sort(lock.ArtifactDigests.begin(), lock.ArtifactDigests.end(),
                   [](const auto& a, const auto& b) { return a.Name < b.Name; });
  std::stable_sort(lock.LocalSourceDigests.begin(), lock.LocalSourceDigests.end(),
                   [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return lock;
}

}  // namespace

bool Pins::Empty() const {
  return SourceDigests.empty() && ArtifactDigests.empty() && LocalSourceDigests.empty() && !Ignore.has_value();
}

Pins Lock::Pins() const { return recipepin::Pins{SourceDigests, ArtifactDigests, LocalSourceDigests, Ignore}; }

std::string LockPath(std::string_view entityPath) {
  return pathscope::host::Join({pathscope::host::Dir(entityPath), kLockFileName});
}

Result<Lock> DecodeLock(std::string_view bytes, std::string_view path) {
  validator::envelope::Validated v = validator::envelope::ValidateBytes("EntityLock", bytes, path);
  if (v.Err) return std::unexpected(readRefusal(path, v.Err));
  Lock lock;
  // The tree the envelope parsed: the same bytes, parsed once.
  if (Error err = record::DecodeYAML(*v.Document, lock)) return std::unexpected(readRefusal(path, err));
  return lock;
}

Result<ReadLockResult> ReadLock(std::string_view root, std::string_view entityPath) {
  const std::string path = LockPath(entityPath);
  // A link planted at the lock's place (in a cloned repository, say) is not followed out.
  if (Error err = readscope::CheckBesideEntityRead(readscope::BoundaryOf(root, path), path)) {
    return std::unexpected(err);
  }
  auto bytes = os::ReadTextFile(path);
  if (!bytes) {
    if (Is(bytes.error(), os::ErrNotExist())) return ReadLockResult{};
    return std::unexpected(readRefusal(path, bytes.error()));
  }
  auto lock = DecodeLock(*bytes, path);
  if (!lock) return std::unexpected(lock.error());
  return ReadLockResult{true, std::move(*lock)};
}

Result<std::string> EncodeLock(const Lock& lock) {
  Lock sorted = canonicalLock(lock.SourceDigests, lock.ArtifactDigests, lock.LocalSourceDigests, lock.Ignore);
  sorted.Version = lock.Version;
  auto text = record::MarshalYAML(sorted, 2);
  if (!text) return std::unexpected(Errorf("encode entity lock: %w", text.error()));
  return std::string(kLockHeader) + *text;
}

Result<LockPreview> PreviewLock(std::string_view entityPath, const std::vector<types::SourceDigest>& sources,
                                const std::vector<types::ArtifactDigest>& artifacts,
                                const std::vector<types::LocalSourceDigest>& localSources,
                                const std::optional<types::IgnoreRules>& ignore) {
  const Lock lock = canonicalLock(sources, artifacts, localSources, ignore);
  const std::string path = LockPath(entityPath);
  std::optional<std::string> existing;
  if (auto bytes = os::ReadTextFile(path)) {
    existing = std::move(*bytes);
  } else if (!Is(bytes.error(), os::ErrNotExist())) {
    return std::unexpected(readRefusal(path, bytes.error()));
  }
  LockPreview preview;
  if (lock.Pins().Empty()) {
    preview.Changed = existing.has_value();
    return preview;
  }
  auto encoded = EncodeLock(lock);
  if (!encoded) return std::unexpected(encoded.error());
  preview.Changed = !existing || *existing != *encoded;
  preview.Bytes = std::move(*encoded);
  return preview;
}

Result<bool> WriteLock(std::string_view entityPath, const std::vector<types::SourceDigest>& sources,
                       const std::vector<types::ArtifactDigest>& artifacts,
                       const std::vector<types::LocalSourceDigest>& localSources,
                       const std::optional<types::IgnoreRules>& ignore) {
  auto preview = PreviewLock(entityPath, sources, artifacts, localSources, ignore);
  if (!preview) return std::unexpected(preview.error());
  if (!preview->Changed) return false;
  const std::string path = LockPath(entityPath);
  if (preview->Bytes) {
    if (Error err = os::WriteFileAtomic(writescope::WriteTarget(path), *preview->Bytes, 0644)) {
      return std::unexpected(Errorf("write %s: %w", path, err));
    }
    return true;
  }
  if (Error err = os::Remove(path); err && !Is(err, os::ErrNotExist())) {
    return std::unexpected(Errorf("remove %s: %w", path, err));
  }
  return true;
}

// ---- pin classes ----

namespace {

int64_t countSources(const Pins& p) { return static_cast<int64_t>(p.SourceDigests.size()); }
int64_t countArtifacts(const Pins& p) { return static_cast<int64_t>(p.ArtifactDigests.size()); }
int64_t countLocalSourceFiles(const Pins& p) { return static_cast<int64_t>(p.LocalSourceDigests.size()); }

}  // namespace

const std::vector<LockClass>& lockClasses() {
  static const std::vector<LockClass> classes = {
      {"remote source", countSources, unrecordedSources},
      {"imported file", countArtifacts, unrecordedArtifacts},
      {"local source file", countLocalSourceFiles, unrecordedLocalSourceFiles},
  };
  return classes;
}

std::vector<ClassCount> CountPins(const Pins& pins) {
  std::vector<ClassCount> out;
  for (const LockClass& c : lockClasses()) out.push_back({std::string(c.Class), c.Count(pins)});
  return out;
}

void Lookup::Record(std::string_view entityPath, const Pins& pins) {
  if (entityPath.empty() || pins.Empty()) return;
  byPath_.insert_or_assign(std::string(entityPath), pins);
}

Pins Lookup::For(std::string_view entityPath) const {
  if (entityPath.empty()) return {};
  auto it = byPath_.find(entityPath);
  return it == byPath_.end() ? Pins{} : it->second;
}

}  // namespace vorlane::recipepin
