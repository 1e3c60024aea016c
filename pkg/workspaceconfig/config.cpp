#include "pkg/workspaceconfig/config.h"

#include "pkg/pathscope/hostpath.h"
#include "platform/os/path.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"

namespace vorlane::workspaceconfig {

namespace {

Config builtinDefaults() {
  Config c;
  c.DefaultRegistry = std::string(kDefaultRegistryHost);
  c.ArtifactCacheDir = std::string(kDefaultArtifactCacheDir);
  c.Build.YAMLIndent = 2;
  c.ParseCache.MaxEntries = 1000;
  c.ParseCache.MaxBytes = 100000000;
  c.Concurrency.PoolSize = 4;
  c.MCP.Transport = "stdio";
  c.MCP.Limits.MaxBodyBytes = 4194304;
  c.MCP.Limits.MaxConcurrentRequests = 16;
  c.MCP.Limits.RequestsPerMinute = 120;
  c.CompiledModuleCache.MaxBytes = 53687091200;  // 50 GiB
  return c;
}

bool appendKeyValue(yaml::Node& mapping, std::string_view key, Result<yaml::NodePtr> value, Error& err) {
  auto k = record::EncodeYAML(std::string(key));
  if (!k || !value) {
    err = !k ? k.error() : value.error();
    return false;
  }
  mapping.content.push_back(std::move(*k));
  mapping.content.push_back(std::move(*value));
  return true;
}

std::vector<PluginRef> governanceWhere(const std::vector<PluginRef>& refs, std::string_view a, std::string_view b) {
  std::vector<PluginRef> out;
  for (const PluginRef& r : refs) {
    if (r.Role == a || r.Role == b) out.push_back(r);
  }
  return out;
}

}  // namespace

const Config& Defaults() {
  static const Config defaults = builtinDefaults();
  return defaults;
}

Result<yaml::NodePtr> ReleaseCatalogConfig::MarshalYAML() const {
  yaml::NodePtr mapping = record::Custom::CollectionNode(yaml::Kind::kMapping);
  Error err;
  if (CatalogDirs && !appendKeyValue(*mapping, "catalog_dirs", record::EncodeYAML(*CatalogDirs), err)) {
    return std::unexpected(err);
  }
  if (!CatalogDirsAppend.empty() &&
      !appendKeyValue(*mapping, "catalog_dirs_append", record::EncodeYAML(CatalogDirsAppend), err)) {
    return std::unexpected(err);
  }
  return mapping;
}

std::map<std::string, std::string> PluginsConfig::ProviderTargetURIs() const {
  std::map<std::string, std::string> out;
  for (const PluginRef& r : Providers) out[r.Capability] = r.URI;
  return out;
}

std::vector<PluginRef> PluginsConfig::TransformGovernanceRefs() const {
  return governanceWhere(Governance, "label-transform", "annotation-transform");
}

std::vector<PluginRef> PluginsConfig::VerdictGovernanceRefs() const {
  return governanceWhere(Governance, "ir-verdict", "render-verdict");
}

std::vector<PluginRef> PluginsConfig::GovernanceRefsForRole(std::string_view role) const {
  return governanceWhere(Governance, role, role);
}

std::string Config::ResolvedArtifactCacheDir() const {
  return ArtifactCacheDir.empty() ? std::string(kDefaultArtifactCacheDir) : ArtifactCacheDir;
}

bool Config::FillsLockfile(bool autoPullFlag) const { return autoPullFlag || AutoPull; }

bool Config::PullPinsSources(std::optional<bool> flag) const { return flag ? *flag : PinSourcesAtPull; }

bool Config::PushPinsSources(std::optional<bool> flag) const { return flag ? *flag : PinSourcesAtPush; }

std::string_view String(Marker m) {
  switch (m) {
    case Marker::kConfig: return "config";
    case Marker::kDirectory: return "directory";
    case Marker::kAggregateGlob: return "aggregate-glob";
    case Marker::kReleaseGlob: return "release-glob";
    case Marker::kManifestGlob: return "manifest-glob";
    default: return "";
  }
}

std::string_view String(Source s) {
  switch (s) {
    case Source::kGlobal: return "global";
    case Source::kWorkspace: return "workspace";
    default: return "defaults";
  }
}

std::string resolveFilesystemPath(std::string_view path, std::string_view dir) {
  if (path.empty() || pathscope::host::IsAbs(path)) return std::string(path);
  auto abs = pathscope::host::Abs(pathscope::host::Join({dir, path}));
  return abs ? *abs : std::string(path);
}

bool LooksLikeOCIURI(std::string_view ref) {
  if (ref.starts_with("oci://")) return true;
  if (ref.find("." + std::string(kLabelDomain)) != std::string_view::npos) return true;
  if (ref.find(kDefaultRegistryHost) != std::string_view::npos) return true;
  return !pathscope::host::IsAbs(ref) && ref.find('/') != std::string_view::npos &&
         ref.find(':') != std::string_view::npos;
}

}  // namespace vorlane::workspaceconfig
