#pragma once

// The command-extension runner: a subcommand registered by a cli plug-in runs as the plug-in's
// cli_run export. The reference is resolved to its module, loaded under the cli profile with the
// terminal's streams, held to its describe record, and called with the subcommand and its
// arguments; the plug-in's status is the subcommand's exit status.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/loader.h"
#include "pkg/errors/condition.h"
#include "pkg/pluginpath/pluginpath.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/io.h"

namespace vorlane::cliplugin {

// Registers the runner's condition; part of the start-up list.
void Init();

// no-plugin-resolution-configured, E0001.
const errors::Identity& ErrNoResolver();

// What one run ends with. Status counts only when Err is empty; Digest is the resolved module's
// whenever resolution succeeded and a digest function is set.
struct RunResult {
  int Status = 0;
  std::string Digest;
  Error Err;
};

struct Runner {
  pluginpath::Lookup Resolve;  // without it nothing can run
  std::function<std::string(std::span<const uint8_t>)> Digest;  // optional
  std::optional<wasm::Loader> Loader;                            // else a caching loader for the context
  std::shared_ptr<os::Writer> Stdout, Stderr;                    // else the process's own streams

  RunResult Run(const os::Context& ctx, std::string_view reference, std::string_view command,
                const std::vector<std::string>& args) const;
};

}  // namespace vorlane::cliplugin
