#pragma once

// Where each importer attachment of the composed plugins.importer list was written, kept position
// by position beside the list while one resolution runs, so that an importer attached twice is
// refused naming both entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"

namespace vorlane::workspaceconfig {

struct importerEntry {
  std::string file;  // the configuration file or CI overlay that wrote it
  std::string key;   // "plugins.importer" or "plugins.importer_append"
  int64_t index = 0;
  std::string uri;  // as written in that file
  // "plugins.importer[0] in /w/.vorlane-config.yaml (uri "...")"
  std::string String() const;
  friend bool operator==(const importerEntry&, const importerEntry&) = default;
};

struct importerEntries {
  std::vector<importerEntry> base;      // behind the effective plugins.importer list
  std::vector<importerEntry> appended;  // every importer_append and every CI overlay entry

  // A file's layer as read from it alone: a written plugins.importer (an empty one too) replaces
  // the base entries; its importer_append entries are appended.
  void fromConfigFile(std::string_view file, const Config& layer);
  // An overlay only adds: its importer entries, then its importer_append entries.
  void fromCIOverlay(std::string_view file, const Config& overlay);
  // The base entries followed by the appended ones, as the composed list stands.
  std::vector<importerEntry> entries() const;
};

// The importer a uri names: a registry reference without its version tag; a path names none.
std::optional<std::string> importerNamed(std::string_view uri);

// Refuses (E0338) the first importer the composed list attaches a second time.
Error checkUniqueImporterAttachments(const std::vector<PluginRef>& composed, const std::vector<importerEntry>& provenance);

}  // namespace vorlane::workspaceconfig
