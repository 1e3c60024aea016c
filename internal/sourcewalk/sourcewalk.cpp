#include "internal/sourcewalk/sourcewalk.h"

#include <algorithm>

#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"

namespace vorlane::sourcewalk {

namespace {

namespace host = pathscope::host;

constinit errors::Slot kSymbolicLink("sourcewalk", "symbolic-link-in-entity-files");

// The line buffer of an ignore file.
constexpr size_t kMaxLine = 64 * 1024;

Error symbolicLink(std::string_view path, std::string_view shownName) {
  const errors::Identity& id = ErrSymbolicLinkInEntityFiles();
  std::string message = errors::ComposeMessage(
      id, {std::string(shownName)},
      "remediation: replace the link with a copy of what it points to, placed inside the entity's own directory. A "
      "link met inside a source directory can instead be left out with a line in the .vorlaneignore beside the "
      "entity, which takes effect when the entity is pinned again. A link is refused rather than followed because "
      "the bytes it points to would travel under the link's name, from wherever it points");
  errors::SourceLocation where;
  where.File = std::string(path);
  return errors::Raise(errors::kCatalogError, id, std::move(message), where);
}

std::vector<std::string> withinComponents(std::string_view within) {
  std::string clean = os::path::Clean(strings::ReplaceAll(within, "\\", "/"));
  if (clean == "." || within.empty()) return {};
  return strings::Split(clean, "/");
}

Result<std::string> slashRel(std::string_view base, std::string_view target) {
  auto rel = host::Rel(base, target);
  if (!rel) return std::unexpected(rel.error());
  return host::ToSlash(*rel);
}

Result<std::vector<types::IgnoreRule>> readRules(std::string_view root, const std::string& file) {
  auto info = os::Lstat(file);
  if (!info) {
    if (Is(info.error(), os::ErrNotExist())) return std::vector<types::IgnoreRule>();
    return std::unexpected(info.error());
  }
  auto name = slashRel(root, file);
  if (!name) return std::unexpected(name.error());
  if (info->IsSymlink()) return std::unexpected(symbolicLink(file, *name));
  if (info->IsDir()) return std::vector<types::IgnoreRule>();
  auto f = os::File::Open(file);
  if (!f) return std::unexpected(f.error());
  auto lines = PatternLines([&](std::span<char> buf) { return f->Read(buf); });
  (void)f->Close();
  if (!lines) return std::unexpected(Errorf("read the ignore file %s: %w", *name, lines.error()));
  std::vector<types::IgnoreRule> rules;
  const std::string within = os::path::Dir(*name);
  for (std::string& line : *lines) rules.push_back({std::move(line), within, *name});
  return rules;
}

std::vector<types::IgnoreRule> concat(std::initializer_list<const std::vector<types::IgnoreRule>*> lists) {
  std::vector<types::IgnoreRule> out;
  for (const auto* l : lists) out.insert(out.end(), l->begin(), l->end());
  return out;
}

}  // namespace

void Init() {
  kSymbolicLink.Register(
      "a symbolic link sits among the files an entity carries", "E0309", "", 3,
      "The rule is evaluated wherever an entity directory's files are read: the pin step, a publication before it "
      "packs the entity, a pull or a verifying pull holding an entity's lock to its files, a build comparing a local "
      "source with its pins, and a render handing a provider the tree it reads. Each reads the directory on disk "
      "rather than a document a compilation holds, so no declared compile stage holds the entry the rule is judged "
      "against.");
}

const errors::Identity& ErrSymbolicLinkInEntityFiles() { return kSymbolicLink.Get(); }

Scope NewScope(std::string_view root, const std::vector<types::IgnoreRule>& rules) {
  Scope s;
  s.base_ = std::string(root);
  if (rules.empty()) return s;
  std::vector<gitignore::Pattern> patterns;
  patterns.reserve(rules.size());
  for (const types::IgnoreRule& r : rules) patterns.push_back(gitignore::Pattern::Parse(r.Pattern, withinComponents(r.Within)));
  s.matcher_ = std::make_shared<const gitignore::Matcher>(std::move(patterns));
  return s;
}

bool Scope::Excluded(std::string_view path, bool isDir) const {
  if (!matcher_) return false;
  auto rel = slashRel(base_, path);
  if (!rel || *rel == "." || !pathscope::IsLocalSlash(*rel)) return false;
  std::vector<std::string> components = strings::Split(*rel, "/");
  return matcher_->Match(components, isDir);
}

Result<std::vector<Entry>> Scope::Entries(std::string_view directory, const Display& display) const {
  const std::string dir(directory);
  if (Error err = RefuseLink(dir, display ? display(".") : std::string("."))) return std::unexpected(err);
  std::vector<Entry> entries;
  Error err = os::WalkDir(dir, [&](const std::string& p, const os::DirEntry* e, const Error& walkErr) -> Error {
    if (walkErr) return walkErr;
    if (p == dir) return nullptr;
    auto rel = slashRel(dir, p);
    if (!rel) return rel.error();
    if (e->Type == os::FileType::kSymlink) {
      if (Excluded(p, false) || Excluded(p, true)) return nullptr;
      return symbolicLink(p, display ? display(*rel) : *rel);
    }
    if (Excluded(p, e->IsDir())) return e->IsDir() ? os::SkipDir() : nullptr;
    entries.push_back({std::move(*rel), e->IsDir()});
    return nullptr;
  });
  if (err) return std::unexpected(err);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Path < b.Path; });
  return entries;
}

Result<std::vector<std::string>> Scope::Files(std::string_view directory, const Display& display) const {
  auto entries = Entries(directory, display);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> files;
  for (const Entry& e : *entries) {
    if (e.IsDir) continue;
    auto rel = slashRel(base_, host::Join(directory, host::FromSlash(e.Path)));
    if (!rel) return std::unexpected(rel.error());
    files.push_back(std::move(*rel));
  }
  std::sort(files.begin(), files.end());
  return files;
}

Error RefuseLink(std::string_view path, std::string_view shownName) {
  auto info = os::Lstat(std::string(path));
  if (info && info->IsSymlink()) return symbolicLink(path, shownName);
  return nullptr;
}

Result<std::vector<types::IgnoreRule>> Compose(std::string_view entityRoot, std::string_view sourceDir,
                                               const abi::SourceIgnore* pluginIgnore) {
  std::string pluginDir = ".";
  if (auto rel = slashRel(entityRoot, sourceDir); rel && *rel != "." && pathscope::IsLocalSlash(*rel)) {
    pluginDir = *rel;
  }
  std::vector<types::IgnoreRule> plugin;
  if (pluginIgnore != nullptr) {
    for (const std::string& p : pluginIgnore->Patterns) plugin.push_back({p, pluginDir, "plugin"});
  }
  auto root = readRules(entityRoot, host::Join(entityRoot, kIgnoreFileName));
  if (!root) return std::unexpected(root.error());

  std::vector<types::IgnoreRule> found;
  std::function<Error(const std::string&)> visit = [&](const std::string& dir) -> Error {
    if (pluginIgnore != nullptr) {
      for (const std::string& name : pluginIgnore->Files) {
        auto rules = readRules(entityRoot, host::Join(dir, name));
        if (!rules) return rules.error();
        found.insert(found.end(), rules->begin(), rules->end());
      }
    }
    auto listed = os::ReadDir(dir);
    if (!listed) return listed.error();
    for (const os::DirEntry& e : *listed) {
      if (!e.IsDir()) continue;
      const std::string sub = host::Join(dir, e.Name);
      if (NewScope(entityRoot, concat({&plugin, &found, &*root})).Excluded(sub, true)) continue;
      if (Error err = visit(sub)) return err;
    }
    return nullptr;
  };
  const std::string source(sourceDir);
  if (auto info = os::Stat(source); info && info->IsDir()) {
    if (Error err = visit(source)) return std::unexpected(err);
  }
  return concat({&plugin, &found, &*root});
}

Result<std::vector<std::string>> PatternLines(const ReadFunc& read) {
  std::vector<std::string> out;
  std::string line;
  auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view trimmed = strings::TrimSpace(line);
    if (!trimmed.empty() && trimmed.front() != '#') out.push_back(line);
    line.clear();
  };
  std::vector<char> buf(32 * 1024);
  for (;;) {
    auto n = read(std::span<char>(buf));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    for (size_t i = 0; i < *n; ++i) {
      if (buf[i] == '\n') {
        finish();
        continue;
      }
      line += buf[i];
      if (line.size() >= kMaxLine) return std::unexpected(New("bufio.Scanner: token too long"));
    }
  }
  if (!line.empty()) finish();
  return out;
}

}  // namespace vorlane::sourcewalk
