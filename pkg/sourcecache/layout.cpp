#include <cstring>
#include <set>

#include "pkg/oci/oci.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/sourcecache/sourcecache.h"
#include "pkg/sourcecache/sourcecache_internal.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::sourcecache {

namespace {

constexpr size_t kCompareBuffer = 32768;

Error integrityFault(std::string_view format, std::string_view subject) {
  return Errorf(format, subject, Error(oci::ErrFetchIntegrity()));
}

// An open file as a byte stream.
class layoutFileReader final : public os::Reader {
 public:
  explicit layoutFileReader(os::File& f) : f_(f) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    return f_.Read(std::span<char>(reinterpret_cast<char*>(buf.data()), buf.size()));
  }

 private:
  os::File& f_;
};

// Fills buf as far as the stream goes; false on a read failure.
bool fillFrom(os::Reader& r, std::span<uint8_t> buf, size_t& got, bool& ended) {
  got = 0;
  ended = false;
  while (got < buf.size()) {
    auto n = r.Read(buf.subspan(got));
    if (!n) return false;
    if (*n == 0) {
      ended = true;
      return true;
    }
    got += *n;
  }
  return true;
}

bool missing(const Error& err) { return Is(err, os::ErrNotExist()); }

// The slash path of path beneath root; root itself gives "".
std::string relativeSlash(const std::string& root, const std::string& path) {
  auto rel = pathscope::host::Rel(root, path);
  if (!rel || *rel == ".") return "";
  return pathscope::host::ToSlash(*rel);
}

Error removeUncarried(const std::string& treeRoot, const treePlan& plan) {
  return pathscope::WalkDir(treeRoot, [&](const std::string& path, const os::DirEntry* entry, const Error& err) -> Error {
    if (err) {
      if (!os::Lstat(path)) return Error();  // gone meanwhile
      return err;
    }
    if (path == treeRoot) return Error();
    const std::string place = relativeSlash(treeRoot, path);
    if (!plan.carries(place)) {
      if (Error e = os::RemoveAll(path); e && !missing(e)) return Errorf("remove %q: %w", path, e);
      return entry != nullptr && entry->IsDir() ? os::SkipDir() : Error();
    }
    if (entry != nullptr && entry->IsDir() && plan.files.contains(place)) return os::SkipDir();
    return Error();
  });
}

}  // namespace

Result<size_t> integrityReader::Read(std::span<uint8_t> buf) {
  auto n = inner_.Read(buf);
  if (!n) return std::unexpected(Errorf("read an entry: %w: %w", n.error(), Error(oci::ErrFetchIntegrity())));
  return n;
}

void treePlan::addDir(std::string place) {
  while (!place.empty() && place != "." && place != "/" && !dirs.contains(place)) {
    dirs.insert(place);
    place = os::path::Dir(place);
  }
}

Result<std::optional<std::string>> entryPlace(const std::string& treeRoot, const entryHeader& header) {
  const std::string clean = os::path::Clean(header.name);
  if (clean == "." || clean == "/") return std::optional<std::string>();
  auto placed = pathscope::PlaceBeneath(treeRoot, header.name);
  if (!placed) return std::unexpected(placed.error());
  if (!*placed) return std::unexpected(integrityFault("path traversal attempt %q in archive: %w", header.name));
  return std::optional<std::string>(clean);
}

Result<std::string> placeIn(const std::string& treeRoot, const std::string& place) {
  auto placed = pathscope::PlaceBeneath(treeRoot, place);
  if (!placed) return std::unexpected(placed.error());
  if (!*placed) return std::unexpected(integrityFault("path traversal attempt %q in archive: %w", place));
  return **placed;
}

Result<std::vector<std::string>> hostPaths(const std::string& treeRoot, const std::vector<std::string>& places) {
  std::vector<std::string> out;
  out.reserve(places.size());
  for (const std::string& place : places) {
    auto host = placeIn(treeRoot, place);
    if (!host) return std::unexpected(host.error());
    out.push_back(std::move(*host));
  }
  return out;
}

Result<treePlan> planTree(const std::string& treeRoot, const entryWalk& walk) {
  treePlan plan;
  int64_t ordinal = -1;
  Error err = walk([&](const entryHeader& header, os::Reader&) -> Error {
    ordinal++;
    auto place = entryPlace(treeRoot, header);
    if (!place) return place.error();
    if (!*place) return Error();
    if (header.type == entryType::regular) {
      plan.addDir(os::path::Dir(**place));
      plan.files[**place] = ordinal;
    } else if (header.type == entryType::directory) {
      plan.addDir(**place);
    }
    return Error();
  });
  if (err) return std::unexpected(err);
  for (const auto& [place, deciding] : plan.files) {
    if (plan.dirs.contains(place)) {
      return std::unexpected(integrityFault("archive entry %q is both a file and a directory: %w", place));
    }
  }
  return plan;
}

Error layOut(const std::string& slotDir, const std::string& treeRoot, const entryWalk& walk) {
  auto plan = planTree(treeRoot, walk);
  if (!plan) return plan.error();
  auto dirHosts = hostPaths(treeRoot, plan->sortedDirs());
  if (!dirHosts) return dirHosts.error();
  if (Error err = os::MkdirAll(slotDir, 0755)) return Errorf("mkdir %q: %w", slotDir, err);
  const std::string extracted = ExtractedDir(slotDir);
  for (const std::string& dir : {extracted, treeRoot}) {
    if (Error err = ensureDir(dir)) return err;
  }
  for (const std::string& dir : *dirHosts) {
    if (Error err = ensureDir(dir)) return err;
  }
  // The deciding entry of each planned file: compared, never written, in this pass.
  auto decidingHost = [&](const entryHeader& header, int64_t ordinal) -> Result<std::optional<std::string>> {
    if (header.type != entryType::regular) return std::optional<std::string>();
    auto place = entryPlace(treeRoot, header);
    if (!place) return std::unexpected(place.error());
    if (!*place) return std::optional<std::string>();
    auto it = plan->files.find(**place);
    if (it == plan->files.end() || it->second != ordinal) return std::optional<std::string>();
    auto host = placeIn(treeRoot, **place);
    if (!host) return std::unexpected(host.error());
    return std::optional<std::string>(std::move(*host));
  };
  std::set<int64_t> differing;
  int64_t ordinal = -1;
  Error err = walk([&](const entryHeader& header, os::Reader& body) -> Error {
    ordinal++;
    auto host = decidingHost(header, ordinal);
    if (!host) return host.error();
    if (*host && !holdsBytes(**host, header.size, body)) differing.insert(ordinal);
    return Error();
  });
  if (err) return err;
  if (!differing.empty()) {
    ordinal = -1;
    err = walk([&](const entryHeader& header, os::Reader& body) -> Error {
      ordinal++;
      if (!differing.contains(ordinal)) return Error();
      auto host = decidingHost(header, ordinal);
      if (!host) return host.error();
      return *host ? replaceFile(extracted, **host, body) : Error();
    });
    if (err) return err;
  }
  return removeUncarried(treeRoot, *plan);
}

Error ensureDir(const std::string& path) {
  auto info = os::Lstat(path);
  if (info && info->IsDir()) return Error();
  if (!info && !missing(info.error())) return Errorf("stat %q: %w", path, info.error());
  if (info) {
    if (Error err = os::RemoveAll(path); err && !missing(err)) return Errorf("remove %q: %w", path, err);
  }
  if (Error err = os::Mkdir(path, 0755)) {
    auto again = os::Lstat(path);
    if (again && again->IsDir()) return Error();  // a concurrent lay-out made it
    return Errorf("mkdir %q: %w", path, err);
  }
  return Error();
}

bool holdsBytes(const std::string& path, int64_t size, os::Reader& body) {
  auto info = os::Lstat(path);
  if (!info || !info->IsRegular() || info->Size != size) return false;
  auto file = os::File::Open(path);
  if (!file) return false;
  layoutFileReader reader(*file);
  return sameStream(reader, body);
}

bool sameFiles(const std::string& path, const std::string& other) {
  auto file = os::File::Open(other);
  if (!file) return false;
  auto info = file->Stat();
  if (!info) return false;
  layoutFileReader reader(*file);
  return holdsBytes(path, info->Size, reader);
}

bool sameStream(os::Reader& a, os::Reader& b) {
  std::vector<uint8_t> bufA(kCompareBuffer), bufB(kCompareBuffer);
  while (true) {
    size_t gotA = 0, gotB = 0;
    bool endA = false, endB = false;
    if (!fillFrom(a, bufA, gotA, endA) || !fillFrom(b, bufB, gotB, endB)) return false;
    if (gotA != gotB || std::memcmp(bufA.data(), bufB.data(), gotA) != 0) return false;
    if (endA || endB) return endA && endB;
  }
}

Error replaceFile(const std::string& tempDir, const std::string& target, os::Reader& body) {
  auto tmp = os::CreateTemp(tempDir, ".layout-*");
  if (!tmp) return Errorf("create a file for %q: %w", target, tmp.error());
  const std::string tmpName = tmp->Name();
  integrityReader in(body);
  std::vector<uint8_t> buf(kCompareBuffer);
  while (true) {
    auto n = in.Read(buf);
    Error err = n ? Error() : n.error();
    if (!err && *n > 0) err = tmp->Write(std::string_view(reinterpret_cast<const char*>(buf.data()), *n));
    if (err) {
      (void)tmp->Close();
      (void)os::Remove(tmpName);
      return Errorf("copy %q: %w", target, err);
    }
    if (*n == 0) break;
  }
  if (Error err = tmp->Close()) {
    (void)os::Remove(tmpName);
    return Errorf("close %q: %w", target, err);
  }
  if (Error err = os::Chmod(tmpName, 0644)) {
    (void)os::Remove(tmpName);
    return Errorf("chmod %q: %w", target, err);
  }
  if (auto info = os::Lstat(target); info && !info->IsRegular()) {
    if (Error err = os::RemoveAll(target); err && !missing(err)) {
      (void)os::Remove(tmpName);
      return Errorf("remove %q: %w", target, err);
    }
  }
  Error renamed = os::Rename(tmpName, target);
  if (!renamed) return Error();
  // A concurrent lay-out that put the same bytes there first has done this file's work.
  const bool same = sameFiles(target, tmpName);
  (void)os::Remove(tmpName);
  if (same) return Error();
  return Errorf("rename into %q: %w", target, renamed);
}

std::string moduleSubdirPlace(std::string_view moduleSubdir) {
  std::string slash(moduleSubdir);
  for (char& c : slash) {
    if (c == '\\') c = '/';
  }
  std::string clean = os::path::Clean(slash);
  while (!clean.empty() && clean.front() == '/') clean.erase(0, 1);
  while (!clean.empty() && clean.back() == '/') clean.pop_back();
  return clean == "." ? std::string() : clean;
}

}  // namespace vorlane::sourcecache
