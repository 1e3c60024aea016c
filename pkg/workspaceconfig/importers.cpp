#include "pkg/workspaceconfig/importers.h"

#include <map>

#include "pkg/ociref/ociref.h"
#include "pkg/workspaceconfig/conditions.h"
#include "pkg/workspaceconfig/generic.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"

namespace vorlane::workspaceconfig {

namespace {

std::vector<importerEntry> importerEntriesFor(std::string_view file, std::string_view key, const std::vector<PluginRef>& refs) {
  std::vector<importerEntry> out;
  for (size_t i = 0; i < refs.size(); ++i) {
    out.push_back({std::string(file), std::string(key), static_cast<int64_t>(i), refs[i].URI});
  }
  return out;
}

// Whether the file writes plugins.importer at all: an empty list replaces the list below it as
// surely as a full one, and the decoded record cannot tell an empty list from an absent one.
bool writesImporterList(std::string_view file, const Config& layer) {
  if (!layer.Plugins.Importer.empty()) return true;
  auto bytes = os::ReadTextFile(std::string(file));
  if (!bytes) return false;
  auto doc = detail::decodeGeneric(*bytes);
  if (!doc) return false;
  const types::Any* plugins = detail::member(*doc, "plugins");
  return plugins != nullptr && detail::member(*plugins, "importer") != nullptr;
}

}  // namespace

std::string importerEntry::String() const { return Sprintf("%s[%d] in %s (uri %q)", key, index, file, uri); }

void importerEntries::fromConfigFile(std::string_view file, const Config& layer) {
  if (writesImporterList(file, layer)) base = importerEntriesFor(file, "plugins.importer", layer.Plugins.Importer);
  auto more = importerEntriesFor(file, "plugins.importer_append", layer.Plugins.ImporterAppend);
  appended.insert(appended.end(), more.begin(), more.end());
}

void importerEntries::fromCIOverlay(std::string_view file, const Config& overlay) {
  for (auto [key, refs] : {std::pair{"plugins.importer", &overlay.Plugins.Importer},
                           std::pair{"plugins.importer_append", &overlay.Plugins.ImporterAppend}}) {
    auto more = importerEntriesFor(file, key, *refs);
    appended.insert(appended.end(), more.begin(), more.end());
  }
}

std::vector<importerEntry> importerEntries::entries() const {
  std::vector<importerEntry> out = base;
  out.insert(out.end(), appended.begin(), appended.end());
  return out;
}

std::optional<std::string> importerNamed(std::string_view uri) {
  if (!LooksLikeOCIURI(uri)) return std::nullopt;
  return ociref::VersionlessBase(uri);
}

Error checkUniqueImporterAttachments(const std::vector<PluginRef>& composed, const std::vector<importerEntry>& provenance) {
  const bool aligned = provenance.size() == composed.size();
  auto describe = [&](size_t i) {
    if (aligned) return provenance[i].String();
    return Sprintf("entry %d of the composed plugins.importer list (uri %q)", i, composed[i].URI);
  };
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < composed.size(); ++i) {
    auto name = importerNamed(composed[i].URI);
    if (!name) continue;
    auto [it, fresh] = seen.emplace(*name, i);
    if (fresh) continue;
    return Errorf(
        "importer %q is attached by %s and again by %s; keep exactly one plugins.importer entry per importer, its uri "
        "naming the version you want: %w",
        *name, describe(it->second), describe(i), Error(ErrDuplicateImporterAttachment()));
  }
  return nullptr;
}

}  // namespace vorlane::workspaceconfig
