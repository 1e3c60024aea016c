#include "pkg/workspaceconfig/origins.h"

#include <map>

#include "pkg/pathscope/hostpath.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/workspaceconfig/cioverlay.h"
#include "pkg/workspaceconfig/generic.h"
#include "pkg/workspaceconfig/load.h"
#include "pkg/workspaceconfig/overlay.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/errors.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/yaml/parse.h"

namespace vorlane::workspaceconfig {

namespace {

constexpr std::string_view kEnvPrefix = "env:";

std::string textList(const std::vector<std::string>& items) {
  return "[" + strings::Join(items, ", ") + "]";
}

std::string boolText(bool b) { return b ? "true" : "false"; }

std::string refList(const std::vector<PluginRef>& refs) {
  std::vector<std::string> items;
  for (const PluginRef& r : refs) {
    if (!r.Capability.empty() && !r.URI.empty()) {
      items.push_back(r.Capability + "=" + r.URI);
    } else if (!r.Capability.empty()) {
      items.push_back(r.Capability);
    } else {
      items.push_back(r.URI);
    }
  }
  return textList(items);
}

std::string releaseList(const types::OrderedMap<ReleaseCatalogConfig>& releases) {
  std::vector<std::string> items;
  for (const std::string& name : releases.KeyList()) {
    const ReleaseCatalogConfig* r = releases.Find(name);
    if (r == nullptr) continue;
    std::string item = name + "=" + (r->CatalogDirs ? textList(*r->CatalogDirs) : "inherited");
    if (!r->CatalogDirsAppend.empty()) item += "+" + textList(r->CatalogDirsAppend);
    items.push_back(std::move(item));
  }
  return textList(items);
}

#define VORLANE_ORIGIN_TEXT(key, expr) {key, true, [](const Config& c) { return std::string(expr); }}
#define VORLANE_ORIGIN_BOOL(key, expr) {key, true, [](const Config& c) { return boolText(expr); }}
#define VORLANE_ORIGIN_INT(key, expr) {key, true, [](const Config& c) { return std::to_string(expr); }}
#define VORLANE_ORIGIN_LIST(key, expr) {key, false, [](const Config& c) { return expr; }}

std::vector<originField> buildOriginFields() {
  return {
      VORLANE_ORIGIN_TEXT("default_registry", c.DefaultRegistry),
      VORLANE_ORIGIN_BOOL("offline", c.Offline),
      VORLANE_ORIGIN_BOOL("auto_pull", c.AutoPull),
      VORLANE_ORIGIN_BOOL("pin_sources_at_pull", c.PinSourcesAtPull),
      VORLANE_ORIGIN_BOOL("pin_sources_at_push", c.PinSourcesAtPush),
      VORLANE_ORIGIN_TEXT("artifact_cache_dir", c.ArtifactCacheDir),
      VORLANE_ORIGIN_BOOL("skip_signature_verification", c.SkipSignatureVerification),
      VORLANE_ORIGIN_TEXT("build.authoring_release", c.Build.AuthoringRelease),
      VORLANE_ORIGIN_TEXT("build.halt_on_deprecated_severity", c.Build.HaltOnDeprecatedSeverity),
      VORLANE_ORIGIN_INT("build.yaml_indent", c.Build.YAMLIndent),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_dynamic_refs", c.Lint.PublishingDiscipline.AllowDynamicRefs),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_id_overrides", c.Lint.PublishingDiscipline.AllowIDOverrides),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_direct_x_vorlane_extensions",
                          c.Lint.PublishingDiscipline.AllowDirectXVorlaneExtensions),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_vorlane_ai_prefix", c.Lint.PublishingDiscipline.AllowVorlaneAIPrefix),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_nonstandard_names", c.Lint.PublishingDiscipline.AllowNonstandardNames),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_category_mismatches",
                          c.Lint.PublishingDiscipline.AllowCategoryMismatches),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_undeclared_recipe_provides",
                          c.Lint.PublishingDiscipline.AllowUndeclaredRecipeProvides),
      VORLANE_ORIGIN_BOOL("lint.publishing_discipline.allow_connection_credential_mismatches",
                          c.Lint.PublishingDiscipline.AllowConnectionCredentialMismatches),
      VORLANE_ORIGIN_INT("parse_cache.max_entries", c.ParseCache.MaxEntries),
      VORLANE_ORIGIN_INT("parse_cache.max_bytes", c.ParseCache.MaxBytes),
      VORLANE_ORIGIN_INT("compiled_module_cache.max_bytes", c.CompiledModuleCache.MaxBytes),
      VORLANE_ORIGIN_INT("concurrency.pool_size", c.Concurrency.PoolSize),
      VORLANE_ORIGIN_BOOL("serve.build_on_inspect", c.Serve.BuildOnInspect),
      VORLANE_ORIGIN_BOOL("serve.lint_on_validate", c.Serve.LintOnValidate),
      VORLANE_ORIGIN_TEXT("mcp.transport", c.MCP.Transport),
      VORLANE_ORIGIN_TEXT("mcp.listen", c.MCP.Listen),
      VORLANE_ORIGIN_TEXT("mcp.tls.cert_file", c.MCP.TLS.CertFile),
      VORLANE_ORIGIN_TEXT("mcp.tls.key_file", c.MCP.TLS.KeyFile),
      VORLANE_ORIGIN_INT("mcp.limits.max_body_bytes", c.MCP.Limits.MaxBodyBytes),
      VORLANE_ORIGIN_INT("mcp.limits.max_concurrent_requests", c.MCP.Limits.MaxConcurrentRequests),
      VORLANE_ORIGIN_INT("mcp.limits.requests_per_minute", c.MCP.Limits.RequestsPerMinute),
      VORLANE_ORIGIN_TEXT("mcp.authorization.issuer", c.MCP.Authorization.Issuer),
      VORLANE_ORIGIN_TEXT("mcp.authorization.resource", c.MCP.Authorization.Resource),
      VORLANE_ORIGIN_TEXT("mcp.authorization.jwks_file", c.MCP.Authorization.JWKSFile),
      VORLANE_ORIGIN_TEXT("mcp.authorization.trusted_proxy.principal_header",
                          c.MCP.Authorization.TrustedProxy ? c.MCP.Authorization.TrustedProxy->PrincipalHeader : ""),
      VORLANE_ORIGIN_TEXT("mcp.authorization.trusted_proxy.scopes_header",
                          c.MCP.Authorization.TrustedProxy ? c.MCP.Authorization.TrustedProxy->ScopesHeader : ""),
      VORLANE_ORIGIN_TEXT("mcp.health.listen", c.MCP.Health.Listen),
      VORLANE_ORIGIN_TEXT("signing.fulcio_url", c.Signing.FulcioURL),
      VORLANE_ORIGIN_TEXT("signing.rekor_url", c.Signing.RekorURL),
      VORLANE_ORIGIN_TEXT("signing.timestamp_url", c.Signing.TimestampURL),
      VORLANE_ORIGIN_TEXT("signing.key_path", c.Signing.KeyPath),
      VORLANE_ORIGIN_BOOL("signing.required", c.Signing.Required),
      VORLANE_ORIGIN_LIST("mcp.allowed_origins", textList(c.MCP.AllowedOrigins)),
      VORLANE_ORIGIN_LIST("mcp.deny_reach", textList(c.MCP.DenyReach)),
      VORLANE_ORIGIN_LIST("mcp.announce_tools", textList(c.MCP.AnnounceTools.value_or(std::vector<std::string>{}))),
      VORLANE_ORIGIN_LIST("signing.kinds", textList(c.Signing.Kinds)),
      VORLANE_ORIGIN_LIST("workspace.catalog_dirs", textList(c.Workspace.CatalogDirs.value_or(std::vector<std::string>{}))),
      VORLANE_ORIGIN_LIST("workspace.releases", releaseList(c.Workspace.Releases)),
      VORLANE_ORIGIN_LIST("plugins.governance", refList(c.Plugins.Governance)),
      VORLANE_ORIGIN_LIST("plugins.linter", refList(c.Plugins.Linter)),
      VORLANE_ORIGIN_LIST("plugins.importer", refList(c.Plugins.Importer)),
      VORLANE_ORIGIN_LIST("plugins.providers", refList(c.Plugins.Providers)),
      VORLANE_ORIGIN_LIST("plugins.cli",
                          [&c] {
                            std::vector<std::string> uris;
                            for (const CLIPluginRef& r : c.Plugins.CLI) uris.push_back(r.URI);
                            return textList(uris);
                          }()),
      VORLANE_ORIGIN_LIST("registries",
                          [&c] {
                            std::vector<std::string> hosts;
                            for (const RegistryConfig& r : c.Registries) hosts.push_back(r.Host);
                            return textList(hosts);
                          }()),
  };
}

#undef VORLANE_ORIGIN_TEXT
#undef VORLANE_ORIGIN_BOOL
#undef VORLANE_ORIGIN_INT
#undef VORLANE_ORIGIN_LIST

// One contributing file as read for attribution.
struct originLayer {
  types::Any values;
  yaml::NodePtr doc;
  std::string bytes;  // the index borrows these
  yamlpos::LineIndex index;
  bool present = false;
  std::vector<std::string> ignored;
};

Error readOriginLayer(const std::string& path, originLayer& layer) {
  auto bytes = os::ReadTextFile(path);
  if (!bytes) {
    if (Is(bytes.error(), os::ErrNotExist())) return nullptr;
    return Errorf("read %s to attribute its settings: %w", path, bytes.error());
  }
  layer.bytes = std::move(*bytes);
  if (Error err = validator::envelope::CheckDocumentSize("VorlaneConfig", layer.bytes, path)) {
    return Errorf("parse %s to attribute its settings: %w", path, err);
  }
  auto doc = yaml::Parse(layer.bytes);
  if (!doc) return Errorf("parse %s to attribute its settings: %w", path, doc.error());
  if ((*doc)->kind == yaml::Kind::kZero || (*doc)->content.empty()) return nullptr;
  auto values = detail::decodeGeneric(layer.bytes);
  if (!values) return Errorf("decode %s to attribute its settings: %w", path, values.error());
  if (!values->IsAbsent() && !detail::isMapping(*values)) {
    return Errorf("decode %s to attribute its settings: %w", path, New("the document's top level is not a mapping"));
  }
  layer.values = std::move(*values);
  layer.doc = std::move(*doc);
  layer.index = yamlpos::BuildLineIndexWithEncoding(std::string_view(layer.bytes), std::string(yamlpos::kUTF8));
  layer.present = true;
  if (pathscope::host::Base(path) == kCIOverlayFileName) layer.ignored = ciNonAdditiveKeys(layer.bytes);
  return nullptr;
}

std::vector<std::string> candidates(const originField& f) {
  std::vector<std::string> out{std::string(f.name)};
  if (!f.scalar) out.push_back(std::string(f.name) + "_append");
  return out;
}

bool ignoredIn(const originLayer& layer, const std::string& path) {
  for (const std::string& ig : layer.ignored) {
    if (path == ig || path.starts_with(ig + ".")) return true;
  }
  return false;
}

bool writes(const originLayer& layer, const std::string& path) {
  if (!layer.present) return false;
  const types::Any* at = &layer.values;
  for (const std::string& segment : strings::Split(path, ".")) {
    if (!detail::isMapping(*at)) return false;
    at = detail::member(*at, segment);
    if (at == nullptr) return false;
  }
  return true;
}

std::vector<std::string> carried(const originLayer& layer, const originField& f) {
  std::vector<std::string> out;
  for (const std::string& c : candidates(f)) {
    if (!ignoredIn(layer, c) && writes(layer, c)) out.push_back(c);
  }
  return out;
}

std::optional<yamlpos::FieldSpan> positionIn(const originLayer& layer, const originField& f) {
  for (const std::string& c : carried(layer, f)) {
    const yaml::Node* key = yamlpos::FieldNode(layer.doc.get(), c);
    const std::string last = c.substr(c.rfind('.') == std::string::npos ? 0 : c.rfind('.') + 1);
    if (key == nullptr || key->kind != yaml::Kind::kScalar || key->value != last) continue;
    return yamlpos::FieldRange(layer.doc.get(), layer.index, c);
  }
  return std::nullopt;
}

bool isEnvEntry(std::string_view entry) { return entry.starts_with("$"); }

}  // namespace

const std::vector<originField>& originFields() {
  static const std::vector<originField> table = buildOriginFields();
  return table;
}

std::pair<OriginKind, std::string> ValueOrigin::Layer() const {
  if (Source == kDefaultsLabel) return {OriginDefaults, ""};
  if (Source.starts_with(kEnvPrefix)) return {OriginEnv, Source.substr(kEnvPrefix.size())};
  if (Source.starts_with("--")) return {OriginFlag, Source};
  return {OriginFile, Source};
}

std::vector<std::string> ResolvedWorkspace::ContributingLayers() const {
  std::vector<std::string> out;
  for (const std::string& entry : files_) {
    out.push_back(isEnvEntry(entry) ? std::string(kEnvPrefix) + entry.substr(1) : entry);
  }
  for (const flagBinding& b : flagBindings()) {
    if (b.Given(flags_)) out.emplace_back(b.Flag);
  }
  return out;
}

Result<std::vector<ValueOrigin>> ResolvedWorkspace::ValueOrigins() const {
  const std::vector<originField>& table = originFields();
  std::vector<std::string> sources(table.size(), std::string(kDefaultsLabel));
  std::map<std::string, originLayer> layers;
  for (const std::string& entry : files_) {
    if (isEnvEntry(entry)) {
      const std::string variable = entry.substr(1);
      for (const envBinding& b : envBindings()) {
        if (b.Variable != variable) continue;
        for (size_t i = 0; i < table.size(); ++i) {
          if (table[i].name == b.Key) sources[i] = std::string(kEnvPrefix) + variable;
        }
      }
      continue;
    }
    originLayer& layer = layers[entry];
    if (Error err = readOriginLayer(entry, layer)) return std::unexpected(err);
    for (size_t i = 0; i < table.size(); ++i) {
      if (!carried(layer, table[i]).empty()) sources[i] = entry;
    }
  }
  for (const flagBinding& b : flagBindings()) {
    if (!b.Given(flags_)) continue;
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].name == b.Key) sources[i] = std::string(b.Flag);
    }
  }
  // signing.required: the first layer that turns it on.
  std::string signingSource(kDefaultsLabel);
  const EnvLookup lookup = lookup_ ? lookup_ : processEnvironment();
  for (const std::string& entry : files_) {
    if (entry == "$VORLANE_SIGNING_REQUIRED") {
      bool on = false;
      const std::optional<std::string> v = lookup("VORLANE_SIGNING_REQUIRED");
      if (v && !applyBool(*v, on) && on) {
        signingSource = std::string(kEnvPrefix) + "VORLANE_SIGNING_REQUIRED";
        break;
      }
      continue;
    }
    if (isEnvEntry(entry)) continue;
    if (auto c = load(entry); c && c->Signing.Required) {
      signingSource = entry;
      break;
    }
  }
  std::vector<ValueOrigin> out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].name == "signing.required") sources[i] = signingSource;
    ValueOrigin o{std::string(table[i].name), table[i].display(config_), sources[i], std::nullopt};
    if (o.Layer().first == OriginFile) {
      if (auto it = layers.find(o.Source); it != layers.end()) o.Position = positionIn(it->second, table[i]);
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace vorlane::workspaceconfig
