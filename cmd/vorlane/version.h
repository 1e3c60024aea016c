#pragma once

// The program's build identity: the version command's record, the embedded plug-in summaries and
// the toolchain stamp pulls write into lockfiles.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/lockfile/lockfile.h"
#include "platform/base/error.h"
#include "platform/os/io.h"
#include "platform/record/fields.h"

namespace vorlane::shell {

// What the build recorded: the stamps (empty when not stamped) and the build metadata.
struct buildIdentity {
  std::string versionStamp;
  std::string commitStamp;
  bool hasBuildInfo = false;
  std::string moduleVersion;  // "(devel)" for an unreleased build
  std::string revision;
  std::string commitTime;
};

// The identity this program was built with; tests replace it.
extern std::function<buildIdentity()> currentBuildIdentity;

struct embeddedPluginSummary {
  std::string uri;
  std::string pluginType;
  std::vector<std::string> capabilities;
  std::string version;
  std::string commit;
};

struct embeddedPluginJSON {
  std::string URI;
  std::string Type;
  std::vector<std::string> Capabilities;
  std::string Version;
  std::string Commit;
};

struct versionInfo {
  std::string Version;
  std::string Committed;
  std::string Commit;
  std::string ABIVersion;
  std::string ToolchainVersion;
  std::string Platform;
  std::vector<embeddedPluginJSON> EmbeddedPlugins;
};

// The compiler's name and version as built, "gcc 12.2.0".
std::string toolchainVersion();
// The platform in the "<os>/<arch>" form, "linux/amd64".
std::string buildPlatform();

versionInfo collectVersionInfo();
std::vector<embeddedPluginSummary> collectEmbeddedSummaries();
std::string formatVersionLine(const versionInfo& info);
Error writeEmbeddedPointer(os::Writer& w, const std::vector<embeddedPluginSummary>& summaries);
Error writeEmbeddedTable(os::Writer& w, const std::vector<embeddedPluginSummary>& summaries);
Error runVersion(os::Writer& w, bool asJSON, bool verbose);
lockfile::ToolchainStamp toolchainStamp();
// The notices of everything compiled into the program, generated when it is built.
std::string_view dependencyNotices();

// "1 plugin", "3 plugins".
std::string countOfNoun(int64_t n, std::string_view singular, std::string_view plural);

// Cells ended by tabs aligned into columns as wide as their widest cell plus padding; the last
// cell of a line is not aligned. Lines are held until Flush.
class tabAligner {
 public:
  tabAligner(os::Writer& w, int minWidth, int padding) : w_(w), minWidth_(minWidth), padding_(padding) {}
  void Write(std::string_view text);
  Error Flush();

 private:
  os::Writer& w_;
  int minWidth_;
  int padding_;
  std::string pending_;
};

}  // namespace vorlane::shell

namespace vorlane::record {
template <>
struct Fields<shell::embeddedPluginJSON> {
  using R = shell::embeddedPluginJSON;
  static constexpr auto list =
      fields(field("uri", &R::URI), field("type", &R::Type), field("capabilities", &R::Capabilities, omitempty),
             field("version", &R::Version, omitempty), field("commit", &R::Commit, omitempty));
};
template <>
struct Fields<shell::versionInfo> {
  using R = shell::versionInfo;
  static constexpr auto list =
      fields(field("version", &R::Version), field("committed", &R::Committed, omitempty),
             field("commit", &R::Commit), field("abiVersion", &R::ABIVersion),
             field("toolchainVersion", &R::ToolchainVersion), field("platform", &R::Platform),
             field("embeddedPlugins", &R::EmbeddedPlugins, omitempty));
};
}  // namespace vorlane::record
