#include "pkg/workspaceconfig/catalogdirs.h"

#include <algorithm>

#include "pkg/entitykind/entitykind.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/generic.h"
#include "pkg/workspaceconfig/resolved.h"
#include "pkg/yamlpos/yamlpos.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/yaml/parse.h"

namespace vorlane::workspaceconfig {

namespace {

constexpr std::string_view kConfigFileName = ".vorlane-config.yaml";
constexpr std::string_view kConventionalFolder = "catalog";

std::string absOr(std::string_view p) {
  auto abs = pathscope::host::Abs(p);
  return abs ? *abs : std::string(p);
}

std::vector<catalogDirEntry> entriesFor(std::string_view file, std::vector<std::string> path,
                                        const std::vector<std::string>& dirs) {
  std::vector<catalogDirEntry> out;
  for (size_t i = 0; i < dirs.size(); ++i) {
    out.push_back({std::string(file), "", path, static_cast<int64_t>(i), dirs[i]});
  }
  return out;
}

void appendAll(std::vector<catalogDirEntry>& to, const std::vector<catalogDirEntry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Whether list already holds dir: the same file-system object, or the same clean path text.
bool holdsDir(const std::vector<std::string>& list, const std::string& dir) {
  const std::string clean = pathscope::host::Clean(dir);
  for (const std::string& item : list) {
    if (pathscope::host::Clean(item) == clean || pathscope::SamePlace(item, dir)) return true;
  }
  return false;
}

struct presenceWords {
  std::string_view outcome, remedy;
};

presenceWords wordsFor(Presence p) {
  switch (p) {
    case Presence::kMissing: return {"which does not exist", "create that directory"};
    case Presence::kDanglingLink: return {"which is a link leading to a path that does not exist", "point the link at a directory"};
    case Presence::kNotADirectory: return {"which is not a directory", "list the directory you meant"};
    default: return {"", ""};
  }
}

bool refused(Presence p) {
  return p == Presence::kMissing || p == Presence::kDanglingLink || p == Presence::kNotADirectory;
}

std::vector<std::string> anchorDirs(const std::vector<std::string>& dirs, std::string_view base) {
  std::vector<std::string> out;
  for (const std::string& d : dirs) out.push_back(resolveFilesystemPath(d, base));
  return out;
}

}  // namespace

std::string setting(const catalogDirEntry& e) {
  if (e.path.size() == 4) return Sprintf("`%s` of the `%s` entry %q", e.path[3], "workspace.releases", e.path[2]);
  return "`" + strings::Join(e.path, ".") + "`";
}

int line(const catalogDirEntry& e) {
  if (e.file.empty()) return 0;
  auto content = os::ReadTextFile(e.file);
  if (!content || content->size() > validator::envelope::MaxDocumentBytes("VorlaneConfig")) return 0;
  auto doc = yaml::Parse(*content);
  if (!doc) return 0;
  const yamlpos::LineIndex index = yamlpos::BuildLineIndexWithEncoding(std::string_view(*content), std::string(yamlpos::kUTF8));
  std::vector<std::string> item = e.path;
  item.push_back(std::to_string(e.index));
  if (auto r = yamlpos::EntryRange(doc->get(), index, item)) return r->Start.Line + 1;
  if (auto k = yamlpos::KeyRange(doc->get(), index, e.path)) return k->Line;
  return 0;
}

void catalogDirEntries::fromConfigFile(std::string_view file, const Config& layer) {
  if (layer.Workspace.CatalogDirs) base = entriesFor(file, {"workspace", "catalog_dirs"}, *layer.Workspace.CatalogDirs);
  appendAll(appended, entriesFor(file, {"workspace", "catalog_dirs_append"}, layer.Workspace.CatalogDirsAppend));
}

void catalogDirEntries::fromCIOverlay(std::string_view file, const Config& overlay) {
  if (overlay.Workspace.CatalogDirs) {
    appendAll(appended, entriesFor(file, {"workspace", "catalog_dirs"}, *overlay.Workspace.CatalogDirs));
  }
  appendAll(appended, entriesFor(file, {"workspace", "catalog_dirs_append"}, overlay.Workspace.CatalogDirsAppend));
}

void catalogDirEntries::fromEnvironment(std::string_view variable, const std::vector<std::string>& composed) {
  base.clear();
  for (size_t i = 0; i < composed.size(); ++i) {
    base.push_back({"", std::string(variable), {}, static_cast<int64_t>(i), composed[i]});
  }
  appended.clear();
}

std::vector<catalogDirEntry> catalogDirEntries::entries() const {
  std::vector<catalogDirEntry> out = base;
  appendAll(out, appended);
  return out;
}

Presence presenceOf(const std::string& path) {
  auto info = os::Stat(path);
  if (info) return info->IsDir() ? Presence::kPresent : Presence::kNotADirectory;
  if (!Is(info.error(), os::ErrNotExist())) return Presence::kUndetermined;
  return os::Lstat(path) ? Presence::kDanglingLink : Presence::kMissing;
}

std::string canonicalPath(std::string_view path) {
  auto real = os::EvalSymlinks(std::string(path));
  return real ? *real : pathscope::host::Clean(path);
}

Error anchorReleaseCatalogs(Config& layer, std::string_view file) {
  const std::string base = pathscope::host::Dir(file);
  types::OrderedMap<ReleaseCatalogConfig> anchored;
  std::vector<std::pair<std::string, std::string>> seen;  // canonical path, key as written
  for (const std::string& key : layer.Workspace.Releases.KeyList()) {
    const ReleaseCatalogConfig* written = layer.Workspace.Releases.Find(key);
    if (written == nullptr) continue;
    const std::string resolved = resolveFilesystemPath(key, base);
    auto info = os::Stat(resolved);
    if (!info) {
      return Errorf(
          "%s: the %s entry %q names %s, which does not exist; write the path of the Release file this entry is for, "
          "relative to this file, or remove the entry: %w",
          file, "workspace.releases", key, resolved, Error(ErrWorkspaceConfigInvalid()));
    }
    if (info->IsDir()) {
      return Errorf("%s: the %s entry %q names %s, which is a directory; each entry is keyed by one Release file: %w",
                    file, "workspace.releases", key, resolved, Error(ErrWorkspaceConfigInvalid()));
    }
    const std::string canonical = canonicalPath(resolved);
    for (const auto& [earlierCanonical, earlierKey] : seen) {
      if (earlierCanonical == canonical) {
        return Errorf("%s: the %s entries %q and %q both name %s; keep one entry for each Release file: %w", file,
                      "workspace.releases", earlierKey, key, canonical, Error(ErrWorkspaceConfigInvalid()));
      }
    }
    seen.emplace_back(canonical, key);
    ReleaseCatalogConfig r;
    if (written->CatalogDirs) {
      r.CatalogDirs = anchorDirs(*written->CatalogDirs, base);
      r.dirsFrom = entriesFor(file, {"workspace", "releases", key, "catalog_dirs"}, *written->CatalogDirs);
    }
    r.CatalogDirsAppend = anchorDirs(written->CatalogDirsAppend, base);
    r.appendFrom = entriesFor(file, {"workspace", "releases", key, "catalog_dirs_append"}, written->CatalogDirsAppend);
    anchored.Set(canonical, std::move(r));
  }
  layer.Workspace.Releases = std::move(anchored);
  return nullptr;
}

void foldReleaseCatalogs(types::OrderedMap<ReleaseCatalogConfig>& composed,
                         const types::OrderedMap<ReleaseCatalogConfig>& layer) {
  for (const std::string& key : layer.KeyList()) {
    const ReleaseCatalogConfig* from = layer.Find(key);
    if (from == nullptr) continue;
    ReleaseCatalogConfig r;
    if (const ReleaseCatalogConfig* existing = composed.Find(key)) r = *existing;
    if (from->CatalogDirs) {
      r.CatalogDirs = from->CatalogDirs;
      r.dirsFrom = from->dirsFrom;
    }
    r.CatalogDirsAppend.insert(r.CatalogDirsAppend.end(), from->CatalogDirsAppend.begin(), from->CatalogDirsAppend.end());
    appendAll(r.appendFrom, from->appendFrom);
    composed.Set(key, std::move(r));
  }
}

bool Reaches(const std::vector<std::string>& dirs, std::string_view path) {
  if (path.empty()) return false;
  auto info = os::Stat(std::string(path));
  if (!info) return false;
  for (const std::string& d : dirs) {
    if (!pathscope::ResolvesInside(d, path).Inside) continue;
    if (info->IsDir() || pathscope::ResolvesInside(path, d).Inside) return true;
  }
  return false;
}

bool isConventionalCatalogDir(std::string_view root, std::string_view dir) {
  const std::string folder = pathscope::host::Join(root, kConventionalFolder);
  auto a = pathscope::host::Abs(dir);
  auto b = pathscope::host::Abs(folder);
  if (a && b) return *a == *b;
  return pathscope::host::Clean(dir) == pathscope::host::Clean(folder);
}

std::string CatalogDirRoot(std::string_view root, std::string_view dir, const std::vector<std::string>& named) {
  if (!root.empty() && isConventionalCatalogDir(root, dir) && !Reaches(named, dir)) return std::string(root);
  if (!pathscope::ResolvesInside(root, dir).Inside) return std::string(dir);
  return std::string(root);
}

std::string CatalogDirsSettingWords(bool perRelease) {
  if (perRelease) {
    return Sprintf("`%s`, or a Release's own `catalog_dirs` under `%s`, in %s", "workspace.catalog_dirs",
                   "workspace.releases", kConfigFileName);
  }
  return Sprintf("`%s` in %s", "workspace.catalog_dirs", kConfigFileName);
}

std::string CatalogPassHeading(const std::vector<std::string>& releases, const std::vector<std::string>& dirs) {
  const bool one = releases.size() == 1;
  const std::string subject = (one ? "Release " : "Releases ") + strings::Join(releases, ", ");
  const std::string_view verb = one ? "reads" : "read";
  if (!dirs.empty()) return Sprintf("%s %s %s", subject, verb, strings::Join(dirs, ", "));
  return Sprintf("%s %s no catalog directory, so there is nothing to check for %s", subject, verb, one ? "it" : "them");
}

std::string reportedReleaseName(std::string_view root, std::string_view release) {
  auto abs = pathscope::host::Abs(release);
  if (!abs) return std::string(release);
  auto rel = pathscope::host::Rel(root, *abs);
  const std::string climb = std::string("..") + pathscope::host::Separator();
  if (!rel || *rel == ".." || rel->starts_with(climb)) return *abs;
  return pathscope::host::ToSlash(*rel);
}

int rootEntityDocuments(const std::string& root) {
  auto entries = os::ReadDir(root);
  if (!entries) return 0;
  int count = 0;
  for (const os::DirEntry& e : *entries) {
    if (e.IsDir()) continue;
    const std::string ext = pathscope::host::Ext(e.Name);
    if (ext != ".yaml" && ext != ".yml") continue;
    auto content = os::ReadTextFile(pathscope::host::Join({root, e.Name}));
    if (!content) continue;
    auto doc = detail::decodeGeneric(*content);
    if (!doc) continue;
    const std::string* kind = detail::textMember(*doc, "kind");
    if (kind != nullptr && entitykind::IsKind(*kind)) ++count;
  }
  return count;
}

// ---- The reads of a resolved workspace.

std::optional<ReleaseCatalogConfig> ResolvedWorkspace::releaseCatalog(std::string_view release) const {
  if (release.empty() || config_.Workspace.Releases.IsEmpty()) return std::nullopt;
  auto abs = pathscope::host::Abs(release);
  if (!abs) return std::nullopt;
  if (const ReleaseCatalogConfig* r = config_.Workspace.Releases.Find(canonicalPath(*abs))) return *r;
  return std::nullopt;
}

ResolvedWorkspace::configuredDirs ResolvedWorkspace::configuredCatalogDirEntries(std::string_view release) const {
  configuredDirs out{config_.Workspace.CatalogDirs, catalogDirsFrom_};
  auto entry = releaseCatalog(release);
  if (!entry) return out;
  if (entry->CatalogDirs) {
    out.dirs = entry->CatalogDirs;
    out.from = entry->dirsFrom;
  }
  if (!entry->CatalogDirsAppend.empty()) {
    if (!out.dirs) out.dirs.emplace();
    out.dirs->insert(out.dirs->end(), entry->CatalogDirsAppend.begin(), entry->CatalogDirsAppend.end());
    appendAll(out.from, entry->appendFrom);
  }
  return out;
}

CatalogDirList ResolvedWorkspace::NamedCatalogDirs(std::string_view release,
                                                   const std::vector<std::string>& explicitDirs) const {
  CatalogDirList out;
  for (const std::string& d : explicitDirs) {
    const std::string abs = absOr(d);
    if (!holdsDir(out.Dirs, abs)) out.Dirs.push_back(abs);
  }
  const configuredDirs configured = configuredCatalogDirEntries(release);
  if (!configured.dirs) return out;
  const std::vector<std::string>& dirs = *configured.dirs;
  const bool entriesAlign = configured.from.size() == dirs.size();
  for (size_t i = 0; i < dirs.size(); ++i) {
    const std::string& dir = dirs[i];
    const bool held = holdsDir(out.Dirs, dir);
    if (!out.Refusal && !held) {
      const Presence p = presenceOf(dir);
      if (refused(p)) {
        const presenceWords w = wordsFor(p);
        const std::string shown = absOr(dir);
        const catalogDirEntry* e = entriesAlign ? &configured.from[i] : nullptr;
        const Error cause = ErrWorkspaceConfigInvalid();
        if (e != nullptr && !e->file.empty()) {
          const int at = line(*e);
          const std::string where = at > 0 ? Sprintf("%s:%d", e->file, at) : e->file;
          out.Refusal = Errorf("%s: the %s entry %q names %s, %s; %s, or remove the entry: %w", where, setting(*e),
                               e->written, shown, w.outcome, w.remedy, cause);
        } else if (e != nullptr && !e->variable.empty()) {
          out.Refusal = Errorf("%s: the entry %q names %s, %s; %s, or remove the entry from the variable: %w",
                               "the " + e->variable + " environment variable", e->written, shown, w.outcome, w.remedy,
                               cause);
        } else {
          out.Refusal = Errorf("%s lists %s, %s; %s, or remove the entry: %w", CatalogDirsSettingWordsFor(release),
                               shown, w.outcome, w.remedy, cause);
        }
      }
    }
    if (!held) out.Dirs.push_back(dir);
  }
  return out;
}

CatalogDirList ResolvedWorkspace::ResolveCatalogDirs(std::string_view release,
                                                     const std::vector<std::string>& explicitDirs) const {
  CatalogDirList out = NamedCatalogDirs(release, explicitDirs);
  const configuredDirs configured = configuredCatalogDirEntries(release);
  if (configured.dirs && configured.dirs->empty()) return out;
  const std::string folder = pathscope::host::Join(root_, kConventionalFolder);
  if (presenceOf(folder) == Presence::kPresent && !Reaches(out.Dirs, folder)) out.Dirs.push_back(folder);
  return out;
}

CatalogPass ResolvedWorkspace::catalogPass(std::string_view release, const std::vector<std::string>& explicitDirs,
                                           Error& refusal) const {
  CatalogDirList dirs = ResolveCatalogDirs(release, explicitDirs);
  CatalogDirList named = NamedCatalogDirs(release, explicitDirs);
  refusal = dirs.Refusal ? dirs.Refusal : named.Refusal;
  return {{}, std::move(dirs.Dirs), std::move(named.Dirs)};
}

Result<std::vector<CatalogPass>> ResolvedWorkspace::WholeCatalogPasses(
    const std::function<std::vector<std::string>()>& lister, const std::vector<std::string>& explicitDirs) const {
  std::vector<CatalogPass> passes;
  if (!config_.Workspace.Releases.IsEmpty() && lister) {
    for (const std::string& candidate : lister()) {
      const std::string path = pathscope::host::IsAbs(candidate) ? candidate : pathscope::host::Join(root_, candidate);
      Error refusal;
      CatalogPass pass = catalogPass(path, explicitDirs, refusal);
      if (refusal) return std::unexpected(refusal);
      auto same = std::find_if(passes.begin(), passes.end(),
                               [&](const CatalogPass& p) { return p.Dirs == pass.Dirs && p.Named == pass.Named; });
      if (same != passes.end()) {
        same->Releases.push_back(candidate);
      } else {
        pass.Releases = {candidate};
        passes.push_back(std::move(pass));
      }
    }
    if (!passes.empty()) return passes;
  }
  Error refusal;
  CatalogPass pass = catalogPass("", explicitDirs, refusal);
  if (refusal) return std::unexpected(refusal);
  return std::vector<CatalogPass>{std::move(pass)};
}

std::string ResolvedWorkspace::CatalogDirsSettingWordsFor(std::string_view release) const {
  return CatalogDirsSettingWords(releaseCatalog(release).has_value());
}

std::string ResolvedWorkspace::LocalCatalogAdviceNote(std::string_view release) const {
  const configuredDirs configured = configuredCatalogDirEntries(release);
  if (configured.dirs && configured.dirs->empty()) return "";
  std::string sentence = Sprintf("local entities are read from `%s/` at the workspace root and from every directory %s lists under `%s`.",
                                 kConventionalFolder, kConfigFileName, "workspace.catalog_dirs");
  std::string advice = Sprintf("Put the entity under `%s/`, or list the directory holding it under `%s`.",
                               kConventionalFolder, "workspace.catalog_dirs");
  if (auto entry = releaseCatalog(release)) {
    const std::string name = reportedReleaseName(root_, release);
    if (entry->CatalogDirs) {
      sentence = Sprintf(
          "local entities for the Release `%s` are read from `%s/` at the workspace root and from every directory its "
          "entry under `%s` in %s lists.",
          name, kConventionalFolder, "workspace.releases", kConfigFileName);
    } else {
      sentence = Sprintf(
          "local entities for the Release `%s` are read from `%s/` at the workspace root, from every directory listed "
          "under `%s`, and from every directory its entry under `%s` in %s adds.",
          name, kConventionalFolder, "workspace.catalog_dirs", "workspace.releases", kConfigFileName);
    }
    advice = Sprintf("Put the entity under `%s/`, or list the directory holding it in that Release's entry under `%s`.",
                     kConventionalFolder, "workspace.releases");
  }
  const int count = rootEntityDocuments(root_);
  if (count == 0) return Sprintf("\n  note: %s %s", sentence, advice);
  return Sprintf(
      "\n  note: %s The workspace root itself holds %s declaring an entity kind, and the root is read only while it is "
      "listed there. %s",
      sentence, count == 1 ? std::string("1 document") : Sprintf("%d documents", count), advice);
}

}  // namespace vorlane::workspaceconfig
