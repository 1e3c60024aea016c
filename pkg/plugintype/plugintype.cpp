#include "pkg/plugintype/plugintype.h"

#include <array>

namespace vorlane::plugintype {

namespace {

struct Row {
  std::string_view type, label, minExport;
  bool minIsPrefix;
  std::string_view socket;
  int tier;
  std::string_view mechanism;
  LoadProfile profile;
  std::string_view hostExports;  // separated by blanks
};

// The table itself: constant data, so nothing runs before main to build it.
constexpr std::array<Row, 7> kRows = {{
    {"provider", "provider", "render_node", false, "provider", 0, "workspace-socket", LoadProfile::kBuild,
     "render_node validate_node_input assemble_boundary carve reassemble name_bound rendered_name link_publish "
     "link_resolve"},
    {"linter", "linter", "lint_", true, "linter", 1, "workspace-socket", LoadProfile::kBuild, "lint_rules"},
    {"pipeline-step", "feature-recipe-pipeline", "step", false, "", 0, "catalog-pipeline-step", LoadProfile::kBuild,
     "step"},
    {"governance", "governance", "", false, "governance", 0, "workspace-socket", LoadProfile::kBuild,
     "transform_annotations mutate verdict_ir verdict_render"},
    {"cli", "cli", "cli_run", false, "", 2, "runtime-installed", LoadProfile::kCLI, "cli_run"},
    {"parser", "parser", "parse", false, "", 2, "capability-ambient", LoadProfile::kBuild, "parse"},
    {"importer", "importer", "import", false, "importer", 2, "workspace-socket", LoadProfile::kBuild, "import"},
}};

Entry entryOf(const Row& r) {
  Entry e;
  e.Type = std::string(r.type);
  e.Label = std::string(r.label);
  e.MinExport = {std::string(r.minExport), r.minIsPrefix};
  e.Socket = std::string(r.socket);
  e.Tier = r.tier;
  e.Mechanism = std::string(r.mechanism);
  e.LoadProfile = r.profile;
  std::string_view rest = r.hostExports;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    e.HostExports.emplace_back(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return e;
}

}  // namespace

std::optional<Entry> Lookup(std::string_view type) {
  for (const Row& r : kRows) {
    if (r.type == type) return entryOf(r);
  }
  return std::nullopt;
}

std::vector<Entry> Entries() {
  std::vector<Entry> out;
  out.reserve(kRows.size());
  for (const Row& r : kRows) out.push_back(entryOf(r));
  return out;
}

}  // namespace vorlane::plugintype
