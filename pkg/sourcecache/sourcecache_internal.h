#pragma once

// The lay-out of an extracted tree and the archive walks that feed it, shared by the package's
// files, its tests, its fuzz target and its benchmark.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/io.h"

namespace vorlane::sourcecache {

// What reading one archive may cost; an archive past a cap is refused as fetch-integrity, naming
// the cap.
inline constexpr uint64_t kMaxArchiveBytes = uint64_t{1} << 30;  // decompressed, per archive
inline constexpr uint64_t kMaxArchiveEntries = 100000;
inline constexpr uint64_t kMaxEntryNameBytes = 4096;
struct archiveLimits {
  uint64_t bytes = kMaxArchiveBytes;
  uint64_t entries = kMaxArchiveEntries;
  uint64_t nameBytes = kMaxEntryNameBytes;
};

enum class entryType { regular, directory, link, other };

struct entryHeader {
  std::string name;  // as the archive wrote it
  entryType type = entryType::regular;
  int64_t size = 0;
};

// Called once per archive entry, in archive order, with a reader of its body.
using entryVisitor = std::function<Error(const entryHeader&, os::Reader& body)>;
// Runs the visitor over every entry from the first; stops at the visitor's first failure and
// returns it. May be run any number of times.
using entryWalk = std::function<Error(const entryVisitor&)>;

entryWalk tarGzEntries(std::span<const uint8_t> archive, archiveLimits limits = {});
entryWalk documentEntry(std::string name, std::span<const uint8_t> bytes);
entryWalk zipEntries(std::span<const uint8_t> archive, archiveLimits limits = {});
// Every regular file's body read to its end (and dropped) before the visitor sees the entry.
entryWalk readingBodies(entryWalk walk);

// The tree an archive describes.
struct treePlan {
  std::set<std::string> dirs;             // places that must be directories
  std::map<std::string, int64_t> files;   // place to the ordinal of its deciding entry

  bool carries(const std::string& place) const { return dirs.contains(place) || files.contains(place); }
  void addDir(std::string place);
  // Ascending byte order: a directory before everything beneath it.
  std::vector<std::string> sortedDirs() const { return {dirs.begin(), dirs.end()}; }
};

Result<treePlan> planTree(const std::string& treeRoot, const entryWalk& walk);
// Makes the tree beneath treeRoot match the archive, writing only files whose bytes differ;
// temporary files go to the slot's extracted directory.
Error layOut(const std::string& slotDir, const std::string& treeRoot, const entryWalk& walk);

// The cleaned name, or nothing for "." and "/"; a name that climbs out is refused.
Result<std::optional<std::string>> entryPlace(const std::string& treeRoot, const entryHeader& header);
Result<std::string> placeIn(const std::string& treeRoot, const std::string& place);
Result<std::vector<std::string>> hostPaths(const std::string& treeRoot, const std::vector<std::string>& places);

Error ensureDir(const std::string& path);
Error replaceFile(const std::string& tempDir, const std::string& target, os::Reader& body);
bool holdsBytes(const std::string& path, int64_t size, os::Reader& body);
bool sameFiles(const std::string& path, const std::string& other);
bool sameStream(os::Reader& a, os::Reader& b);

// Passes reads through; a failure becomes "read an entry: %w: %w" with fetch-integrity.
class integrityReader final : public os::Reader {
 public:
  explicit integrityReader(os::Reader& inner) : inner_(inner) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;

 private:
  os::Reader& inner_;
};

// The module subdirectory as a place: "\" read as "/", cleaned, outer "/" trimmed, "." empty.
std::string moduleSubdirPlace(std::string_view moduleSubdir);

}  // namespace vorlane::sourcecache
