#include "pkg/readscope/readscope.h"

#include <vector>

#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/writescope/writescope.h"
#include "platform/os/path.h"

namespace vorlane::readscope {

namespace {

constinit errors::Slot kReadLeadsOut("readscope", "read-leads-out-of-workspace");
constinit errors::Slot kReferenceLeadsOut("readscope", "reference-leads-out-of-workspace");

enum class Remedy { kGeneral, kConfiguration, kLockfile, kBesideEntity, kCache, kOverlay, kFetched, kImportDirectory };

std::string remedyText(Remedy remedy, const std::string& place) {
  if (remedy == Remedy::kFetched) {
    return "nothing was read through that link, and nothing was cached. The link is committed in the repository "
           "the source names, which is read only from inside its own checkout: a link there is archived as the "
           "file or directory it leads to only where that lies inside the repository too. Make the link lead to a "
           "place inside the repository, or commit the file itself in its place, and name the revision that "
           "carries the change";
  }
  std::string text = "nothing was read through that link. Remove the link, or make it lead to a place inside " + place;
  switch (remedy) {
    case Remedy::kGeneral:
      return text +
             ". To read what is kept outside, list the directory holding it as a catalog directory in the workspace "
             "configuration, rather than reaching it through a link beneath one: a listed directory is read where it "
             "leads, even when it is itself a link";
    case Remedy::kConfiguration:
      return text +
             ": a workspace's configuration files are read only from inside the workspace they configure. A "
             "configuration file kept elsewhere is read by naming it as the global configuration file, with --config "
             "or VORLANE_CONFIG";
    case Remedy::kLockfile:
      return text +
             ": a Release's lockfile is read only from beside the Release, where a pull writes it. With the link "
             "removed, pulling the Release again writes a fresh lockfile there";
    case Remedy::kBesideEntity:
      return text +
             ". A file beside an entity \u2014 another document in its directory, or the built .wasm beside a Plugin "
             "entity \u2014 is read where it sits, so keep the file itself there rather than a link to it";
    case Remedy::kCache:
      return text +
             ": the artifact cache is read only from inside the directory it is kept in, where a pull writes it, so "
             "with the link removed a pull fills it again. To keep the artifact cache outside the workspace, name its "
             "directory, relative to the workspace root, as artifact_cache_dir in the workspace configuration rather "
             "than reaching it through a link";
    case Remedy::kOverlay:
      return text +
             ". Overlays are read from beneath the overlay directory, so keep the overlay itself there rather than a "
             "link to it, or name a directory holding every overlay as the overlay directory: a directory you name "
             "is read where it leads, even when it is itself a link";
    case Remedy::kImportDirectory:
      return text +
             ". A directory you import is read only from inside itself, so keep the file itself in the directory "
             "rather than a link to it, or import the directory the link leads to: a directory you name is read "
             "where it leads, even when it is itself a link";
    case Remedy::kFetched: break;
  }
  return text;
}

Error checkRead(std::string_view root, std::string_view label, std::string_view target, Remedy remedy) {
  if (root.empty() || target.empty()) return nullptr;
  pathscope::Containment c = pathscope::ResolvesInside(root, target);
  if (c.Inside || c.Link.empty()) return nullptr;
  const std::string absRoot = pathscope::host::AbsOrClean(root);
  auto name = [&](std::string_view p) {
    return label.empty() ? pathscope::host::AbsOrClean(p) : pathscope::ReportedName(absRoot, pathscope::host::AbsOrClean(p));
  };
  const std::string place = label.empty() ? absRoot : std::string(label);
  const std::string linkName = name(c.Link);
  const errors::Identity& id = ErrReadLeadsOutOfWorkspace();
  std::string message = errors::ComposeMessage(
      id, {"reading " + name(target), "which must stay inside " + place, "the link " + linkName + " leads to " + name(c.LeadsTo)},
      remedyText(remedy, place));
  errors::SourceLocation where;
  where.File = linkName;
  return errors::Raise(errors::Category(), id, std::move(message), where);
}

}  // namespace

void Init() {
  kReadLeadsOut.Register(
      "a file this operation reads leads through a link out of the directory it must stay inside", "E0321", "", 3,
      "Judged wherever the program reads workspace content ahead of every declared stage: catalog directories' "
      "documents and the Aggregates and Manifests beside a Release, the configuration files the workspace's "
      "configuration is merged from, the lockfile beside a Release, a file beside an entity's document (another "
      "document in its directory, the .wasm beside a Plugin entity), the artifact cache (cached entities, "
      "plug-ins, source archives, external inputs, documentation bundles, registry indexes, and the entries the "
      "cache commands list), overlays beneath an overlay directory, the files of a fetched repository being "
      "archived, and the files of an imported directory.");
  kReferenceLeadsOut.Register(
      "a reference a document makes to another file leads out of the directory it must stay inside", "E0324", "", 3,
      "Judged where the program opens the file a reference names (a Release's aggregate, manifest and extends, a "
      "Manifest's extends, a Release's parameters import) while it works out which documents a compilation reads, "
      "ahead of every declared stage; what it reads is where a path leads on disk.");
}

const errors::Identity& ErrReadLeadsOutOfWorkspace() { return kReadLeadsOut.Get(); }
const errors::Identity& ErrReferenceLeadsOutOfWorkspace() { return kReferenceLeadsOut.Get(); }

std::string BoundaryOf(std::string_view root, std::string_view path) {
  const std::string dir = pathscope::host::Dir(path);
  if (!path.empty() && !dir.empty() && !pathscope::ResolvesInside(root, dir).Inside) return dir;
  return std::string(root);
}

Error CheckRead(std::string_view root, std::string_view target) { return checkRead(root, "", target, Remedy::kGeneral); }
Error CheckConfigurationRead(std::string_view root, std::string_view target) {
  return checkRead(root, "", target, Remedy::kConfiguration);
}
Error CheckLockfileRead(std::string_view root, std::string_view target) {
  return checkRead(root, "", target, Remedy::kLockfile);
}
Error CheckBesideEntityRead(std::string_view root, std::string_view target) {
  return checkRead(root, "", target, Remedy::kBesideEntity);
}
Error CheckCacheRead(std::string_view root, std::string_view target) { return checkRead(root, "", target, Remedy::kCache); }
Error CheckOverlayRead(std::string_view root, std::string_view target) {
  return checkRead(root, "", target, Remedy::kOverlay);
}
Error CheckFetchedRead(std::string_view root, std::string_view label, std::string_view target) {
  return checkRead(root, label, target, Remedy::kFetched);
}
Error CheckImportDirectoryRead(std::string_view root, std::string_view target) {
  return checkRead(root, "", target, Remedy::kImportDirectory);
}

Error CheckReference(std::string_view workspaceRoot, const Reference& ref) {
  if (workspaceRoot.empty() || ref.Target.empty()) return nullptr;
  const std::string base = writescope::RootFor(workspaceRoot, ref.Home);
  const bool baseIsHome = base != workspaceRoot;
  pathscope::Containment c = pathscope::ResolvesInside(base, ref.Target);
  if (c.Inside) return nullptr;
  const std::string absBase = pathscope::host::AbsOrClean(base);
  std::vector<std::string> details = {ref.Locator + ": " + ref.Written};
  if (!ref.Document.empty()) details.push_back("written in " + pathscope::host::AbsOrClean(ref.Document));
  details.push_back("resolved from " + pathscope::host::AbsOrClean(ref.ResolvedFrom));
  details.push_back("which leads to " + pathscope::host::AbsOrClean(ref.Target));
  if (baseIsHome) {
    details.push_back("outside " + absBase + ", the directory of a document named outside the workspace " +
                      pathscope::host::AbsOrClean(workspaceRoot));
  } else {
    details.push_back("outside the workspace " + absBase);
  }
  if (!c.Link.empty()) details.push_back("the link " + c.Link + " leads to " + c.LeadsTo);
  std::string remedy = "nothing was read from that file. ";
  if (baseIsHome) {
    remedy += "A Release or a Manifest named outside the workspace \u2014 on the command line, or by the workspace "
              "configuration \u2014 reaches only files inside its own directory " +
              absBase +
              ": move the file there \u2014 or, where a link carries the reference out, make the link lead there "
              "\u2014 or name the document from a workspace holding both documents.";
  } else {
    remedy += "A document in the workspace reaches only files inside " + absBase +
              ": move the file there \u2014 or, where a link carries the reference out, make the link lead there "
              "\u2014 or open the workspace at a directory holding both documents.";
  }
  remedy += " An Aggregate kept outside that directory is reached by its name rather than a path, from a catalog "
            "directory the workspace configuration lists";
  const errors::Identity& id = ErrReferenceLeadsOutOfWorkspace();
  errors::SourceLocation where;
  where.File = ref.Document;
  where.Locator = ref.Locator;
  return errors::Raise(errors::kOpsError, id, errors::ComposeMessage(id, details, remedy), where);
}

}  // namespace vorlane::readscope
