#pragma once

// The entity lock: entity.lock beside an entity pins the inputs the entity reaches for outside its
// own document (lock.cpp: the file, its canonical bytes, reading and writing it), and the checks
// that hold those pins to what the inputs digest to now (checks.cpp, artifacts.cpp).
//
// The pin step is the one writer, one run at a time: nothing guards two concurrent writers, but a
// write goes through a temporary file and a rename, so a reader sees the old lock or the new one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/types/entitylock.h"
#include "pkg/types/importable.h"
#include "pkg/types/recipe.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"

namespace vorlane::recipepin {

// The file name, beside the entity document whose inputs it pins.
inline constexpr std::string_view kLockFileName = "entity.lock";

// The two comment lines the file opens with (169 bytes); the YAML follows directly.
extern const std::string_view kLockHeader;

// What a lock records, without its version.
struct Pins {
  std::vector<types::SourceDigest> SourceDigests;
  std::vector<types::ArtifactDigest> ArtifactDigests;
  std::vector<types::LocalSourceDigest> LocalSourceDigests;
  std::optional<types::IgnoreRules> Ignore;

  // Nothing to pin: no row of any class and no ignore rules.
  bool Empty() const;
  friend bool operator==(const Pins&, const Pins&) = default;
};

// The whole file; its fields in the order their keys are written.
struct Lock {
  int64_t Version = 0;
  std::vector<types::SourceDigest> SourceDigests;
  std::vector<types::ArtifactDigest> ArtifactDigests;
  std::vector<types::LocalSourceDigest> LocalSourceDigests;
  std::optional<types::IgnoreRules> Ignore;

  recipepin::Pins Pins() const;
  friend bool operator==(const Lock&, const Lock&) = default;
};

// "entity.lock" in the directory of the entity file.
std::string LockPath(std::string_view entityPath);

struct ReadLockResult {
  bool Found = false;  // false for a missing file, which is no failure
  recipepin::Lock Lock;
};
// Reads the lock beside the entity file. An unreadable or invalid lock is the read refusal: a
// CATALOG_ERROR located at the lock's path, "read entity lock <path>: <cause>", wrapping the cause.
// A lock that a link carries out of the workspace root (or out of the entity's directory, when
// that lies outside the root) is refused first, with readscope's read-leads-out-of-workspace.
Result<ReadLockResult> ReadLock(std::string_view root, std::string_view entityPath);
// Validates the bytes as an EntityLock document and decodes them; path names the lock in errors.
Result<Lock> DecodeLock(std::string_view bytes, std::string_view path);

struct LockPreview {
  std::optional<std::string> Bytes;  // absent when there is nothing to pin
  bool Changed = false;              // the file would be written, or removed
};
// The bytes the lock of these pins would hold and whether they differ from the file on disk. The
// caller's lists are not reordered.
Result<LockPreview> PreviewLock(std::string_view entityPath, const std::vector<types::SourceDigest>& sources,
                                const std::vector<types::ArtifactDigest>& artifacts,
                                const std::vector<types::LocalSourceDigest>& localSources,
                                const std::optional<types::IgnoreRules>& ignore);
// Writes the lock when its bytes change, removes it when there is nothing to pin, and otherwise
// touches nothing; reports whether the file changed. A failed write leaves the old file.
Result<bool> WriteLock(std::string_view entityPath, const std::vector<types::SourceDigest>& sources,
                       const std::vector<types::ArtifactDigest>& artifacts,
                       const std::vector<types::LocalSourceDigest>& localSources,
                       const std::optional<types::IgnoreRules>& ignore);

// The canonical bytes of a lock: its rows sorted, the header, the YAML at indentation 2.
Result<std::string> EncodeLock(const Lock& lock);

// ---- pin classes ----

// One input without a matching pin.
struct Unrecorded {
  std::string Class;  // "remote source", "imported file" or "local source file"
  std::string Input;  // what names the input
  bool Stale = false;  // a pin is recorded but no longer matches; false when none is recorded
  friend bool operator==(const Unrecorded&, const Unrecorded&) = default;
};

struct ClassCount {
  std::string Class;
  int64_t Pins = 0;
  friend bool operator==(const ClassCount&, const ClassCount&) = default;
};

// One pin class: its word, the count of its rows and the finder of its unrecorded inputs (the
// pins the step would record against the recorded ones).
struct LockClass {
  std::string_view Class;
  int64_t (*Count)(const Pins&);
  std::vector<Unrecorded> (*Find)(const Pins& would, const Pins& recorded);
};
// remote source, imported file, local source file; the ignore rules are no class.
const std::vector<LockClass>& lockClasses();

std::vector<ClassCount> CountPins(const Pins& pins);

std::vector<Unrecorded> unrecordedSources(const Pins& would, const Pins& recorded);
std::vector<Unrecorded> unrecordedArtifacts(const Pins& would, const Pins& recorded);
std::vector<Unrecorded> unrecordedLocalSourceFiles(const Pins& would, const Pins& recorded);

// The recorded pins of the entities catalog loading read, by entity file path.
class Lookup {
 public:
  // Keeps non-empty pins under a non-empty path; empty pins never overwrite what is recorded.
  void Record(std::string_view entityPath, const Pins& pins);
  // The recorded pins, or empty pins.
  Pins For(std::string_view entityPath) const;

 private:
  std::map<std::string, Pins, std::less<>> byPath_;
};

// ---- conditions ----

// Registers entity-not-pinned (E0302) and local-source-content-mismatch (E0305); part of the
// start-up list.
void Init();
const errors::Identity& ErrEntityNotPinned();
const errors::Identity& ErrLocalSourceContentMismatch();

// ---- checks ----

// The refusal of an entity whose inputs are not all pinned (E0302). operation is "pull" or
// "publication", configKey the setting that makes every such run pin; hint, when not empty, the
// per-run way to have this one pin.
Error UnpinnedEntity(std::string_view entityPath, std::string_view relativePath, std::string_view kind,
                     std::string_view name, const std::vector<Unrecorded>& unrecorded, std::string_view operation,
                     std::string_view configKey, std::string_view hint);

// The digest of each listed file (slash-separated, relative to entityDir), sorted by path.
Result<std::vector<types::LocalSourceDigest>> LocalSourcePins(std::string_view entityDir,
                                                              const std::vector<std::string>& relativePaths);

// One local source file whose pin differs: current is empty for a file that is gone, recorded
// for a file with no pin.
struct localSourceDifference {
  std::string path;
  std::string current;
  std::string recorded;
  friend bool operator==(const localSourceDifference&, const localSourceDifference&) = default;
};
// Current rows without a matching pin, in current order, then recorded rows no current row has.
std::vector<localSourceDifference> localSourceDifferences(const std::vector<types::LocalSourceDigest>& recorded,
                                                          const std::vector<types::LocalSourceDigest>& current);

// Holds a local source's files to their pins (E0305); a lock pinning no file holds nothing.
Error CheckLocalSourcePins(std::string_view entityPath, const std::vector<types::LocalSourceDigest>& recorded,
                           const std::vector<types::LocalSourceDigest>& current);

// Holds a remote source's recorded pin to the per-release lockfile's row for the same source
// (E0135, located at the lock's path); nothing to check without either row or without a lockfile.
Error CheckSourcePin(const std::vector<types::SourceDigest>& recorded, lockfile::Lockfile* lockfile,
                     std::string_view lockPath, std::string_view kind, std::string_view url, std::string_view chart,
                     std::string_view moduleSubdir, std::string_view pinnedVersion, std::string_view requestedRef);

// The artifact entries whose imports a Recipe pins: the keys in order and the entries by key.
struct PinnedArtifacts {
  std::vector<std::string> Keys;
  std::map<std::string, types::ArtifactEntry> Entries;
  friend bool operator==(const PinnedArtifacts&, const PinnedArtifacts&) = default;
};
// spec.artifacts, then boundary.artifacts under "boundary/" and the key; nothing for no Recipe.
PinnedArtifacts PinnedArtifactEntries(const types::Recipe* recipe);

// The digest of every file import among the entries, sorted by name; inline entries, library
// entries and oci:// references are pinned elsewhere. The first unreadable import ends it with
// document-not-loadable (E0175) located at the import's path.
Result<std::vector<types::ArtifactDigest>> ArtifactPinsForRecipe(
    const std::vector<std::string>& keys, const std::map<std::string, types::ArtifactEntry>& entries,
    std::string_view kind, std::string_view name);

}  // namespace vorlane::recipepin

namespace vorlane::record {

template <>
struct Fields<recipepin::Lock> {
  using R = recipepin::Lock;
  static constexpr auto list = fields(
      field("version", &R::Version), field("sourceDigests", &R::SourceDigests, omitempty),
      field("artifactDigests", &R::ArtifactDigests, omitempty),
      field("localSourceDigests", &R::LocalSourceDigests, omitempty), field("ignore", &R::Ignore, omitempty));
};

}  // namespace vorlane::record
