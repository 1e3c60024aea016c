#pragma once

// The functions the engine itself serves to plug-ins: WASI preview 1 (wasi.cpp) and the calling
// layer's "extism:host/env" (env.cpp), and the instance state they work on.

#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "platform/wasmrt/engine.h"
#include "platform/wasmrt/plugin.h"

namespace vorlane::wasmrt {

struct PluginInstance::State {
  explicit State(uint32_t maxPages, StoreLimits limits) : store(limits), blocks(maxPages, &store.Budget()) {}

  Store store;
  Instance* instance = nullptr;
  PluginInstance* self = nullptr;
  ModuleConfig config;
  const std::map<std::string, std::string>* manifestConfig = nullptr;
  BlockSpace blocks;
  os::Context ctx;  // the call under way, else the background

  // Per call.
  Bytes input;
  uint64_t outputOffset = 0, outputLength = 0;
  uint64_t errorOffset = 0;
  // Per instance.
  std::map<std::string, Bytes, std::less<>> vars;
  uint64_t varBytes = 0;

  // The guest's linear memory, or an empty span.
  std::span<uint8_t> Memory() {
    if (instance == nullptr) return {};
    const MemoryInst* memory = detail::Engine::Of(instance)->memory_;
    if (memory == nullptr) return {};
    return {memory->data.data(), memory->data.size()};
  }
};

// A natively served function: its name, its type as letters ('i' i32, 'I' i64) and its handler.
// args and results share their slots: a handler reads every argument before it writes a result.
using NativeHandler = Error (*)(PluginInstance::State& st, std::span<const uint64_t> args, std::span<uint64_t> results);
struct NativeFunc {
  std::string_view name;
  std::string_view params;
  std::string_view results;
  NativeHandler handler;
};

std::span<const NativeFunc> WasiFunctions();
std::span<const NativeFunc> EnvFunctions();

FuncType NativeType(const NativeFunc& f);

}  // namespace vorlane::wasmrt
