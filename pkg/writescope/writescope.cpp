#include "pkg/writescope/writescope.h"

#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "platform/os/fs.h"

namespace vorlane::writescope {

namespace {

constinit errors::Slot kWriteLeadsOut("writescope", "write-leads-out-of-workspace");

// How many links a dangling chain is followed through before the search stops where it stands.
constexpr int kMaxLinks = 40;

Error refusal(std::string_view verb, std::string_view root, std::string_view target, std::string_view link,
              std::string_view leadsTo) {
  const std::string absRoot = pathscope::host::AbsOrClean(root);
  const errors::Identity& id = ErrWriteLeadsOutOfWorkspace();
  std::string message = errors::ComposeMessage(
      id,
      {std::string(verb) + " " + std::string(target), "which must stay inside " + absRoot,
       "the link " + std::string(link) + " leads to " + std::string(leadsTo)},
      "nothing was written to or removed from that path. Remove the link, or make it lead to a place inside " +
          absRoot + ", and run the operation again");
  errors::SourceLocation where;
  where.File = std::string(link);
  return errors::Raise(errors::Category(), id, std::move(message), where);
}

struct Checked {
  bool applies = false;
  Error err;
};

Checked check(std::string_view verb, std::string_view root, std::string_view target) {
  if (root.empty() || target.empty()) return {};
  pathscope::Containment c = pathscope::ResolvesInside(root, target);
  if (c.Inside) return {true, nullptr};
  if (c.Link.empty()) return {};
  return {true, refusal(verb, root, pathscope::host::AbsOrClean(target), c.Link, c.LeadsTo)};
}

// Where writing through a dangling link would create a file: the end of its chain of links.
std::string landingOf(const std::string& target) {
  auto info = os::Lstat(target);
  if (!info || !info->IsSymlink() || os::Stat(target)) return "";
  std::string current = target;
  for (int i = 0; i < kMaxLinks; ++i) {
    auto here = os::Lstat(current);
    if (!here || !here->IsSymlink()) break;
    auto text = os::Readlink(current);
    if (!text) break;
    std::string next = pathscope::host::IsAbs(*text) ? *text : pathscope::host::Join(pathscope::host::Dir(current), *text);
    current = pathscope::host::Clean(next);
  }
  return current;
}

}  // namespace

void Init() {
  kWriteLeadsOut.Register(
      "a path this operation writes or deletes leads through a link out of the directory it must stay inside",
      "E0320", "", 3,
      "Judged at the moment the program writes or deletes a path of its own, inside the workspace or beneath a "
      "directory named outside it (a build writing its output, a pull writing the lockfile and the cache, a pin "
      "writing an entity.lock, a configuration write, a cache clear or prune, an import writing its drafts, a "
      "catalog generation writing its entities); none of these is a declared compile stage, and the rule reads "
      "the file system rather than a document a compilation holds.");
}

const errors::Identity& ErrWriteLeadsOutOfWorkspace() { return kWriteLeadsOut.Get(); }

std::string RootFor(std::string_view workspaceRoot, std::string_view directory) {
  if (directory.empty() || pathscope::ResolvesInside(workspaceRoot, directory).Inside) {
    return std::string(workspaceRoot);
  }
  return std::string(directory);
}

std::string RootForCache(std::string_view workspaceRoot, std::string_view cacheDir) {
  if (workspaceRoot.empty()) return "";
  std::string cachePath = pathscope::host::Join(workspaceRoot, cacheDir);
  if (!pathscope::Relative(workspaceRoot, cacheDir)) return cachePath;
  if (RootFor(workspaceRoot, cachePath) == workspaceRoot) return cachePath;
  return std::string(workspaceRoot);
}

Error CheckDelete(std::string_view root, std::string_view target) { return check("removing", root, target).err; }

Error CheckWrite(std::string_view root, std::string_view target) {
  Checked c = check("writing", root, target);
  if (c.err || !c.applies) return c.err;
  const std::string absTarget = pathscope::host::AbsOrClean(target);
  std::string landing = landingOf(absTarget);
  if (landing.empty() || pathscope::ResolvesInside(root, landing).Inside) return nullptr;
  return refusal("writing", root, absTarget, absTarget, landing);
}

}  // namespace vorlane::writescope
