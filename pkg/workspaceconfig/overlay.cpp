#include "pkg/workspaceconfig/overlay.h"

#include "pkg/workspaceconfig/load.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/os/env.h"

namespace vorlane::workspaceconfig {

namespace {

Error setText(std::string Config::*field, Config& c, std::string_view value) {
  c.*field = std::string(value);
  return nullptr;
}

Error setBool(bool& field, std::string_view value) {
  bool v = false;
  if (Error err = applyBool(value, v)) return err;
  field = v;
  return nullptr;
}


std::vector<envBinding> buildEnvBindings() {
  return {
      {"VORLANE_DEFAULT_REGISTRY", "default_registry", BindingKind::kText,
       [](Config& c, std::string_view v) { return setText(&Config::DefaultRegistry, c, v); }},
      {"VORLANE_OFFLINE", "offline", BindingKind::kBoolean,
       [](Config& c, std::string_view v) { return setBool(c.Offline, v); }},
      {"VORLANE_AUTO_PULL", "auto_pull", BindingKind::kBoolean,
       [](Config& c, std::string_view v) { return setBool(c.AutoPull, v); }},
      {"VORLANE_ARTIFACT_CACHE_DIR", "artifact_cache_dir", BindingKind::kText,
       [](Config& c, std::string_view v) {
         if (Error err = validateArtifactCacheDir(v)) return err;
         return setText(&Config::ArtifactCacheDir, c, v);
       }},
      {"VORLANE_CATALOG_DIRS", "workspace.catalog_dirs", BindingKind::kList,
       [](Config& c, std::string_view v) {
         c.Workspace.CatalogDirs = splitPathList(v);
         return Error();
       }},
      {"VORLANE_SIGNING_FULCIO_URL", "signing.fulcio_url", BindingKind::kText,
       [](Config& c, std::string_view v) {
         c.Signing.FulcioURL = std::string(v);
         return Error();
       }},
      {"VORLANE_SIGNING_REKOR_URL", "signing.rekor_url", BindingKind::kText,
       [](Config& c, std::string_view v) {
         c.Signing.RekorURL = std::string(v);
         return Error();
       }},
      {"VORLANE_SIGNING_TIMESTAMP_URL", "signing.timestamp_url", BindingKind::kText,
       [](Config& c, std::string_view v) {
         c.Signing.TimestampURL = std::string(v);
         return Error();
       }},
      {"VORLANE_SKIP_SIGNATURE_VERIFICATION", "skip_signature_verification", BindingKind::kBoolean,
       [](Config& c, std::string_view v) { return setBool(c.SkipSignatureVerification, v); }},
      {"VORLANE_SIGNING_KEY_PATH", "signing.key_path", BindingKind::kText,
       [](Config& c, std::string_view v) {
         c.Signing.KeyPath = std::string(v);
         return Error();
       }},
      {"VORLANE_SIGNING_REQUIRED", "signing.required", BindingKind::kBoolean,
       [](Config& c, std::string_view v) { return setBool(c.Signing.Required, v); }},
      {"VORLANE_SIGNING_KINDS", "signing.kinds", BindingKind::kList,
       [](Config& c, std::string_view v) {
         std::vector<std::string> kinds = splitPathList(v);
         if (Error err = validateSigningKinds(kinds)) return err;
         c.Signing.Kinds = std::move(kinds);
         return Error();
       }},
  };
}

}  // namespace

const std::vector<envBinding>& envBindings() {
  static const std::vector<envBinding> table = buildEnvBindings();
  return table;
}

const std::vector<flagBinding>& flagBindings() {
  static const std::vector<flagBinding> table = {
      {"--offline", "offline", [](const FlagOverlay& o) { return o.Offline.has_value(); },
       [](Config& c, const FlagOverlay& o) { c.Offline = *o.Offline; },
       [](const FlagOverlay& o) { return std::string(*o.Offline ? "true" : "false"); }},
  };
  return table;
}

Error applyBool(std::string_view value, bool& into) {
  const std::string lower = strings::ToLower(value);
  if (lower == "1" || lower == "true") {
    into = true;
  } else if (lower == "0" || lower == "false") {
    into = false;
  } else {
    return Errorf("invalid boolean %q (use true, false, 1, or 0)", value);
  }
  return nullptr;
}

std::vector<std::string> splitPathList(std::string_view value) {
  std::vector<std::string> out;
  for (const std::string& piece : strings::Split(value, ";")) {
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

EnvLookup processEnvironment() {
  return [](std::string_view name) { return os::LookupEnv(std::string(name)); };
}

Result<std::vector<std::string>> applyEnvOverlay(Config& c, const EnvLookup& lookup) {
  const EnvLookup ask = lookup ? lookup : processEnvironment();
  std::vector<std::string> applied;
  for (const envBinding& b : envBindings()) {
    const std::optional<std::string> value = ask(b.Variable);
    if (!value || value->empty()) continue;
    if (Error err = b.Apply(c, *value)) {
      return std::unexpected(Errorf("%s: %w", "the " + std::string(b.Variable) + " environment variable", err));
    }
    applied.emplace_back(b.Variable);
  }
  return applied;
}

std::vector<std::string> applyFlagOverlay(Config& c, const FlagOverlay& overlay) {
  std::vector<std::string> applied;
  for (const flagBinding& b : flagBindings()) {
    if (!b.Given(overlay)) continue;
    b.Apply(c, overlay);
    applied.emplace_back(b.Flag);
  }
  return applied;
}

EnvLookup FlagOverlay::Lookup(EnvLookup base) const {
  if (ConfigPath.empty()) return base ? base : processEnvironment();
  const EnvLookup next = base ? std::move(base) : processEnvironment();
  return [next, path = ConfigPath](std::string_view name) -> std::optional<std::string> {
    if (name == kConfigVariable) return path;
    return next(name);
  };
}

std::vector<std::string> FlagOverlay::Args() const {
  std::vector<std::string> out;
  if (!ConfigPath.empty()) out.push_back("--config=" + ConfigPath);
  for (const flagBinding& b : flagBindings()) {
    if (b.Given(*this)) out.push_back(std::string(b.Flag) + "=" + b.Render(*this));
  }
  return out;
}

ResolvedWorkspace ResolvedWorkspace::WithFlags(const FlagOverlay& overlay) const {
  workspaceconfig::Config c = config_;
  if (applyFlagOverlay(c, overlay).empty()) return *this;
  ResolvedWorkspace w = *this;
  w.config_ = std::move(c);
  w.flags_ = overlay;
  return w;
}

}  // namespace vorlane::workspaceconfig
