#pragma once

// The check a path that fetches a published plug-in runs before trusting it: the registry
// signature of the artifact against the workspace trust policy, then the host functions the
// plug-in entity is stamped with held to those the fetched module really imports.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/lockfile/lockfile.h"
#include "pkg/pullverify/pullverify.h"
#include "pkg/types/plugin.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/http/client.h"
#include "platform/os/context.h"
#include "platform/os/io.h"

namespace vorlane::pluginfetchverify {

struct Fetched {
  pullverify::Entity Entity;
  std::optional<types::Plugin> Plugin;  // none: no stamp to hold
  std::string PluginName;               // how messages name the plug-in
  std::string WasmSource;               // how messages name the module
  Bytes Wasm;                           // empty: no module to check
  workspaceconfig::Config Config;

  // The entity's host names a registry host and its manifest digest is set.
  bool AsksRegistryForSignature() const;
};

Result<std::optional<pullverify::Result>> Verify(const os::Context& ctx, const pullverify::TargetFor& target,
                                                 os::Writer& out, const Fetched& fetched);
Error VerifyWithoutSignature(os::Writer& out, const Fetched& fetched);
Error VerifyHostFunctionStamp(const types::Plugin* plugin, std::string_view pluginName, std::string_view wasmSource,
                              std::span<const uint8_t> module, os::Writer& out);

// The target function of every remote caller; client is none while the workspace is offline.
pullverify::TargetFor RemoteTargetFor(std::shared_ptr<http::Client> client);

lockfile::VerifiedSignature SignatureFact(const pullverify::Result& result);

bool IsRegistryHost(std::string_view text);

// Sorted, adjacent duplicates dropped, then compared element by element.
bool canonicalStringSetsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace vorlane::pluginfetchverify
