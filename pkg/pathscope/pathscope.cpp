#include "pkg/pathscope/pathscope.h"

#include "internal/windowshost/windowshost.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathsegment/pathsegment.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/path.h"

namespace vorlane::pathscope {

namespace {

constinit errors::Slot kWindowsCannotHold("pathscope", "name-windows-cannot-hold");

bool staysInside(std::string_view p) {
  if (p.empty() || p.front() == '/') return false;
  std::string c = os::path::Clean(p);
  return c != ".." && !strings::HasPrefix(c, "../");
}

bool climbsAcrossBackslash(std::string_view p) {
  if (p.find('\\') == std::string_view::npos) return false;
  std::string s = strings::ReplaceAll(p, "\\", "/");
  size_t lead = s.find_first_not_of('/');
  if (lead == std::string::npos) return false;
  return !staysInside(std::string_view(s).substr(lead));
}

bool exists(const std::string& p) { return os::Stat(p).has_value(); }

std::string deepestExisting(std::string p) {
  while (!exists(p)) {
    std::string parent = host::Dir(p);
    if (parent == p) return p;
    p = std::move(parent);
  }
  return p;
}

std::string resolveExisting(const std::string& p) {
  auto r = os::EvalSymlinks(p);
  return r ? host::Clean(*r) : p;
}

std::string resolveDeepest(const std::string& p) {
  std::string e = deepestExisting(p);
  std::string r = resolveExisting(e);
  if (e == p) return r;
  auto rel = host::Rel(e, p);
  return rel ? host::Join(r, *rel) : p;
}

bool within(std::string_view root, std::string_view p) { return p == root || Relative(root, p).has_value(); }

std::vector<std::string> splitHost(std::string_view p) {
  std::vector<std::string> pieces;
  const char sep = host::Separator();
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find(sep, i);
    if (j == std::string_view::npos) j = p.size();
    pieces.emplace_back(p.substr(i, j - i));
    i = j + 1;
  }
  return pieces;
}

// The first prefix of p, joined on one segment at a time from its volume, whose resolution lies
// within the resolved root: where p's path enters the root through links elsewhere.
std::string entersRoot(std::string_view resolvedRoot, std::string_view p) {
  std::string volume = host::VolumeName(p);
  std::string current = volume + host::Separator();
  std::string_view rest = p.substr(volume.size());
  if (!rest.empty() && rest.front() == host::Separator()) rest.remove_prefix(1);
  if (rest.empty()) return "";
  for (const std::string& piece : splitHost(rest)) {
    current = host::Join(current, piece);
    if (within(resolvedRoot, resolveExisting(current))) return current;
  }
  return "";
}

}  // namespace

void Init() {
  kWindowsCannotHold.Register(
      "a name this operation writes holds a path segment Windows cannot hold as written", "E0340", "", 3,
      "The rule is judged when the program places a name it did not choose beneath a directory on a Windows "
      "machine, before writing it (laying out an archive in the artifact cache, writing the drafts an import "
      "returned, writing a build's rendered artifacts, writing an edited document back); none of these is a "
      "declared compile stage, and what the rule reads is the name as the writer is about to place it.");
}

const errors::Identity& ErrNameWindowsCannotHold() { return kWindowsCannotHold.Get(); }

std::optional<std::string> Resolve(std::string_view root, std::string_view rel) {
  if (root.empty() || host::IsAbs(rel) || !staysInside(host::ToSlash(rel))) return std::nullopt;
  return host::Clean(host::Join(host::Clean(root), rel));
}

std::optional<std::string> Relative(std::string_view root, std::string_view target) {
  if (root.empty() || target.empty()) return std::nullopt;
  if (host::IsAbs(target)) {
    auto rel = host::Rel(root, target);
    if (!rel || *rel == ".") return std::nullopt;
    std::string slash = host::ToSlash(*rel);
    if (!staysInside(slash)) return std::nullopt;
    return slash;
  }
  if (!staysInside(host::ToSlash(target))) return std::nullopt;
  std::string slash = host::ToSlash(host::Clean(target));
  if (slash == ".") return std::nullopt;
  return slash;
}

std::optional<std::string> ResolveSelected(std::string_view base, std::string_view selected) {
  if (selected.empty()) return std::nullopt;
  if (host::IsAbs(selected)) return host::Clean(selected);
  if (base.empty()) return std::nullopt;
  return host::Clean(host::Join(host::Clean(base), selected));
}

std::string ReportedName(std::string_view root, std::string_view path) {
  if (path.empty()) return "";
  if (auto rel = Relative(root, path)) return *rel;
  if (auto sel = ResolveSelected(root, path)) return *sel;
  return std::string(path);
}

bool IsLocalSlash(std::string_view p) {
  return staysInside(p) && !climbsAcrossBackslash(p) && !climbsAcrossBackslash(os::path::Clean(p));
}

bool NamesFileBeneath(std::string_view p) { return IsLocalSlash(p) && p != "." && p == os::path::Clean(p); }

Containment ResolvesInside(std::string_view rootIn, std::string_view target) {
  Containment c;
  if (rootIn.empty() || target.empty()) return c;
  const std::string root = host::AbsOrClean(rootIn);
  const std::string resolvedRoot = resolveDeepest(root);
  c.Existing = deepestExisting(host::AbsOrClean(target));
  c.ExistingResolved = resolveExisting(c.Existing);
  if (within(resolvedRoot, c.ExistingResolved)) {
    c.Inside = true;
    return c;
  }
  std::string entry;
  if (within(root, c.Existing)) entry = root;
  else if (within(resolvedRoot, c.Existing)) entry = resolvedRoot;
  else entry = entersRoot(resolvedRoot, c.Existing);
  if (entry.empty()) return c;
  c.Link = c.Existing;
  c.LeadsTo = c.ExistingResolved;
  auto rel = host::Rel(entry, c.Existing);
  if (rel && *rel != ".") {
    std::string current = entry;
    for (const std::string& piece : splitHost(*rel)) {
      current = host::Join(current, piece);
      std::string resolved = resolveExisting(current);
      if (!within(resolvedRoot, resolved)) {
        c.Link = current;
        c.LeadsTo = resolved;
        break;
      }
    }
  }
  return c;
}

bool SamePlace(const std::string& first, const std::string& second) {
  auto a = os::Stat(first);
  auto b = os::Stat(second);
  return a && b && os::SameFile(*a, *b);
}

Result<std::string> DirectoryPath(std::string_view directory) {
  auto a = host::Abs(directory);
  if (!a) return std::unexpected(Errorf("resolve the directory %q against the working directory: %w", directory, a.error()));
  return *a;
}

Result<std::optional<std::string>> PlaceBeneath(std::string_view directory, std::string_view name) {
  if (!IsLocalSlash(name)) return std::optional<std::string>();
  auto dir = DirectoryPath(directory);
  if (!dir) return std::unexpected(dir.error());
  if (windowshost::Running()) {
    if (auto segment = pathsegment::WindowsCannotHold(name)) {
      const errors::Identity& id = ErrNameWindowsCannotHold();
      std::string message = errors::ComposeMessage(
          id, {Sprintf("the name %q", name), Sprintf("its segment %q", *segment), "beneath " + *dir},
          "It was not written. Windows reserves device names such as CON, PRN, AUX, NUL, COM1 and LPT1, in any "
          "letter case and whatever extension follows, and does not hold a segment ending in a full stop or a "
          "space as written; rename that segment where the name is produced");
      return std::unexpected(Error(errors::Raise(errors::Category(), id, std::move(message), {})));
    }
  }
  return std::optional<std::string>(host::Join(*dir, host::FromSlash(os::path::Clean(name))));
}

Error WalkDir(const std::string& root, const os::WalkDirFunc& visit) {
  auto link = os::Lstat(root);
  if (link && link->IsSymlink()) {
    auto info = os::Stat(root);
    if (info && info->IsDir()) {
      const std::string start = root + host::Separator();
      return os::WalkDir(start, [&](const std::string& p, const os::DirEntry* entry, const Error& err) {
        return visit(p == start ? root : p, entry, err);
      });
    }
  }
  return os::WalkDir(root, visit);
}

}  // namespace vorlane::pathscope
