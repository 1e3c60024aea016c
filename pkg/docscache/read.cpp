#include <memory>
#include <optional>

#include "pkg/docscache/docscache.h"
#include "pkg/docscache/docscache_internal.h"
#include "pkg/oci/oci.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "platform/archive/gzip.h"
#include "platform/archive/tar.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/io.h"
#include "platform/os/path.h"

namespace vorlane::docscache {

namespace host = pathscope::host;

namespace {

Error integrity() { return Error(oci::ErrFetchIntegrity()); }

// The members of a gzip-compressed tar archive in order, everything they decompress to held
// within one cap. A damaged or foreign header fails open (the gunzip step); everything after it
// fails next (the tar step).
class memberReader {
 public:
  memberReader(std::span<const uint8_t> blob, uint64_t cap)
      : blob_(blob), src_(blob), gz_(src_, archive::GzipLimits{cap}), cap_(cap) {}

  Error open() const {
    // The fixed part of a gzip header: magic and the deflate method.
    if (blob_.size() < 10 || blob_[0] != 0x1f || blob_[1] != 0x8b || blob_[2] != 8) return archive::ErrGzipHeader();
    return nullptr;
  }

  Result<std::optional<archive::TarMember>> next() {
    if (!tar_) {
      archive::TarLimits limits;
      limits.MaxBytes = cap_;
      auto t = archive::TarReader::Open(gz_, limits);
      if (!t) return std::unexpected(t.error());
      tar_ = std::move(*t);
    }
    return tar_->Next();
  }

 private:
  std::span<const uint8_t> blob_;
  os::BytesReader src_;
  archive::GzipReader gz_;
  uint64_t cap_;
  std::unique_ptr<archive::TarReader> tar_;
};

// The first regular member named page (both cleaned), or nothing; members after it are not read.
Result<std::optional<Bytes>> readTarEntry(std::span<const uint8_t> blob, std::string_view page, uint64_t cap) {
  const std::string wanted = os::path::Clean(page);
  memberReader r(blob, cap);
  if (Error err = r.open()) return std::unexpected(Errorf("gunzip: %w", err));
  while (true) {
    auto m = r.next();
    if (!m) return std::unexpected(Errorf("tar next: %w", m.error()));
    if (!*m) return std::optional<Bytes>();
    if (!pathscope::IsLocalSlash((*m)->Name)) {
      return std::unexpected(Errorf("path traversal entry %q: %w", (*m)->Name, integrity()));
    }
    if ((*m)->Type == archive::TarType::kRegular && os::path::Clean((*m)->Name) == wanted) {
      return std::optional<Bytes>(std::move((*m)->Content));
    }
  }
}

struct extractMember {
  std::string name;  // in the archive
  std::string rel;   // below the extracted directory
  bool isDir = false;
  uint32_t mode = 0644;
  Bytes data;
};

Result<std::vector<extractMember>> membersBeneath(std::span<const uint8_t> blob, uint64_t cap, std::string_view ref,
                                                  std::string_view version, std::string_view directory,
                                                  std::string_view target) {
  memberReader r(blob, cap);
  if (Error err = r.open()) return std::unexpected(Errorf("read %s@%s: gunzip: %w", ref, version, err));
  const std::string prefix = std::string(directory) + "/";
  std::vector<extractMember> out;
  while (true) {
    auto next = r.next();
    if (!next) return std::unexpected(Errorf("read %s@%s: tar next: %w", ref, version, next.error()));
    if (!*next) return out;
    archive::TarMember& m = **next;
    // Every member of the archive, taken or not, must stay inside it.
    if (auto whole = pathscope::PlaceBeneath(target, m.Name); whole && !*whole) {
      return std::unexpected(Errorf("member %q of %s@%s leaves the bundle: %w", m.Name, ref, version, integrity()));
    }
    if (!m.Name.starts_with(prefix) || m.Name.size() == prefix.size()) continue;
    std::string rel = m.Name.substr(prefix.size());
    auto placed = pathscope::PlaceBeneath(target, rel);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) {
      return std::unexpected(Errorf("member %q of %s@%s leaves %s: %w", m.Name, ref, version, target, integrity()));
    }
    extractMember e;
    e.name = m.Name;
    e.rel = std::move(rel);
    switch (m.Type) {
      case archive::TarType::kRegular:
        e.mode = (m.Mode & 0111) != 0 ? 0755 : 0644;
        e.data = std::move(m.Content);
        break;
      case archive::TarType::kDirectory:
        e.isDir = true;
        e.mode = 0755;
        break;
      case archive::TarType::kSymlink:
      case archive::TarType::kHardLink:
        return std::unexpected(Errorf("member %q of %s@%s is a link, and an extraction writes only files and directories: %w",
                                      m.Name, ref, version, integrity()));
      default:
        return std::unexpected(
            Errorf("member %q of %s@%s is neither a file nor a directory: %w", m.Name, ref, version, integrity()));
    }
    out.push_back(std::move(e));
  }
}

Error refuseOccupied(std::string_view target) {
  const std::string t(target);
  auto info = os::Lstat(t);
  if (!info) {
    if (Is(info.error(), os::ErrNotExist())) return nullptr;
    return Errorf("inspect %s: %w", target, pathless(info.error()));
  }
  if (!info->IsDir()) return Errorf("%s already exists and is not a directory; name a new or empty directory", target);
  auto entries = os::ReadDir(t);
  if (!entries) return Errorf("inspect %s: %w", target, pathless(entries.error()));
  if (!entries->empty()) return Errorf("%s already exists and is not empty; name a new or empty directory", target);
  return nullptr;
}

// Moves the staged tree to the target: the directory itself when the target is absent, else its
// entries into the (empty) target directory, refusing any name that appeared there meanwhile.
Error placeExtraction(const std::string& staging, const std::string& target) {
  auto info = os::Lstat(target);
  if (!info) {
    if (Is(info.error(), os::ErrNotExist())) return os::Rename(staging, target);
    return info.error();
  }
  if (!info->IsDir()) return Errorf("%s is no longer a directory", target);
  auto entries = os::ReadDir(staging);
  if (!entries) return entries.error();
  for (const os::DirEntry& e : *entries) {
    const std::string to = host::Join(target, e.Name);
    if (auto there = os::Lstat(to); there || !Is(there.error(), os::ErrNotExist())) {
      return Errorf("%s appeared while the extraction was being written", to);
    }
    if (Error err = os::Rename(host::Join(staging, e.Name), to)) return err;
  }
  return nullptr;
}

Error writeMember(const std::string& path, const extractMember& m) {
  if (m.isDir) return os::MkdirAll(path, 0755);
  if (Error err = os::MkdirAll(host::Dir(path), 0755)) return err;
  if (Error err = os::WriteFile(path, asText(m.data), m.mode)) return err;
  return os::Chmod(path, m.mode);
}

}  // namespace

std::string mimeForPage(std::string_view page) {
  size_t sep = page.find_last_of("/\\");
  std::string_view base = sep == std::string_view::npos ? page : page.substr(sep + 1);
  size_t dot = base.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : strings::ToLower(base.substr(dot));
  if (ext == ".md" || ext == ".markdown") return "text/markdown";
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".json") return "application/json";
  if (ext == ".yaml" || ext == ".yml") return "application/yaml";
  return "text/plain";
}

Result<PageContent> Bundle::Page(std::string_view page) const {
  auto found = readTarEntry(blob_, page, limits_.MemberBytes);
  if (!found) return std::unexpected(Errorf("read page %q from %s@%s: %w", page, ref_, version_, found.error()));
  if (!*found) return std::unexpected(Errorf("page %q in %s@%s: %w", page, ref_, version_, Error(ErrPageNotFound())));
  return PageContent{std::move(**found), mimeForPage(page)};
}

Result<std::vector<std::string>> Bundle::ExtractDirectory(std::string_view directory, std::string_view target) const {
  std::string dir(directory);
  if (dir.ends_with('/')) dir.pop_back();
  if (Error err = refuseOccupied(target)) return std::unexpected(err);
  auto members = membersBeneath(blob_, limits_.MemberBytes, ref_, version_, dir, target);
  if (!members) return std::unexpected(members.error());
  if (members->empty()) {
    return std::unexpected(Errorf("%q in %s@%s: %w", dir + "/", ref_, version_, Error(ErrPageNotFound())));
  }
  auto absTarget = pathscope::DirectoryPath(target);
  if (!absTarget) return std::unexpected(absTarget.error());
  std::string parent = *absTarget;
  if (auto info = os::Lstat(*absTarget); !info || !info->IsDir()) {
    parent = host::Dir(*absTarget);
    if (Error err = os::MkdirAll(parent, 0755)) return std::unexpected(Errorf("create %s: %w", parent, err));
  }
  auto staging = os::MkdirTemp(parent, ".vorlane-extract-*");
  if (!staging) return std::unexpected(Errorf("stage the extraction beside %s: %w", *absTarget, staging.error()));
  removeOnExit cleanup(*staging);
  if (Error err = os::Chmod(*staging, 0755)) {
    return std::unexpected(Errorf("stage the extraction beside %s: %w", *absTarget, err));
  }
  std::vector<std::string> files;
  for (const extractMember& m : *members) {
    auto placed = pathscope::PlaceBeneath(*staging, m.rel);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) {
      return std::unexpected(Errorf("member %q of %s@%s leaves %s: %w", m.name, ref_, version_, target, integrity()));
    }
    if (Error err = writeMember(**placed, m)) return std::unexpected(Errorf("write %s: %w", m.rel, pathless(err)));
    if (!m.isDir) files.push_back(os::path::Clean(m.rel));
  }
  if (Error err = placeExtraction(*staging, *absTarget)) {
    return std::unexpected(Errorf("place the extraction at %s: %w", *absTarget, err));
  }
  return files;
}

}  // namespace vorlane::docscache
