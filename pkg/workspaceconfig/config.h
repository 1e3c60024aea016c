#pragma once

// The configuration record: one composed Config holds every setting an operation reads. Three
// kinds of file carry the same document shape (the workspace's .vorlane-config.yaml, the CI
// overlay .vorlane-config-append-ci.yaml and the global config.yaml), checked against the
// embedded vorlane-config schema and decoded over a copy of the built-in defaults.
//
// The records are plain values. Their zero values are empty; Defaults() is the one value that
// holds the built-in defaults. Fields marked "excluded" are filled by the resolution and are
// never read from or written to a file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/plugintype/plugintype.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::workspaceconfig {

// The registry that default_registry names when no layer writes it.
inline constexpr std::string_view kDefaultRegistryHost = "registry.vorlane.dev";
// The prefix domain of the system's own labels; registry references carry it.
inline constexpr std::string_view kLabelDomain = "vorlane.dev";
inline constexpr std::string_view kDefaultArtifactCacheDir = ".vorlane/cache";

// Where one configured catalog directory was written, for messages about it.
struct catalogDirEntry {
  std::string file;               // the configuration file; empty for an environment entry
  std::string variable;           // the environment variable; empty for a file entry
  std::vector<std::string> path;  // the key path of the setting holding the directory
  int64_t index = 0;              // position in that setting's list
  std::string written;            // the directory as written
  friend bool operator==(const catalogDirEntry&, const catalogDirEntry&) = default;
};

// One value of workspace.releases: a Release's own catalog directories.
struct ReleaseCatalogConfig {
  std::optional<std::vector<std::string>> CatalogDirs;  // present (even empty) replaces the workspace list
  std::vector<std::string> CatalogDirsAppend;
  // Excluded: where each entry of the two lists was written, aligned item by item.
  std::vector<catalogDirEntry> dirsFrom;
  std::vector<catalogDirEntry> appendFrom;

  // catalog_dirs only when the list is present (an empty one as []), catalog_dirs_append only
  // when it is not empty.
  Result<yaml::NodePtr> MarshalYAML() const;
  friend bool operator==(const ReleaseCatalogConfig&, const ReleaseCatalogConfig&) = default;
};

struct WorkspaceConfig {
  std::optional<std::vector<std::string>> CatalogDirs;  // absent: the root's catalog directory; []: none
  std::vector<std::string> CatalogDirsAppend;
  types::OrderedMap<ReleaseCatalogConfig> Releases;  // Release file path -> its own directories
  friend bool operator==(const WorkspaceConfig&, const WorkspaceConfig&) = default;
};

struct BuildConfig {
  std::string AuthoringRelease;
  std::string HaltOnDeprecatedSeverity;  // "", "warning", "error" or "retracted"
  int64_t YAMLIndent = 0;                // 2 to 9
  friend bool operator==(const BuildConfig&, const BuildConfig&) = default;
};

struct PinnedSource {
  std::string Path;
  std::string Content;
  friend bool operator==(const PinnedSource&, const PinnedSource&) = default;
};

// Attachment-time inputs of a plug-in.
struct PluginRefWith {
  std::vector<std::string> Sources;           // definition files, resolved against the declaring file
  types::OrderedMap<types::Any> Settings;     // handed to the plug-in verbatim
  std::vector<PinnedSource> PinnedSources;    // excluded: the sources as read at compile time
  friend bool operator==(const PluginRefWith&, const PluginRefWith&) = default;
};

// One plug-in attachment; every key is left out when empty.
struct PluginRef {
  std::string URI;
  std::string Capability;  // providers only
  std::string Function;    // governance and linter only
  plugintype::Role Role;   // governance only
  std::optional<PluginRefWith> With;
  friend bool operator==(const PluginRef&, const PluginRef&) = default;
};

struct CLIPluginRef {
  std::string URI;     // the resolved, version-pinned artifact reference
  std::string Digest;  // "sha256:" and 64 lower-case hexadecimal digits
  friend bool operator==(const CLIPluginRef&, const CLIPluginRef&) = default;
};

struct PluginsConfig {
  std::vector<PluginRef> Governance;
  std::vector<PluginRef> GovernanceAppend;
  std::vector<PluginRef> Linter;
  std::vector<PluginRef> LinterAppend;
  std::vector<PluginRef> Importer;
  std::vector<PluginRef> ImporterAppend;
  std::vector<PluginRef> Providers;
  std::vector<PluginRef> ProvidersAppend;
  std::vector<CLIPluginRef> CLI;

  // Each providers entry's capability to its uri, in list order (a later entry wins).
  std::map<std::string, std::string> ProviderTargetURIs() const;
  // governance refs at label-transform or annotation-transform, in list order.
  std::vector<PluginRef> TransformGovernanceRefs() const;
  // governance refs at ir-verdict or render-verdict, in list order.
  std::vector<PluginRef> VerdictGovernanceRefs() const;
  // governance refs whose role is exactly the given text, in list order.
  std::vector<PluginRef> GovernanceRefsForRole(std::string_view role) const;
  friend bool operator==(const PluginsConfig&, const PluginsConfig&) = default;
};

// Each flag relaxes one rule of the publishing linter.
struct PublishingDisciplineConfig {
  bool AllowDynamicRefs = false;
  bool AllowIDOverrides = false;
  bool AllowDirectXVorlaneExtensions = false;
  bool AllowVorlaneAIPrefix = false;
  bool AllowNonstandardNames = false;
  bool AllowCategoryMismatches = false;
  bool AllowUndeclaredRecipeProvides = false;
  bool AllowConnectionCredentialMismatches = false;
  friend bool operator==(const PublishingDisciplineConfig&, const PublishingDisciplineConfig&) = default;
};

struct LintConfig {
  PublishingDisciplineConfig PublishingDiscipline;
  friend bool operator==(const LintConfig&, const LintConfig&) = default;
};

struct ParseCacheConfig {
  int64_t MaxEntries = 0;  // 0 disables the axis
  int64_t MaxBytes = 0;
  friend bool operator==(const ParseCacheConfig&, const ParseCacheConfig&) = default;
};

struct ConcurrencyConfig {
  int64_t PoolSize = 0;
  friend bool operator==(const ConcurrencyConfig&, const ConcurrencyConfig&) = default;
};

struct ServeConfig {
  bool BuildOnInspect = false;
  bool LintOnValidate = false;
  friend bool operator==(const ServeConfig&, const ServeConfig&) = default;
};

struct MCPTLSConfig {
  std::string CertFile;
  std::string KeyFile;
  friend bool operator==(const MCPTLSConfig&, const MCPTLSConfig&) = default;
};

struct MCPLimitsConfig {
  int64_t MaxBodyBytes = 0;
  int64_t MaxConcurrentRequests = 0;
  int64_t RequestsPerMinute = 0;
  friend bool operator==(const MCPLimitsConfig&, const MCPLimitsConfig&) = default;
};

struct MCPTrustedProxyConfig {
  std::string PrincipalHeader;
  std::string ScopesHeader;
  friend bool operator==(const MCPTrustedProxyConfig&, const MCPTrustedProxyConfig&) = default;
};

struct MCPAuthorizationConfig {
  std::string Issuer;
  std::string Resource;
  std::string JWKSFile;
  std::optional<MCPTrustedProxyConfig> TrustedProxy;
  friend bool operator==(const MCPAuthorizationConfig&, const MCPAuthorizationConfig&) = default;
};

struct MCPHealthConfig {
  std::string Listen;
  friend bool operator==(const MCPHealthConfig&, const MCPHealthConfig&) = default;
};

struct MCPConfig {
  std::string Transport;  // "stdio" or "http"
  std::string Listen;     // "host:port" or "unix:" and a path
  MCPTLSConfig TLS;
  std::vector<std::string> AllowedOrigins;
  MCPLimitsConfig Limits;
  MCPAuthorizationConfig Authorization;
  std::vector<std::string> DenyReach;
  std::optional<std::vector<std::string>> AnnounceTools;  // absent: every tool announced
  MCPHealthConfig Health;
  friend bool operator==(const MCPConfig&, const MCPConfig&) = default;
};

struct CompiledModuleCacheConfig {
  int64_t MaxBytes = 0;  // 0 disables the cap
  friend bool operator==(const CompiledModuleCacheConfig&, const CompiledModuleCacheConfig&) = default;
};

// The top-level signing block and a registry entry's; every key is left out when empty.
struct SigningConfig {
  std::string FulcioURL;
  std::string RekorURL;
  std::string TimestampURL;
  std::string KeyPath;  // a path to a key file, never key material
  bool Required = false;
  std::vector<std::string> Kinds;
  friend bool operator==(const SigningConfig&, const SigningConfig&) = default;
};

struct TrustedIdentity {
  std::string Identity;
  std::string IdentityRegexp;
  std::string Issuer;
  friend bool operator==(const TrustedIdentity&, const TrustedIdentity&) = default;
};

struct RegistryConfig {
  std::string Host;
  std::string Name;
  std::vector<TrustedIdentity> TrustedIdentities;
  std::vector<TrustedIdentity> TrustedDeprecationIdentities;
  std::string PublicKey;  // sensitive: never quoted in a refusal
  std::string TrustedRoot;
  bool Advisory = false;
  bool SkipSignatureVerification = false;
  SigningConfig Signing;

  // The entry's own stance covers the kind (signing.cpp).
  bool SigningRequiredForKind(std::string_view kind) const;
  friend bool operator==(const RegistryConfig&, const RegistryConfig&) = default;
};

struct SignatureCheck;

struct Config {
  WorkspaceConfig Workspace;
  std::string DefaultRegistry;
  bool Offline = false;
  bool AutoPull = false;
  std::string ArtifactCacheDir;
  bool PinSourcesAtPull = false;
  bool PinSourcesAtPush = false;
  BuildConfig Build;
  PluginsConfig Plugins;
  LintConfig Lint;
  ParseCacheConfig ParseCache;
  ConcurrencyConfig Concurrency;
  ServeConfig Serve;
  MCPConfig MCP;
  CompiledModuleCacheConfig CompiledModuleCache;
  SigningConfig Signing;
  std::vector<RegistryConfig> Registries;
  bool SkipSignatureVerification = false;

  // artifact_cache_dir, or the default when it is empty.
  std::string ResolvedArtifactCacheDir() const;
  // true when the build's --auto-pull is given, else auto_pull.
  bool FillsLockfile(bool autoPullFlag) const;
  // The flag's value when given, else pin_sources_at_pull / pin_sources_at_push.
  bool PullPinsSources(std::optional<bool> flag) const;
  bool PushPinsSources(std::optional<bool> flag) const;

  // ---- Registry tokens (registries.cpp). A token is an entry's alias or a host, possibly with a
  // repository path.

  // The host the token stands for: an alias's host, else the token's own host; E0222 when the
  // alias names several entries.
  Result<std::string> ResolveRegistry(std::string_view token) const;
  // The host of the single entry whose name is the token; nothing when none is; E0222 when
  // several are.
  Result<std::optional<std::string>> aliasHost(std::string_view token) const;
  // default_registry split at its first "/".
  registryhost::Location DefaultRegistryLocation() const;
  // Nothing, or a refusal of default_registry written as value.
  Error checkDefaultRegistryLocation(std::string_view value) const;
  // The reference's host, in its canonical spelling, is the default registry's or has an entry.
  bool IsConfiguredRegistry(std::string_view reference) const;

  // ---- Signing and signature checks (signing.cpp); pure reads.
  bool SignatureVerificationDisabled() const;
  // The top-level stance covers the kind.
  bool SigningRequiredForKind(std::string_view kind) const;
  // The top-level block with the endpoints of the host's first entry laid over it.
  SigningConfig ResolveSigning(std::string_view host) const;
  // The stance of the host's first entry covers the kind; the baseline is not consulted.
  bool RegistrySigningRequiredForKind(std::string_view host, std::string_view kind) const;
  // The host's first entry, else the baseline for the default registry host; the second is
  // whether a policy applies (when not, an entry carrying only the host).
  std::pair<RegistryConfig, bool> RegistryTrustPolicy(std::string_view host) const;
  SignatureCheck SignatureCheckFor(std::string_view host, std::string_view kind) const;

  friend bool operator==(const Config&, const Config&) = default;
};

// The built-in defaults: every resolution and every single-file read starts from a copy.
const Config& Defaults();

// How the workspace root was found.
enum class Marker : uint8_t {
  kNamed = 0,          // named by the caller (flag, variable or assistant call)
  kConfig = 1,         // a .vorlane-config.yaml with a top-level workspace key
  kDirectory = 2,      // a .vorlane directory
  kAggregateGlob = 3,  // a YAML file whose name begins with "aggregate"
  kReleaseGlob = 4,    // ... with "release"
  kManifestGlob = 5,   // ... with "manifest"
  kNoWorkspace = 6,    // none found: the root is the starting directory
};
std::string_view String(Marker m);

// The most specific kind of layer that contributed.
enum class Source : uint8_t { kDefaults = 0, kGlobal = 1, kWorkspace = 2 };
// Any value outside the three gives "defaults".
std::string_view String(Source s);

// A path written in a configuration file, against the declaring file's directory: a relative,
// non-empty value becomes the absolute form of the directory joined with it (as written when
// that cannot be made); an absolute or empty value is kept.
std::string resolveFilesystemPath(std::string_view path, std::string_view dir);

// Whether a plug-in reference is read as a registry reference rather than a path.
bool LooksLikeOCIURI(std::string_view ref);

}  // namespace vorlane::workspaceconfig

namespace vorlane::record {

template <>
struct Fields<workspaceconfig::ReleaseCatalogConfig> {
  static constexpr auto list = fields(field("catalog_dirs", &workspaceconfig::ReleaseCatalogConfig::CatalogDirs),
                                      field("catalog_dirs_append", &workspaceconfig::ReleaseCatalogConfig::CatalogDirsAppend),
                                      field("dirsFrom", &workspaceconfig::ReleaseCatalogConfig::dirsFrom, excluded),
                                      field("appendFrom", &workspaceconfig::ReleaseCatalogConfig::appendFrom, excluded));
};

template <>
struct Fields<workspaceconfig::WorkspaceConfig> {
  static constexpr auto list = fields(field("catalog_dirs", &workspaceconfig::WorkspaceConfig::CatalogDirs, omitempty),
                                      field("catalog_dirs_append", &workspaceconfig::WorkspaceConfig::CatalogDirsAppend),
                                      field("releases", &workspaceconfig::WorkspaceConfig::Releases, omitempty));
};

template <>
struct Fields<workspaceconfig::BuildConfig> {
  static constexpr auto list = fields(field("authoring_release", &workspaceconfig::BuildConfig::AuthoringRelease),
                                      field("halt_on_deprecated_severity", &workspaceconfig::BuildConfig::HaltOnDeprecatedSeverity),
                                      field("yaml_indent", &workspaceconfig::BuildConfig::YAMLIndent));
};

template <>
struct Fields<workspaceconfig::PinnedSource> {
  static constexpr auto list = fields(field("path", &workspaceconfig::PinnedSource::Path), field("content", &workspaceconfig::PinnedSource::Content));
};

template <>
struct Fields<workspaceconfig::PluginRefWith> {
  static constexpr auto list = fields(field("sources", &workspaceconfig::PluginRefWith::Sources, omitempty),
                                      field("settings", &workspaceconfig::PluginRefWith::Settings, omitempty),
                                      field("pinned_sources", &workspaceconfig::PluginRefWith::PinnedSources, excluded));
};

template <>
struct Fields<workspaceconfig::PluginRef> {
  static constexpr auto list =
      fields(field("uri", &workspaceconfig::PluginRef::URI, omitempty), field("capability", &workspaceconfig::PluginRef::Capability, omitempty),
             field("function", &workspaceconfig::PluginRef::Function, omitempty), field("role", &workspaceconfig::PluginRef::Role, omitempty),
             field("with", &workspaceconfig::PluginRef::With, omitempty));
};

template <>
struct Fields<workspaceconfig::CLIPluginRef> {
  static constexpr auto list = fields(field("uri", &workspaceconfig::CLIPluginRef::URI), field("digest", &workspaceconfig::CLIPluginRef::Digest));
};

template <>
struct Fields<workspaceconfig::PluginsConfig> {
  static constexpr auto list = fields(
      field("governance", &workspaceconfig::PluginsConfig::Governance), field("governance_append", &workspaceconfig::PluginsConfig::GovernanceAppend),
      field("linter", &workspaceconfig::PluginsConfig::Linter), field("linter_append", &workspaceconfig::PluginsConfig::LinterAppend),
      field("importer", &workspaceconfig::PluginsConfig::Importer), field("importer_append", &workspaceconfig::PluginsConfig::ImporterAppend),
      field("providers", &workspaceconfig::PluginsConfig::Providers), field("providers_append", &workspaceconfig::PluginsConfig::ProvidersAppend),
      field("cli", &workspaceconfig::PluginsConfig::CLI));
};

template <>
struct Fields<workspaceconfig::PublishingDisciplineConfig> {
  using P = workspaceconfig::PublishingDisciplineConfig;
  static constexpr auto list =
      fields(field("allow_dynamic_refs", &P::AllowDynamicRefs), field("allow_id_overrides", &P::AllowIDOverrides),
             field("allow_direct_x_vorlane_extensions", &P::AllowDirectXVorlaneExtensions),
             field("allow_vorlane_ai_prefix", &P::AllowVorlaneAIPrefix),
             field("allow_nonstandard_names", &P::AllowNonstandardNames),
             field("allow_category_mismatches", &P::AllowCategoryMismatches),
             field("allow_undeclared_recipe_provides", &P::AllowUndeclaredRecipeProvides),
             field("allow_connection_credential_mismatches", &P::AllowConnectionCredentialMismatches));
};

template <>
struct Fields<workspaceconfig::LintConfig> {
  static constexpr auto list = fields(field("publishing_discipline", &workspaceconfig::LintConfig::PublishingDiscipline));
};

template <>
struct Fields<workspaceconfig::ParseCacheConfig> {
  static constexpr auto list =
      fields(field("max_entries", &workspaceconfig::ParseCacheConfig::MaxEntries), field("max_bytes", &workspaceconfig::ParseCacheConfig::MaxBytes));
};

template <>
struct Fields<workspaceconfig::ConcurrencyConfig> {
  static constexpr auto list = fields(field("pool_size", &workspaceconfig::ConcurrencyConfig::PoolSize));
};

template <>
struct Fields<workspaceconfig::ServeConfig> {
  static constexpr auto list = fields(field("build_on_inspect", &workspaceconfig::ServeConfig::BuildOnInspect),
                                      field("lint_on_validate", &workspaceconfig::ServeConfig::LintOnValidate));
};

template <>
struct Fields<workspaceconfig::MCPTLSConfig> {
  static constexpr auto list =
      fields(field("cert_file", &workspaceconfig::MCPTLSConfig::CertFile), field("key_file", &workspaceconfig::MCPTLSConfig::KeyFile));
};

template <>
struct Fields<workspaceconfig::MCPLimitsConfig> {
  static constexpr auto list = fields(field("max_body_bytes", &workspaceconfig::MCPLimitsConfig::MaxBodyBytes),
                                      field("max_concurrent_requests", &workspaceconfig::MCPLimitsConfig::MaxConcurrentRequests),
                                      field("requests_per_minute", &workspaceconfig::MCPLimitsConfig::RequestsPerMinute));
};

template <>
struct Fields<workspaceconfig::MCPTrustedProxyConfig> {
  static constexpr auto list = fields(field("principal_header", &workspaceconfig::MCPTrustedProxyConfig::PrincipalHeader),
                                      field("scopes_header", &workspaceconfig::MCPTrustedProxyConfig::ScopesHeader));
};

template <>
struct Fields<workspaceconfig::MCPAuthorizationConfig> {
  static constexpr auto list = fields(
      field("issuer", &workspaceconfig::MCPAuthorizationConfig::Issuer), field("resource", &workspaceconfig::MCPAuthorizationConfig::Resource),
      field("jwks_file", &workspaceconfig::MCPAuthorizationConfig::JWKSFile),
      field("trusted_proxy", &workspaceconfig::MCPAuthorizationConfig::TrustedProxy, omitempty));
};

template <>
struct Fields<workspaceconfig::MCPHealthConfig> {
  static constexpr auto list = fields(field("listen", &workspaceconfig::MCPHealthConfig::Listen));
};

template <>
struct Fields<workspaceconfig::MCPConfig> {
  static constexpr auto list =
      fields(field("transport", &workspaceconfig::MCPConfig::Transport), field("listen", &workspaceconfig::MCPConfig::Listen),
             field("tls", &workspaceconfig::MCPConfig::TLS), field("allowed_origins", &workspaceconfig::MCPConfig::AllowedOrigins),
             field("limits", &workspaceconfig::MCPConfig::Limits), field("authorization", &workspaceconfig::MCPConfig::Authorization),
             field("deny_reach", &workspaceconfig::MCPConfig::DenyReach), field("announce_tools", &workspaceconfig::MCPConfig::AnnounceTools, omitempty),
             field("health", &workspaceconfig::MCPConfig::Health));
};

template <>
struct Fields<workspaceconfig::CompiledModuleCacheConfig> {
  static constexpr auto list = fields(field("max_bytes", &workspaceconfig::CompiledModuleCacheConfig::MaxBytes));
};

template <>
struct Fields<workspaceconfig::SigningConfig> {
  static constexpr auto list =
      fields(field("fulcio_url", &workspaceconfig::SigningConfig::FulcioURL, omitempty),
             field("rekor_url", &workspaceconfig::SigningConfig::RekorURL, omitempty),
             field("timestamp_url", &workspaceconfig::SigningConfig::TimestampURL, omitempty),
             field("key_path", &workspaceconfig::SigningConfig::KeyPath, omitempty), field("required", &workspaceconfig::SigningConfig::Required, omitempty),
             field("kinds", &workspaceconfig::SigningConfig::Kinds, omitempty));
};

template <>
struct Fields<workspaceconfig::TrustedIdentity> {
  static constexpr auto list = fields(field("identity", &workspaceconfig::TrustedIdentity::Identity, omitempty),
                                      field("identity_regexp", &workspaceconfig::TrustedIdentity::IdentityRegexp, omitempty),
                                      field("issuer", &workspaceconfig::TrustedIdentity::Issuer));
};

template <>
struct Fields<workspaceconfig::RegistryConfig> {
  static constexpr auto list =
      fields(field("host", &workspaceconfig::RegistryConfig::Host), field("name", &workspaceconfig::RegistryConfig::Name, omitempty),
             field("trusted_identities", &workspaceconfig::RegistryConfig::TrustedIdentities, omitempty),
             field("trusted_deprecation_identities", &workspaceconfig::RegistryConfig::TrustedDeprecationIdentities, omitempty),
             field("public_key", &workspaceconfig::RegistryConfig::PublicKey, omitempty),
             field("trusted_root", &workspaceconfig::RegistryConfig::TrustedRoot, omitempty),
             field("advisory", &workspaceconfig::RegistryConfig::Advisory, omitempty),
             field("skip_signature_verification", &workspaceconfig::RegistryConfig::SkipSignatureVerification, omitempty),
             field("signing", &workspaceconfig::RegistryConfig::Signing, omitempty));
};

template <>
struct Fields<workspaceconfig::Config> {
  static constexpr auto list = fields(
      field("workspace", &workspaceconfig::Config::Workspace), field("default_registry", &workspaceconfig::Config::DefaultRegistry),
      field("offline", &workspaceconfig::Config::Offline), field("auto_pull", &workspaceconfig::Config::AutoPull),
      field("artifact_cache_dir", &workspaceconfig::Config::ArtifactCacheDir), field("pin_sources_at_pull", &workspaceconfig::Config::PinSourcesAtPull),
      field("pin_sources_at_push", &workspaceconfig::Config::PinSourcesAtPush), field("build", &workspaceconfig::Config::Build),
      field("plugins", &workspaceconfig::Config::Plugins), field("lint", &workspaceconfig::Config::Lint), field("parse_cache", &workspaceconfig::Config::ParseCache),
      field("concurrency", &workspaceconfig::Config::Concurrency), field("serve", &workspaceconfig::Config::Serve), field("mcp", &workspaceconfig::Config::MCP),
      field("compiled_module_cache", &workspaceconfig::Config::CompiledModuleCache),
      field("signing", &workspaceconfig::Config::Signing, omitempty), field("registries", &workspaceconfig::Config::Registries),
      field("skip_signature_verification", &workspaceconfig::Config::SkipSignatureVerification));
};

}  // namespace vorlane::record
