#include "pkg/workspaceconfig/writeback.h"

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "pkg/machinedirs/machinedirs.h"
#include "pkg/ociref/ociref.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/workspaceconfig/buildcritical.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/discovery.h"
#include "pkg/workspaceconfig/importers.h"
#include "pkg/workspaceconfig/load.h"
#include "pkg/workspaceconfig/sockets.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/sha256.h"
#include "platform/os/context.h"
#include "platform/os/env.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

namespace vorlane::workspaceconfig {

namespace {

const Error& errNoChange() {
  static const Error err = New("workspaceconfig: no config change");
  return err;
}

// One edit of the root mapping; errNoChange when there is nothing to do.
using Edit = std::function<Error(yaml::Node& root)>;

struct composed {
  std::string bytes;
  bool changed = false;
};

yaml::NodePtr stringNode(std::string_view text) {
  auto n = std::make_shared<yaml::Node>();
  n->kind = yaml::Kind::kScalar;
  n->tag = "!!str";
  n->value = std::string(text);
  return n;
}

yaml::NodePtr mappingNode(yaml::Style style = yaml::Style::kNone) {
  auto n = std::make_shared<yaml::Node>();
  n->kind = yaml::Kind::kMapping;
  n->tag = "!!map";
  n->style = style;
  return n;
}

yaml::NodePtr seedDocument() {
  auto root = mappingNode();
  root->content.push_back(stringNode("workspace"));
  root->content.push_back(mappingNode(yaml::Style::kFlow));
  return root;
}

yaml::Node* rootMapping(yaml::Node& doc) {
  if (doc.kind == yaml::Kind::kMapping) return &doc;
  if (doc.kind == yaml::Kind::kDocument && doc.content.size() == 1 && doc.content[0]->kind == yaml::Kind::kMapping) {
    return doc.content[0].get();
  }
  return nullptr;
}

// The index of the first key of that name in a mapping's content; npos when none.
size_t findKey(const yaml::Node& m, std::string_view name) {
  for (size_t i = 0; i + 1 < m.content.size(); i += 2) {
    const yaml::Node& k = *m.content[i];
    if (k.kind == yaml::Kind::kScalar && k.value == name) return i;
  }
  return std::string::npos;
}

yaml::Node& findOrCreateMapping(yaml::Node& parent, std::string_view name) {
  const size_t i = findKey(parent, name);
  if (i != std::string::npos) {
    yaml::NodePtr& v = parent.content[i + 1];
    // A key written with no value reads as null: it becomes the mapping, its comments kept.
    if (v->kind != yaml::Kind::kMapping) {
      auto m = mappingNode();
      m->lineComment = v->lineComment;
      m->headComment = v->headComment;
      m->footComment = v->footComment;
      v = m;
    }
    // An empty flow mapping ("{}") takes keys in block form.
    if (v->content.empty()) v->style = yaml::Style(uint32_t(v->style) & ~uint32_t(yaml::Style::kFlow));
    return *v;
  }
  parent.content.push_back(stringNode(name));
  parent.content.push_back(mappingNode());
  return *parent.content.back();
}

void setKey(yaml::Node& m, std::string_view name, yaml::NodePtr value) {
  const size_t i = findKey(m, name);
  if (i != std::string::npos) {
    m.content[i + 1] = std::move(value);
    return;
  }
  m.content.push_back(stringNode(name));
  m.content.push_back(std::move(value));
}

void deleteKey(yaml::Node& m, std::string_view name) {
  const size_t i = findKey(m, name);
  if (i != std::string::npos) m.content.erase(m.content.begin() + static_cast<ptrdiff_t>(i), m.content.begin() + static_cast<ptrdiff_t>(i) + 2);
}

template <class T>
std::vector<T> readList(const yaml::Node* m, std::string_view name) {
  std::vector<T> out;
  if (m == nullptr || m->kind != yaml::Kind::kMapping) return out;
  const size_t i = findKey(*m, name);
  if (i == std::string::npos) return out;
  // The layer validation has already checked the shape; a mismatch leaves what it could read.
  (void)record::DecodeYAML(*m->content[i + 1], out);
  return out;
}

// A plug-in reference as written: an attachment block left with nothing in it is no block, and
// settings are written with their keys sorted.
PluginRef forWriting(PluginRef r) {
  if (!r.With) return r;
  r.With->PinnedSources.clear();
  if (r.With->Sources.empty() && r.With->Settings.Len() == 0) {
    r.With.reset();
    return r;
  }
  std::vector<std::string> keys = r.With->Settings.Keys();
  std::sort(keys.begin(), keys.end());
  types::OrderedMap<types::Any> sorted;
  for (const std::string& k : keys) sorted.Set(k, *r.With->Settings.Find(k));
  r.With->Settings = std::move(sorted);
  return r;
}

template <class T>
Result<yaml::NodePtr> encodeList(const std::vector<T>& list) {
  if constexpr (std::is_same_v<T, PluginRef>) {
    std::vector<PluginRef> written;
    written.reserve(list.size());
    for (const PluginRef& r : list) written.push_back(forWriting(r));
    return record::EncodeYAML(written);
  } else {
    return record::EncodeYAML(list);
  }
}

// Encodes and sets a list under key; messages name the key as the caller words it.
template <class T>
Error encodeAndSet(yaml::Node& m, std::string_view key, const std::vector<T>& list, std::string_view failureFormat,
                   std::string_view named) {
  auto node = encodeList(list);
  if (!node) return Errorf(failureFormat, named, node.error());
  setKey(m, key, *node);
  return nullptr;
}

template <class T>
Error writeOrDelete(yaml::Node& m, std::string_view key, const std::vector<T>& list) {
  if (list.empty()) {
    deleteKey(m, key);
    return nullptr;
  }
  return encodeAndSet(m, key, list, "workspaceconfig: encode %s: %w", key);
}

// The indentation the document already uses: the step from a key to the first key of a block
// mapping beneath it, else to the first item of a block sequence; the encoder's default when
// the document shows none.
int indentOf(const yaml::Node& node) {
  if (node.kind == yaml::Kind::kDocument) {
    for (const auto& c : node.content) {
      if (int n = indentOf(*c); n > 0) return n;
    }
    return 0;
  }
  if (node.kind != yaml::Kind::kMapping) return 0;
  int fromSequence = 0;
  for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
    const yaml::Node& k = *node.content[i];
    const yaml::Node& v = *node.content[i + 1];
    if (yaml::Has(v.style, yaml::Style::kFlow) || v.line <= k.line) continue;
    if (v.kind == yaml::Kind::kMapping && !v.content.empty()) {
      const int step = v.content[0]->column - k.column;
      if (step >= 2 && step <= 9) return step;
    }
    if (v.kind == yaml::Kind::kSequence && fromSequence == 0) {
      const int step = v.column - k.column;
      if (step >= 2 && step <= 9) fromSequence = step;
    }
  }
  if (fromSequence > 0) return fromSequence;
  for (size_t i = 1; i < node.content.size(); i += 2) {
    if (int n = indentOf(*node.content[i]); n > 0) return n;
  }
  return 0;
}

Result<composed> compose(const std::string& path, const Edit& edit) {
  yaml::NodePtr doc;
  std::string bytes;
  bool existed = true;
  auto read = os::ReadTextFile(path);
  if (!read) {
    if (!Is(read.error(), os::ErrNotExist())) return std::unexpected(Errorf("workspaceconfig: read %s: %w", path, read.error()));
    existed = false;
    doc = seedDocument();
  } else {
    bytes = std::move(*read);
    if (Error err = validateBytes(bytes, path)) return std::unexpected(err);
    auto parsed = yaml::Parse(bytes);
    if (!parsed) return std::unexpected(Errorf("workspaceconfig: parse existing %s: %w", path, parsed.error()));
    doc = *parsed;
  }
  yaml::Node* root = rootMapping(*doc);
  if (root == nullptr) return std::unexpected(Errorf("workspaceconfig: %s: top-level document is not a mapping", path));
  const int indent = existed ? indentOf(*doc) : 0;
  if (Error err = edit(*root)) {
    if (err == errNoChange()) return composed{existed ? bytes : std::string(), false};
    return std::unexpected(err);
  }
  auto text = yaml::Encode(*doc, indent == 0 ? yaml::kDefaultIndent : indent);
  if (!text) return std::unexpected(Errorf("workspaceconfig: marshal %s: %w", path, text.error()));
  if (Error err = validateBytes(*text, path)) {
    return std::unexpected(Errorf("workspaceconfig: merged config failed validation: %w", err));
  }
  return composed{std::move(*text), true};
}

// The file a write lands on: a link is followed to its target, so the link itself stays.
std::string writeTarget(const std::string& path) {
  auto info = os::Lstat(path);
  if (!info || !info->IsSymlink()) return path;
  if (auto resolved = os::EvalSymlinks(path)) return *resolved;
  // A link to nothing yet: its target, as the link names it.
  auto text = os::Readlink(path);
  if (!text) return path;
  if (pathscope::host::IsAbs(*text)) return *text;
  return pathscope::host::Join({pathscope::host::Dir(path), *text});
}

// The advisory lock of one configuration file, on a file of its own under the per-user cache
// root, so the lock outlives the rename that replaces the configuration file.
Result<os::File> lockFor(const os::Context& ctx, const std::string& target) {
  const std::string platform = runningPlatform();
  auto root = machinedirs::ProcessCacheRoot(platform, [](std::string_view name) { return os::Getenv(std::string(name)); });
  std::string dir = root ? pathscope::host::Join({*root, "config-locks"}) : pathscope::host::Join({os::TempDir(), "vorlane-config-locks"});
  if (Error err = os::MkdirAll(dir, 0700)) {
    dir = pathscope::host::Join({os::TempDir(), "vorlane-config-locks"});
    if (Error again = os::MkdirAll(dir, 0700)) return std::unexpected(again);
  }
  std::string absolute = target;
  if (auto abs = pathscope::host::Abs(target)) absolute = *abs;
  const auto digest = sha256::Sum256(absolute);
  const std::string name = hex::EncodeToString(std::span<const uint8_t>(digest.data(), digest.size())) + ".lock";
  auto f = os::File::OpenFile(pathscope::host::Join({dir, name}), O_RDWR | O_CREAT, 0600);
  if (!f) return std::unexpected(f.error());
  if (Error err = os::Lock(ctx, *f, os::LockMode::kExclusive)) return std::unexpected(err);
  return std::move(*f);
}

// Writes bytes over target through a temporary file beside it and a rename; an existing file
// keeps its permission bits, a new one gets 0644. No temporary file outlives a failure.
Error replaceFile(const std::string& target, const std::string& bytes) {
  uint32_t mode = 0644;
  if (auto info = os::Stat(target); info && info->IsRegular()) mode = info->Perm & 07777;
  auto tmp = os::CreateTemp(pathscope::host::Dir(target), "." + pathscope::host::Base(target) + ".tmp-*");
  if (!tmp) return tmp.error();
  const std::string tmpName = tmp->Name();
  Error err = tmp->Write(bytes);
  if (!err) err = tmp->Sync();
  if (!err) err = os::Chmod(tmpName, mode);
  if (Error closed = tmp->Close(); !err) err = closed;
  if (!err) err = os::Rename(tmpName, target);
  if (err) (void)os::Remove(tmpName);
  return err;
}

// Composes under the file's lock and writes when the edit changed something; reports whether it
// did.
Result<bool> write(const os::Context& ctx, const std::string& path, const Edit& edit) {
  const std::string target = writeTarget(path);
  auto lock = lockFor(ctx, target);
  if (!lock) return std::unexpected(Errorf("workspaceconfig: write %s: %w", path, lock.error()));
  auto c = compose(target, edit);
  if (!c) return std::unexpected(c.error());
  if (!c->changed) return false;
  if (Error err = os::MkdirAll(pathscope::host::Dir(target), 0755)) {
    return std::unexpected(Errorf("workspaceconfig: create config dir for %s: %w", path, err));
  }
  if (Error err = replaceFile(target, c->bytes)) return std::unexpected(Errorf("workspaceconfig: write %s: %w", path, err));
  return true;
}

Result<std::string> document(const std::string& path, const Edit& edit) {
  auto c = compose(path, edit);
  if (!c) return std::unexpected(c.error());
  return std::move(c->bytes);
}

// ---- The edits.

Edit registryUpsert(const RegistryConfig& entry) {
  return [entry](yaml::Node& root) -> Error {
    std::vector<RegistryConfig> list = readList<RegistryConfig>(&root, "registries");
    if (!entry.Name.empty()) {
      for (const RegistryConfig& r : list) {
        if (!registryhost::Same(r.Host, entry.Host) && r.Name == entry.Name) {
          return Errorf(
              "workspaceconfig: registry alias %q is already used by host %q; choose a different alias or address that "
              "host directly: %w",
              entry.Name, r.Host, Error(ErrDuplicateRegistryAlias()));
        }
      }
    }
    auto same = std::find_if(list.begin(), list.end(), [&](const RegistryConfig& r) { return registryhost::Same(r.Host, entry.Host); });
    if (same != list.end()) {
      *same = entry;
    } else {
      list.push_back(entry);
    }
    return encodeAndSet(root, "registries", list, "workspaceconfig: encode %s: %w", "registries");
  };
}

Edit providerUpsert(std::string capability, std::string plugin) {
  return [capability, plugin](yaml::Node& root) -> Error {
    yaml::Node& plugins = findOrCreateMapping(root, "plugins");
    std::vector<PluginRef> list = readList<PluginRef>(&plugins, "providers");
    auto it = std::find_if(list.begin(), list.end(), [&](const PluginRef& r) { return r.Capability == capability; });
    if (it != list.end()) {
      it->URI = plugin;
    } else {
      PluginRef r;
      r.URI = plugin;
      r.Capability = capability;
      list.push_back(std::move(r));
    }
    return encodeAndSet(plugins, "providers", list, "workspaceconfig: encode %s: %w", "providers");
  };
}

Edit socketUpsert(std::string socket, std::string uri, std::string role) {
  return [socket, uri, role](yaml::Node& root) -> Error {
    yaml::Node& plugins = findOrCreateMapping(root, "plugins");
    std::vector<PluginRef> list = readList<PluginRef>(&plugins, socket);
    std::optional<std::string> importer;
    if (socket == SocketImporter().String()) importer = importerNamed(uri);
    auto matches = [&](const PluginRef& r) {
      if (importer) return importerNamed(r.URI) == importer;
      return r.URI == uri;
    };
    auto it = std::find_if(list.begin(), list.end(), matches);
    if (it != list.end()) {
      it->URI = uri;
    } else {
      PluginRef r;
      r.URI = uri;
      r.Role = role;
      list.push_back(std::move(r));
    }
    return encodeAndSet(plugins, socket, list, "workspaceconfig: encode %s refs: %w", socket);
  };
}

std::string repositoryOf(std::string_view uri) {
  const ociref::Split s = ociref::SplitVersionTag(uri);
  return s.Ok ? s.Name : std::string(uri);
}

Edit cliUpsert(std::string uri, std::string digest) {
  return [uri, digest](yaml::Node& root) -> Error {
    yaml::Node& plugins = findOrCreateMapping(root, "plugins");
    std::vector<CLIPluginRef> list = readList<CLIPluginRef>(&plugins, "cli");
    const std::string repo = repositoryOf(uri);
    auto it = std::find_if(list.begin(), list.end(), [&](const CLIPluginRef& r) { return repositoryOf(r.URI) == repo; });
    if (it != list.end()) {
      it->URI = uri;
      it->Digest = digest;
    } else {
      list.push_back({uri, digest});
    }
    return encodeAndSet(plugins, "cli", list, "workspaceconfig: encode %s refs: %w", "cli");
  };
}

// The text after a uri's last "/", cut before the first ":" that follows.
std::string shortName(std::string_view uri) {
  const size_t slash = uri.rfind('/');
  std::string_view tail = slash == std::string_view::npos ? uri : uri.substr(slash + 1);
  return std::string(tail.substr(0, tail.find(':')));
}

bool uriMatches(const std::string& uri, std::string_view query) {
  return !uri.empty() && (uri == query || shortName(uri) == query);
}

template <class T>
Edit pluginRemoval(std::string key, std::string query, std::function<bool(const T&, std::string_view)> matches) {
  return [key, query, matches](yaml::Node& root) -> Error {
    const size_t i = findKey(root, "plugins");
    if (i == std::string::npos || root.content[i + 1]->kind != yaml::Kind::kMapping) return errNoChange();
    yaml::Node& plugins = *root.content[i + 1];
    std::vector<T> kept;
    bool removed = false;
    for (T& entry : readList<T>(&plugins, key)) {
      if (matches(entry, query)) {
        removed = true;
      } else {
        kept.push_back(std::move(entry));
      }
    }
    if (!removed) return errNoChange();
    return writeOrDelete(plugins, key, kept);
  };
}

bool refMatches(const PluginRef& r, std::string_view query) { return r.Capability == query || uriMatches(r.URI, query); }
bool cliMatches(const CLIPluginRef& r, std::string_view query) { return uriMatches(r.URI, query); }

Edit registryRemoval(std::string token) {
  return [token](yaml::Node& root) -> Error {
    std::vector<RegistryConfig> list = readList<RegistryConfig>(&root, "registries");
    if (list.empty()) return errNoChange();
    Config file;
    file.Registries = list;
    auto host = file.ResolveRegistry(token);
    if (!host) return host.error();
    std::vector<RegistryConfig> kept;
    for (RegistryConfig& r : list) {
      if (!registryhost::Same(r.Host, *host)) kept.push_back(std::move(r));
    }
    if (kept.size() == list.size()) return errNoChange();
    return writeOrDelete(root, "registries", kept);
  };
}

// A removal's answer: whether it removed something.
Result<bool> removal(const os::Context& ctx, const std::string& path, const Edit& edit) { return write(ctx, path, edit); }

}  // namespace

ConfigNature Nature(ConfigOperation op) {
  return op == ConfigOpRegistry || op == ConfigOpCLIPlugin ? NatureMachine : NatureWorkspace;
}

const Error& ErrNoGlobalConfigLocation() {
  static const Error err = New(
      "no location resolves for the global configuration file: pass --config, or set the VORLANE_CONFIG environment "
      "variable, or APPDATA on Windows / XDG_CONFIG_HOME or HOME elsewhere");
  return err;
}

Error UpsertRegistry(const os::Context& ctx, const std::string& path, const RegistryConfig& entry) {
  if (entry.Host.empty()) return New("workspaceconfig: UpsertRegistry: registry host is required");
  auto r = write(ctx, path, registryUpsert(entry));
  return r ? Error() : r.error();
}

Result<std::string> RegistryDocument(const std::string& path, const RegistryConfig& entry) {
  if (entry.Host.empty()) return std::unexpected(New("workspaceconfig: RegistryDocument: registry host is required"));
  return document(path, registryUpsert(entry));
}

Error UpsertProviderBinding(const os::Context& ctx, const std::string& path, std::string_view capability, std::string_view plugin) {
  if (capability.empty() || plugin.empty()) return New("workspaceconfig: UpsertProviderBinding: target and plugin are required");
  auto r = write(ctx, path, providerUpsert(std::string(capability), std::string(plugin)));
  return r ? Error() : r.error();
}

Result<std::string> ProviderBindingDocument(const std::string& path, std::string_view capability, std::string_view plugin) {
  if (capability.empty() || plugin.empty()) {
    return std::unexpected(New("a provider binding needs both the capability it serves and the plugin it binds"));
  }
  return document(path, providerUpsert(std::string(capability), std::string(plugin)));
}

Error UpsertPluginSocketRef(const os::Context& ctx, const std::string& path, std::string_view socket, std::string_view uri, std::string_view role) {
  if (socket.empty() || uri.empty()) return New("workspaceconfig: UpsertPluginSocketRef: socket and uri are required");
  auto r = write(ctx, path, socketUpsert(std::string(socket), std::string(uri), std::string(role)));
  return r ? Error() : r.error();
}

Result<std::string> PluginSocketRefDocument(const std::string& path, std::string_view socket, std::string_view uri,
                                            std::string_view role) {
  if (socket.empty() || uri.empty()) {
    return std::unexpected(New("a plugin attachment needs both the socket it attaches to and the plugin identity to attach"));
  }
  return document(path, socketUpsert(std::string(socket), std::string(uri), std::string(role)));
}

Error UpsertCLIPluginRef(const os::Context& ctx, const std::string& path, std::string_view uri, std::string_view digest) {
  if (uri.empty() || digest.empty()) return New("workspaceconfig: UpsertCLIPluginRef: uri and digest are required");
  auto r = write(ctx, path, cliUpsert(std::string(uri), std::string(digest)));
  return r ? Error() : r.error();
}

Result<bool> RemoveCLIPluginRef(const os::Context& ctx, const std::string& path, std::string_view query) {
  if (query.empty()) return std::unexpected(New("workspaceconfig: RemoveCLIPluginRef: query is required"));
  return removal(ctx, path, pluginRemoval<CLIPluginRef>("cli", std::string(query), cliMatches));
}

Result<bool> RemovePluginSocketRef(const os::Context& ctx, const std::string& path, std::string_view socket, std::string_view query) {
  if (socket.empty() || query.empty()) return std::unexpected(New("workspaceconfig: RemovePluginSocketRef: socket and query are required"));
  return removal(ctx, path, pluginRemoval<PluginRef>(std::string(socket), std::string(query), refMatches));
}

Result<bool> RemoveProviderBinding(const os::Context& ctx, const std::string& path, std::string_view query) {
  if (query.empty()) return std::unexpected(New("workspaceconfig: RemoveProviderBinding: query is required"));
  return removal(ctx, path, pluginRemoval<PluginRef>("providers", std::string(query), refMatches));
}

Result<bool> RemoveRegistry(const os::Context& ctx, const std::string& path, std::string_view token) {
  if (token.empty()) return std::unexpected(New("workspaceconfig: RemoveRegistry: token is required"));
  return removal(ctx, path, registryRemoval(std::string(token)));
}

Error CaptureBuildCritical(const os::Context& ctx, const std::string& path, const Config& effective, bool all) {
  auto edit = [&](yaml::Node& root) -> Error {
    yaml::Node* plugins = nullptr;
    for (const socketField& f : buildCriticalSocketFields(all, effective)) {
      if (f.Refs.empty()) continue;
      if (plugins == nullptr) plugins = &findOrCreateMapping(root, "plugins");
      if (Error err = encodeAndSet(*plugins, f.Key, f.Refs, "workspaceconfig: encode %s: %w", f.Key)) return err;
    }
    if (effective.Workspace.CatalogDirs) {
      yaml::Node& workspace = findOrCreateMapping(root, "workspace");
      if (Error err = encodeAndSet(workspace, "catalog_dirs", *effective.Workspace.CatalogDirs, "workspaceconfig: encode %s: %w",
                                   "catalog_dirs")) {
        return err;
      }
    }
    return nullptr;
  };
  auto r = write(ctx, path, edit);
  return r ? Error() : r.error();
}

}  // namespace vorlane::workspaceconfig
