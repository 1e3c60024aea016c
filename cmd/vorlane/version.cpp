#include "cmd/vorlane/version.h"

#include <algorithm>
#include <set>

#include "cmd/vorlane/output.h"
#include "cmd/vorlane/root.h"
#include "vorlane_gitstamp.h"
#include "internal/wasm/embedded/embedded.h"
#include "pkg/abi/describe.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"
#include "platform/record/json.h"

namespace vorlane::shell {

namespace {

buildIdentity stampedIdentity() {
  buildIdentity id;
  id.versionStamp = VORLANE_VERSION;
  id.commitStamp = VORLANE_GIT_COMMIT;
  // The build metadata: what a build from a checkout knows of itself; an unreleased build's
  // module version is "(devel)".
  id.hasBuildInfo = true;
  id.moduleVersion = "(devel)";
  id.commitTime = VORLANE_GIT_COMMITTED;
  return id;
}

// A leading v goes when a digit follows it.
std::string withoutV(std::string v) {
  if (v.size() >= 2 && v[0] == 'v' && v[1] >= '0' && v[1] <= '9') v.erase(0, 1);
  return v;
}

std::string versionText(const std::vector<embeddedPluginSummary>& summaries) {
  std::set<std::string> distinct;
  for (const auto& s : summaries) distinct.insert(s.version);
  if (distinct.size() > 1) return "(mixed)";
  const std::string& only = *distinct.begin();
  return only.empty() ? "(unknown)" : only;
}

}  // namespace

std::function<buildIdentity()> currentBuildIdentity = stampedIdentity;

std::string_view dependencyNotices() {
  static constexpr std::string_view notices =
#include "vorlane_notices.inc"
      ;
  return notices;
}

std::string toolchainVersion() {
#if defined(__clang__)
  return Sprintf("clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return Sprintf("gcc %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "unknown";
#endif
}

std::string buildPlatform() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(_WIN32)
  std::string os = "windows";
#elif defined(__linux__)
  std::string os = "linux";
#elif defined(__wasi__)
  std::string os = "wasip1";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  std::string arch = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  std::string arch = "arm64";
#elif defined(__i386__)
  std::string arch = "386";
#elif defined(__wasm32__)
  std::string arch = "wasm";
#else
  std::string arch = "unknown";
#endif
  return os + "/" + arch;
}

std::string countOfNoun(int64_t n, std::string_view singular, std::string_view plural) {
  return Sprintf("%d %s", n, n == 1 ? singular : plural);
}

versionInfo collectVersionInfo() {
  versionInfo info{.Version = "(unknown)",
                   .ABIVersion = "v1beta1",
                   .ToolchainVersion = toolchainVersion(),
                   .Platform = buildPlatform()};
  buildIdentity id = currentBuildIdentity();
  if (!id.versionStamp.empty()) info.Version = id.versionStamp;
  if (!id.commitStamp.empty()) info.Commit = id.commitStamp;
  if (id.hasBuildInfo) {
    if (id.versionStamp.empty() && !id.moduleVersion.empty()) info.Version = id.moduleVersion;
    if (id.commitStamp.empty() && !id.revision.empty()) info.Commit = id.revision;
    if (!id.commitTime.empty()) info.Committed = id.commitTime;
  }
  info.Version = withoutV(info.Version);
  return info;
}

std::vector<embeddedPluginSummary> collectEmbeddedSummaries() {
  std::vector<std::string> names = wasm::embedded::URIs();
  std::sort(names.begin(), names.end());
  std::vector<embeddedPluginSummary> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    embeddedPluginSummary s{.uri = name};
    if (auto raw = wasm::embedded::LookupDescriptor(name)) {
      abi::PluginDescriptor d;
      std::string_view text(reinterpret_cast<const char*>(raw->data()), raw->size());
      // A describe record that does not decode lists its plug-in by name only.
      if (!record::UnmarshalJSON(text, d)) {
        s.pluginType = d.PluginType;
        s.capabilities = d.Capabilities;
        if (d.Metadata) {
          s.version = d.Metadata->Version;
          s.commit = d.Metadata->Commit;
        }
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string formatVersionLine(const versionInfo& info) {
  std::vector<std::string> parts;
  if (!info.Committed.empty()) parts.push_back("committed " + info.Committed);
  if (info.Commit.empty()) {
    parts.push_back("commit unknown");
  } else {
    parts.push_back("commit " + info.Commit.substr(0, 8));
  }
  if (!info.ABIVersion.empty()) parts.push_back("abi " + info.ABIVersion);
  parts.push_back(info.ToolchainVersion);
  return Sprintf("vorlane %s (%s)\n", info.Version, strings::Join(parts, ", "));
}

Error writeEmbeddedPointer(os::Writer& w, const std::vector<embeddedPluginSummary>& summaries) {
  if (summaries.empty()) return nullptr;
  return w.Write(Sprintf("embedded  %s version %s — `vorlane plugin list` for details\n",
                         countOfNoun(static_cast<int64_t>(summaries.size()), "plugin", "plugins"),
                         versionText(summaries)));
}

Error writeEmbeddedTable(os::Writer& w, const std::vector<embeddedPluginSummary>& summaries) {
  if (summaries.empty()) return w.Write("\nNo embedded plugins.\n");
  std::string version = versionText(summaries);
  std::string heading = version == "(mixed)"
                            ? Sprintf("Embedded plugins (%d, versions vary — see COMMIT):", summaries.size())
                            : Sprintf("Embedded plugins (%d, all version %s):", summaries.size(), version);
  if (Error err = w.Write(Sprintf("\n%s\n\n", heading))) return err;
  tabAligner tw(w, 0, 2);
  tw.Write("  TYPE\tNAME\tCAPABILITIES\tCOMMIT\n");
  for (const auto& s : summaries) {
    tw.Write(Sprintf("  %s\t%s\t%s\t%s\n", s.pluginType, s.uri, strings::Join(s.capabilities, ", "), s.commit));
  }
  return tw.Flush();
}

Error runVersion(os::Writer& w, bool asJSON, bool verbose) {
  versionInfo info = collectVersionInfo();
  std::vector<embeddedPluginSummary> summaries = collectEmbeddedSummaries();
  if (asJSON) {
    if (verbose) {
      for (const auto& s : summaries) {
        info.EmbeddedPlugins.push_back({s.uri, s.pluginType, s.capabilities, s.version, s.commit});
      }
    }
    return writeStructured(w, "version", info);
  }
  if (Error err = w.Write(formatVersionLine(info))) return err;
  return verbose ? writeEmbeddedTable(w, summaries) : writeEmbeddedPointer(w, summaries);
}

lockfile::ToolchainStamp toolchainStamp() {
  lockfile::ToolchainStamp stamp{.CompilerVersion = collectVersionInfo().Version};
  for (const auto& s : collectEmbeddedSummaries()) stamp.CorePlugins.push_back({s.uri, withoutV(s.version)});
  return stamp;
}

void tabAligner::Write(std::string_view text) { pending_.append(text); }

Error tabAligner::Flush() {
  // Lines split into cells; a cell ended by a tab is aligned, the rest of a line is not.
  std::vector<std::vector<std::string>> lines;
  std::vector<bool> endsLine;
  size_t start = 0;
  while (start < pending_.size()) {
    size_t nl = pending_.find('\n', start);
    bool hasNL = nl != std::string::npos;
    std::string_view line = std::string_view(pending_).substr(start, hasNL ? nl - start : std::string::npos);
    lines.push_back(strings::Split(line, "\t"));
    endsLine.push_back(hasNL);
    start = hasNL ? nl + 1 : pending_.size();
  }
  pending_.clear();
  // A column's width holds over a run of consecutive lines that have that column.
  std::vector<std::vector<int>> widths(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) widths[i].assign(lines[i].size() > 0 ? lines[i].size() - 1 : 0, 0);
  size_t maxCols = 0;
  for (const auto& w : widths) maxCols = std::max(maxCols, w.size());
  for (size_t col = 0; col < maxCols; ++col) {
    size_t i = 0;
    while (i < lines.size()) {
      if (widths[i].size() <= col) {
        ++i;
        continue;
      }
      size_t j = i;
      int width = minWidth_;
      while (j < lines.size() && widths[j].size() > col) {
        width = std::max(width, utf8::RuneCount(lines[j][col]) + padding_);
        ++j;
      }
      for (size_t k = i; k < j; ++k) widths[k][col] = width;
      i = j;
    }
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t col = 0; col < lines[i].size(); ++col) {
      out += lines[i][col];
      if (col < widths[i].size()) out.append(widths[i][col] - utf8::RuneCount(lines[i][col]), ' ');
    }
    if (endsLine[i]) out += '\n';
  }
  return w_.Write(out);
}

std::unique_ptr<cli::Command> newVersionCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->Use = "version";
  cmd->Short = "Print the vorlane CLI version";
  cmd->Long =
      "Print the vorlane CLI version.\n\n"
      "By default one line gives the version, the commit, the plugin ABI version and the toolchain, followed by\n"
      "a pointer to the embedded plugins. -o json prints the same identity for programs (the editor extension\n"
      "reads the version from it when it activates), indented as every command's JSON. --verbose replaces the\n"
      "pointer with a table of the embedded plugins and adds embeddedPlugins to the JSON. --licenses prints the\n"
      "third-party notices as plain text; it combines with neither -o json nor --verbose.\n\n"
      "Versions are v-less, such as 1.0.0: a release build reports its release version, a stamped build its\n"
      "stamp, and a build without a version stamp the literal \"(devel)\", which marks an unreleased build.";
  cmd->Args = cli::NoArgs();
  cmd->RegistrationKey = "version";
  cli::FlagSet& f = cmd->Flags();
  f.String("output", "o", "text", "Output format: text|json.");
  f.Bool("verbose", "", false, "include the embedded-plugin set in the output");
  f.Bool("licenses", "", false, "print the third-party notices of everything compiled into the binary");
  cmd->Run = [](cli::Command& c, const std::vector<std::string>&) -> Error {
    std::string given = c.Flags().GetString("output").value_or("text");
    Result<std::string> format = parseFormat("version", given, {"text", "json"});
    if (!format) return format.error();
    bool verbose = c.Flags().GetBool("verbose").value_or(false);
    if (c.Flags().GetBool("licenses").value_or(false)) {
      if (*format == "json") return New("--licenses prints plain text and cannot be combined with -o json (--output json)");
      if (verbose) return New("--licenses prints the notices only and cannot be combined with --verbose");
      return c.OutOrStdout().Write(dependencyNotices());
    }
    return runVersion(c.OutOrStdout(), *format == "json", verbose);
  };
  return cmd;
}

}  // namespace vorlane::shell
