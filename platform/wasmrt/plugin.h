#pragma once

// Plug-ins: modules whose function imports come only from WASI preview 1
// ("wasi_snapshot_preview1"), the calling layer ("extism:host/env", served natively here) and the
// host's own functions ("extism:host/user"). A CompiledPlugin is a compiled module with its host
// functions bound and its imports checked; it is immutable and shared. A PluginInstance is one
// running copy with its own Store, block space, variables and WASI state; it serves one call at a
// time. Calls are stopped when their context ends.
//
// The calling convention: an export takes nothing and returns an i32 status (an export returning
// nothing has status 0). The guest reads its input through input_length / input_load_*, passes
// bytes to the host in blocks it allocates in the block space (a memory of its own beside the
// guest's linear memory, capped like it, emptied at the start of every call), and names a block by
// its offset; 0 names no block.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/context.h"
#include "platform/wasmrt/blocks.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

inline constexpr std::string_view kWasiModule = "wasi_snapshot_preview1";
inline constexpr std::string_view kEnvModule = "extism:host/env";
inline constexpr std::string_view kUserModule = "extism:host/user";

// Tables a plug-in module may define: compilers emit one (the indirect-call table); a few more
// leave room for hand-written modules. Modules with more, or with more than one memory, are
// refused.
inline constexpr uint32_t kMaxPluginTables = 4;

// The guest's log levels, as get_log_level reports them; a guest logs at a level when it is at
// least the instance's level.
enum class LogLevel : int32_t { kTrace = 0, kDebug = 1, kInfo = 2, kWarn = 3, kError = 4, kOff = 0x7FFFFFFF };

class PluginInstance;

// What a host function sees of the instance calling it.
class CurrentPlugin {
 public:
  explicit CurrentPlugin(PluginInstance& instance) : instance_(instance) {}

  // The context of the export call under way.
  const os::Context& Context() const;
  PluginInstance& Instance() { return instance_; }

  // The whole block that begins at offset; an error when no block begins there.
  Result<Bytes> ReadBytes(uint64_t offset) const;
  Result<std::string> ReadString(uint64_t offset) const;
  // Allocates a block holding data and returns its offset; an error when the space is full.
  Result<uint64_t> WriteBytes(std::span<const uint8_t> data);
  Result<uint64_t> WriteString(std::string_view text);
  // A raw view of count bytes at offset of the block space; nothing when the range passes its end.
  std::optional<std::span<const uint8_t>> Read(uint32_t offset, uint32_t count) const;

 private:
  PluginInstance& instance_;
};

// A host function the guest imports from module "extism:host/user" (or another module the host
// names). The stack holds the arguments on entry, one slot per parameter, and takes the results in
// its first slots; it has room for whichever is more. A returned error stops the guest: the call
// fails with a trap wrapping it.
struct HostFunc {
  std::string name;
  std::vector<ValType> params;
  std::vector<ValType> results;
  std::function<Error(CurrentPlugin& plugin, std::span<uint64_t> stack)> callback;
  std::string module = std::string(kUserModule);
};

// The load manifest: the module, its caps and its configuration. The calling layer grants no
// network and no file system, so a manifest that asks for either is refused.
struct Manifest {
  std::string name;  // names the plug-in in messages
  Bytes module;      // the module's bytes; empty when the compiled form is given instead
  // The instance's budget in 64 KiB pages: its linear memory, its tables (8 bytes an element) and
  // its block space together. 0 takes this default; more than 65536 (4 GiB) is held to 65536.
  uint32_t maxMemoryPages = 1024;
  std::map<std::string, std::string> config;  // what config_get answers
  std::vector<std::string> allowedHosts;
  std::map<std::string, std::string> allowedPaths;
};

// Where WASI output goes; an empty sink discards.
using OutputSink = std::function<void(std::span<const uint8_t> bytes)>;
using LogSink = std::function<void(LogLevel level, std::string_view message)>;

// The configuration of one instance. WASI gives the guest these arguments, no environment, a
// realtime clock that reads 0, the host's monotonic clock, the kernel's random source, stdin at
// end of file, stdout and stderr to the sinks, and no files.
struct ModuleConfig {
  std::vector<std::string> args;
  OutputSink stdoutSink;
  OutputSink stderrSink;
  LogSink logSink;                   // where the guest's log_* calls go
  LogLevel logLevel = LogLevel::kOff;
  uint64_t maxVarBytes = 1 << 20;   // cap on the sum of variable keys and values
  uint32_t maxCallDepth = 20000;
};

// The compiled form of a plug-in: the module, its checked imports and its host functions.
class CompiledPlugin {
 public:
  // Compiles manifest.module and checks its imports: each function import must be a WASI
  // preview-1 function or a calling-layer function of exactly its type, or one of hostFuncs by
  // module, name and exact type; any other import fails.
  static Result<std::shared_ptr<const CompiledPlugin>> Compile(const Manifest& manifest, std::vector<HostFunc> hostFuncs);
  // The same over a module compiled before (from the saved form); manifest.module is not read.
  static Result<std::shared_ptr<const CompiledPlugin>> FromCompiled(std::shared_ptr<const CompiledModule> compiled,
                                                                   const Manifest& manifest,
                                                                   std::vector<HostFunc> hostFuncs);

  const std::string& Name() const { return name_; }
  const std::shared_ptr<const CompiledModule>& Module() const { return module_; }
  uint32_t MaxMemoryPages() const { return maxPages_; }
  const std::map<std::string, std::string>& Config() const { return config_; }

  // How each import is served, in import order; what instances bind.
  struct Binding {
    enum class Kind : uint8_t { kWasi, kEnv, kUser } kind;
    uint32_t index;  // into the WASI or calling-layer table, or into the host functions
  };
  const std::vector<Binding>& Bindings() const { return bindings_; }
  const std::vector<HostFunc>& HostFuncs() const { return hostFuncs_; }

 private:
  std::string name_;
  std::shared_ptr<const CompiledModule> module_;
  uint32_t maxPages_ = 0;
  std::map<std::string, std::string> config_;
  std::vector<HostFunc> hostFuncs_;
  std::vector<Binding> bindings_;
};

// What the guest's message set with error_set becomes: its text is the message.
class GuestError final : public ErrorNode {
 public:
  explicit GuestError(std::string message) : message_(std::move(message)) {}
  std::string Text() const override { return message_; }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// The guest called proc_exit; ends the call with this status.
class ExitError final : public ErrorNode {
 public:
  explicit ExitError(uint32_t status) : status_(status) {}
  std::string Text() const override;
  uint32_t Status() const { return status_; }

 private:
  uint32_t status_;
};

struct CallResult {
  uint32_t status = 0;
  Bytes output;
};

class PluginInstance {
 public:
  // Instantiates: links the imports, runs the start function, then _initialize once when the
  // module exports it (a reactor). The context stops either; a memory whose initial size is above
  // the cap fails.
  static Result<std::unique_ptr<PluginInstance>> New(const os::Context& ctx, std::shared_ptr<const CompiledPlugin> compiled,
                                                     ModuleConfig config);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // Calls an export with input. The guest's status and output; an error when the guest set one
  // (a GuestError), trapped (a Trap naming its functions) or was stopped by ctx (an error wrapping
  // ctx's). proc_exit ends the call with its status. Blocks and the error are reset first;
  // variables stay.
  Result<CallResult> Call(const os::Context& ctx, std::string_view exportName, std::span<const uint8_t> input);

  bool FunctionExists(std::string_view exportName) const;
  const CompiledPlugin& Compiled() const { return *compiled_; }
  const std::string& Name() const { return compiled_->Name(); }

  // The state the calling layer and WASI serve; for their handlers and host functions.
  struct State;
  State& state() { return *state_; }

 private:
  PluginInstance() = default;
  std::shared_ptr<const CompiledPlugin> compiled_;
  std::unique_ptr<State> state_;
};

}  // namespace vorlane::wasmrt
