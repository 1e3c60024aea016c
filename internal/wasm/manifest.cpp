#include "internal/wasm/manifest.h"

#include <algorithm>

#include "internal/wasm/host.h"
#include "platform/base/fmt.h"

namespace vorlane::wasm {

uint32_t effectiveMaxPages(uint32_t pages) { return pages == 0 ? kDefaultMaxMemoryPages : pages; }

Result<wasmrt::Manifest> translateToManifest(const PluginSpec& spec) {
  wasmrt::Manifest m;
  m.name = spec.Name;
  m.maxMemoryPages = effectiveMaxPages(spec.MaxMemoryPages);
  m.config = spec.ConfigKV;
  m.allowedHosts = spec.AllowedHosts;
  if (Error err = enforceAOTPurityFirewall(spec.Name, m)) return std::unexpected(err);
  return m;
}

Error enforceAOTPurityFirewall(std::string_view pluginName, const wasmrt::Manifest& manifest) {
  if (!manifest.allowedHosts.empty()) {
    return Errorf("plugin %q declares AllowedHosts %v: %w", pluginName, manifest.allowedHosts,
                  Error(ErrWasmManifestRejected()));
  }
  if (!manifest.allowedPaths.empty()) {
    std::vector<std::string> keys;
    for (const auto& [key, _] : manifest.allowedPaths) keys.push_back(key);  // a std::map: already byte order
    return Errorf("plugin %q declares AllowedPaths %v: %w", pluginName, keys, Error(ErrWasmManifestRejected()));
  }
  return nullptr;
}

Error hostFunctionRejection(std::string_view subject, std::string_view pluginType, std::string_view hostFunction,
                            const std::vector<std::string>& permitted) {
  if (pluginType.empty()) {
    return Errorf("plugin %q imports host function %q, which is not permitted; permitted host functions: %v: %w",
                  subject, hostFunction, permitted, Error(ErrWasmManifestRejected()));
  }
  return Errorf(
      "plugin %q imports host function %q, which is not permitted for a %s plugin; permitted host functions: %v: %w",
      subject, hostFunction, pluginType, permitted, Error(ErrWasmManifestRejected()));
}

Error validateHostFunctionsSubset(std::string_view subject, std::string_view pluginType,
                                  const std::vector<std::string>& names) {
  const auto& allowed = hostFunctionAllowlist();
  for (const std::string& name : names) {
    if (!allowed.contains(name)) {
      return hostFunctionRejection(subject, pluginType, name, allowlistedHostFunctionNames());
    }
  }
  return nullptr;
}

Error validateHostFunctionsSubsetCLI(std::string_view subject, std::string_view pluginType,
                                     const std::vector<std::string>& names) {
  const auto& allowed = hostFunctionAllowlist();
  const auto& cli = cliHostFunctionAllowlist();
  for (const std::string& name : names) {
    if (!allowed.contains(name) && !cli.contains(name)) {
      return hostFunctionRejection(subject, pluginType, name, cliAllowlistedHostFunctionNames());
    }
  }
  return nullptr;
}

std::vector<std::string> allowlistedHostFunctionNames() {
  const auto& allowed = hostFunctionAllowlist();
  return std::vector<std::string>(allowed.begin(), allowed.end());  // a std::set: already byte order
}

std::vector<std::string> cliAllowlistedHostFunctionNames() {
  std::vector<std::string> names = allowlistedHostFunctionNames();
  const auto& cli = cliHostFunctionAllowlist();
  names.insert(names.end(), cli.begin(), cli.end());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vorlane::wasm
