#include "internal/artifactout/artifactout.h"

#include <algorithm>
#include <set>

#include "internal/dryrunreport/dryrunreport.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/writescope/writescope.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::artifactout {

namespace {

namespace host = pathscope::host;

constexpr uint32_t kDirPerm = 0755;
constexpr uint32_t kFilePerm = 0644;

Result<std::string> place(std::string_view directory, std::string_view name) {
  if (name.empty()) return std::unexpected(New("empty artifact path"));
  // The host cuts a path at a NUL byte, so such a name would land on a different file.
  if (name.find('\0') != std::string_view::npos) {
    return std::unexpected(Errorf("invalid artifact path %q (a path holds no NUL byte)", name));
  }
  auto placed = pathscope::PlaceBeneath(directory, name);
  if (!placed) return std::unexpected(placed.error());
  if (!*placed) return std::unexpected(Errorf("invalid artifact path %q (path escapes the output root)", name));
  // A name that cleans to "." would write over the output directory itself, after the clearing.
  if (os::path::Clean(name) == ".") {
    return std::unexpected(Errorf("invalid artifact path %q (names the output directory itself)", name));
  }
  return **placed;
}

Error checkAll(std::string_view root, std::string_view directory, const ArtifactSet& set) {
  for (const auto& [name, content] : set) {
    auto placed = place(directory, name);
    if (!placed) return placed.error();
    if (Error err = writescope::CheckWrite(root, *placed)) return err;
  }
  return nullptr;
}

Error writeChecked(std::string_view directory, const ArtifactSet& set) {
  for (const auto& [name, content] : set) {
    auto placed = place(directory, name);
    if (!placed) return placed.error();
    const std::string parent = host::Dir(*placed);
    if (Error err = os::MkdirAll(parent, kDirPerm)) return Errorf("mkdir %q: %w", parent, err);
    std::string_view data(reinterpret_cast<const char*>(content.data()), content.size());
    // Through a temporary file and a rename: a link planted where the file goes is replaced,
    // never written through, and a reader sees the old content or the new.
    if (Error err = os::WriteFileAtomic(*placed, data, kFilePerm)) return Errorf("write %q: %w", *placed, err);
  }
  return nullptr;
}

// A directory removed whole must be neither the root nor one holding it, also through links:
// removing it would take the root with it.
Error checkRemovable(std::string_view root, const std::string& directory) {
  if (root.empty()) return nullptr;
  const std::string absRoot = host::AbsOrClean(root);
  if (host::Clean(directory) == absRoot || pathscope::Relative(directory, absRoot) ||
      pathscope::ResolvesInside(directory, absRoot).Inside) {
    return Errorf("clean %s: refused, the directory is or holds the root %s", directory, absRoot);
  }
  return nullptr;
}

Result<std::vector<std::string>> unwrittenBeside(std::string_view outputDir, const ArtifactSet& set) {
  std::set<std::string> written;
  std::vector<std::string> dirs;
  std::set<std::string> recorded;
  for (const auto& [name, content] : set) {
    auto placed = place(outputDir, name);
    if (!placed) return std::unexpected(placed.error());
    auto rel = host::Rel(outputDir, *placed);
    if (!rel) return std::unexpected(Errorf("relate %q to %q: %w", *placed, outputDir, rel.error()));
    std::string slash = host::ToSlash(*rel);
    std::string dir = os::path::Dir(slash);
    written.insert(std::move(slash));
    while (recorded.insert(dir).second) {
      dirs.push_back(dir);
      if (dir == ".") break;
      dir = os::path::Dir(dir);
    }
  }
  std::vector<std::string> unwritten;
  for (const std::string& dir : dirs) {
    const std::string hostDir = dir == "." ? std::string(outputDir) : host::Join(outputDir, host::FromSlash(dir));
    auto entries = os::ReadDir(hostDir);
    if (!entries) return std::unexpected(Errorf("read %q: %w", hostDir, entries.error()));
    for (const os::DirEntry& e : *entries) {
      if (e.IsDir()) continue;
      std::string slash = os::path::Join({dir, e.Name});
      if (!written.contains(slash)) unwritten.push_back(std::move(slash));
    }
  }
  std::sort(unwritten.begin(), unwritten.end());
  return unwritten;
}

}  // namespace

std::string DefaultOutputDirIn(std::string_view parent) { return host::Join(parent, "dist"); }

Error CheckBuildOutput(std::string_view root, std::string_view outputDir, const ArtifactSet& set) {
  auto dir = pathscope::DirectoryPath(outputDir);
  if (!dir) return dir.error();
  const std::string boundaries = host::Join(*dir, "boundaries");
  if (Error err = writescope::CheckDelete(root, boundaries)) return err;
  if (Error err = checkRemovable(root, boundaries)) return err;
  return checkAll(root, *dir, set);
}

Result<std::vector<std::string>> WriteBuildOutput(std::string_view root, std::string_view outputDir,
                                                  const ArtifactSet& set) {
  if (Error err = CheckBuildOutput(root, outputDir, set)) return std::unexpected(err);
  auto dir = pathscope::DirectoryPath(outputDir);
  if (!dir) return std::unexpected(dir.error());
  const std::string boundaries = host::Join(*dir, "boundaries");
  if (Error err = os::RemoveAll(boundaries)) return std::unexpected(Errorf("clean %q: %w", boundaries, err));
  if (Error err = writeChecked(*dir, set)) return std::unexpected(err);
  return unwrittenBeside(*dir, set);
}

std::string UnwrittenAdvisory(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ", ";
    list += Sprintf("%q", names[i]);
  }
  return Sprintf(
      "the output directory holds %d file(s) this build did not write, in directories it wrote into; nothing was "
      "removed, so they sit beside this build's output: %s",
      names.size(), list);
}

Error WriteDryRunReport(os::Writer& writer, std::string_view outputDir, const ArtifactSet& set) {
  auto dir = pathscope::DirectoryPath(outputDir);
  if (!dir) return dir.error();
  std::vector<dryrunreport::File> files;
  for (const auto& [name, content] : set) {
    auto placed = place(*dir, name);
    if (!placed) return placed.error();
    files.push_back({*placed, content});
  }
  return dryrunreport::Write(writer, files);
}

Error ReplaceAll(std::string_view root, std::string_view directory, const ArtifactSet& set) {
  auto dir = pathscope::DirectoryPath(directory);
  if (!dir) return dir.error();
  if (Error err = writescope::CheckDelete(root, *dir)) return err;
  if (Error err = checkRemovable(root, *dir)) return err;
  if (Error err = checkAll(root, *dir, set)) return err;
  if (Error err = os::RemoveAll(*dir)) return Errorf("clean %s: %w", *dir, err);
  return writeChecked(*dir, set);
}

Error ReplaceNamed(std::string_view root, std::string_view directory, const ArtifactSet& set,
                   const std::function<bool(std::string_view)>& accept) {
  auto dir = pathscope::DirectoryPath(directory);
  if (!dir) return dir.error();
  if (Error err = writescope::CheckWrite(root, *dir)) return err;
  if (Error err = checkAll(root, *dir, set)) return err;
  std::vector<os::DirEntry> entries;
  if (auto listed = os::ReadDir(*dir)) {
    entries = std::move(*listed);
  } else if (!Is(listed.error(), os::ErrNotExist())) {
    return Errorf("read %s: %w", *dir, listed.error());
  }
  std::vector<std::string> doomed;
  for (const os::DirEntry& e : entries) {
    if (e.IsDir() || !accept(e.Name)) continue;
    std::string p = host::Join(*dir, e.Name);
    if (Error err = writescope::CheckDelete(root, p)) return err;
    doomed.push_back(std::move(p));
  }
  for (const std::string& p : doomed) {
    if (Error err = os::Remove(p)) return Errorf("remove %s: %w", p, err);
  }
  if (Error err = os::MkdirAll(*dir, kDirPerm)) return Errorf("mkdir %q: %w", *dir, err);
  return writeChecked(*dir, set);
}

}  // namespace vorlane::artifactout
