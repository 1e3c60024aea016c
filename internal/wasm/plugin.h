#pragma once

// The handle of one loaded plug-in instance, and the services its host functions call on.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sourcewalk/sourcewalk.h"
#include "pkg/abi/codec.h"
#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"

namespace vorlane::wasm {

// The guest time cap per call when a request names none.
inline constexpr uint64_t kDefaultTimeoutMs = 5000;

// The external-input service vorlane_fetch_external_input asks; it does its own locking.
class FetchService {
 public:
  virtual ~FetchService() = default;
  virtual Result<Bytes> Fetch(const os::Context& ctx, std::string_view url, std::string_view pluginName) = 0;
};

// Parses a source text into its JSON tree for vorlane_parse_source. Every plug-in call it makes
// runs under the context it is given.
using SourceParser = std::function<Result<abi::RawJSON>(const os::Context& ctx, std::string_view format,
                                                        std::span<const uint8_t> bytes, const abi::RawJSON& options)>;

// The handle of a loaded instance; its state (plugin_internal.h) is the package's own.
struct pluginState;

class Plugin {
 public:
  Plugin();
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& Name() const;
  std::vector<std::string> HostFunctions() const;

  std::vector<std::string> Warnings() const;
  std::vector<std::string> DrainWarnings();

  void SetSourceRoot(std::string root);
  void SetSource(std::string root, sourcewalk::Scope scope);
  void SetSourceParser(SourceParser parser);

  // Ends the instance; later calls fail. Closing twice does nothing.
  Error Close(const os::Context& ctx);

 private:
  friend pluginState& stateOf(Plugin& p);
  friend const pluginState& stateOf(const Plugin& p);
  std::unique_ptr<pluginState> state_;
};

}  // namespace vorlane::wasm
