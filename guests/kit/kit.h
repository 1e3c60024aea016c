#pragma once

// The guest kit: what a plug-in written in C++ for wasm32-wasi needs to talk to its host through
// the calling layer ("extism:host/env"): its input, its output or error, blocks, configuration,
// variables and logging, and the declaration of the host's own functions ("extism:host/user").
//
// The kit moves bytes; records.h reads and writes the plug-in records of pkg/abi over them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Declares a function the host offers under "extism:host/user"; every argument and result is a
// 64-bit integer (usually a block offset):
//   VORLANE_HOST_FUNCTION(uint64_t, vorlane_parse_source, (uint64_t request));
#define VORLANE_HOST_FUNCTION(result, name, params) \
  extern "C" __attribute__((import_module("extism:host/user"), import_name(#name))) result name params

// Defines an export the host calls: it takes nothing and returns its status, 0 for success.
//   VORLANE_EXPORT(describe) { ...; return 0; }
#define VORLANE_EXPORT(name) extern "C" __attribute__((export_name(#name))) int32_t name()

namespace vorlane::kit {

using Bytes = std::vector<uint8_t>;

}  // namespace vorlane::kit

// The calling layer's functions as the host serves them, each under its import name with the
// prefix vorlane_env_ (so "free" does not meet the C library's).
#define VORLANE_KIT_ENV(result, name, params) \
  extern "C" __attribute__((import_module("extism:host/env"), import_name(#name))) result vorlane_env_##name params
VORLANE_KIT_ENV(uint64_t, alloc, (uint64_t length));
VORLANE_KIT_ENV(void, free, (uint64_t offset));
VORLANE_KIT_ENV(uint64_t, length, (uint64_t offset));
VORLANE_KIT_ENV(uint64_t, length_unsafe, (uint64_t offset));
VORLANE_KIT_ENV(uint32_t, load_u8, (uint64_t offset));
VORLANE_KIT_ENV(uint64_t, load_u64, (uint64_t offset));
VORLANE_KIT_ENV(void, store_u8, (uint64_t offset, uint32_t value));
VORLANE_KIT_ENV(void, store_u64, (uint64_t offset, uint64_t value));
VORLANE_KIT_ENV(uint64_t, input_length, ());
VORLANE_KIT_ENV(uint32_t, input_load_u8, (uint64_t offset));
VORLANE_KIT_ENV(uint64_t, input_load_u64, (uint64_t offset));
VORLANE_KIT_ENV(void, output_set, (uint64_t offset, uint64_t length));
VORLANE_KIT_ENV(void, error_set, (uint64_t offset));
VORLANE_KIT_ENV(uint64_t, config_get, (uint64_t key));
VORLANE_KIT_ENV(uint64_t, var_get, (uint64_t key));
VORLANE_KIT_ENV(void, var_set, (uint64_t key, uint64_t value));
VORLANE_KIT_ENV(void, log_trace, (uint64_t message));
VORLANE_KIT_ENV(void, log_debug, (uint64_t message));
VORLANE_KIT_ENV(void, log_info, (uint64_t message));
VORLANE_KIT_ENV(void, log_warn, (uint64_t message));
VORLANE_KIT_ENV(void, log_error, (uint64_t message));
VORLANE_KIT_ENV(int32_t, get_log_level, ());
#undef VORLANE_KIT_ENV

namespace vorlane::kit {

// ---- Blocks ----

// Copies bytes into a new block and returns its offset; 0 when the block space is full.
uint64_t WriteBlock(std::span<const uint8_t> bytes);
uint64_t WriteBlock(std::string_view text);
// The whole block at offset (empty for 0).
Bytes ReadBlock(uint64_t offset);
std::string ReadBlockString(uint64_t offset);
void FreeBlock(uint64_t offset);

// ---- Input, output, error ----

Bytes Input();
std::string InputString();
// The call's output; the last one set wins. Output that does not fit in the block space fails
// the call with an error instead, and gives false.
bool Output(std::span<const uint8_t> bytes);
bool Output(std::string_view text);
// The call's error text: the host reports the call as failed with it. Return non-zero after it.
void SetError(std::string_view message);

// The status an export returns after setting its error.
inline constexpr int32_t kFailed = 1;
// Sets the call's error and gives kFailed: `return Fail("no such format");`.
int32_t Fail(std::string_view message);

// ---- Configuration and variables ----

// The configuration value under key, if the host set one.
std::optional<std::string> Config(std::string_view key);
// Variables last as long as the instance, across calls.
std::optional<Bytes> Var(std::string_view key);
void SetVar(std::string_view key, std::span<const uint8_t> value);
void RemoveVar(std::string_view key);

// ---- Logging ----

enum class LogLevel : int32_t { kTrace = 0, kDebug = 1, kInfo = 2, kWarn = 3, kError = 4 };
// Whether the host takes messages at level.
bool LogEnabled(LogLevel level);
void Log(LogLevel level, std::string_view message);

}  // namespace vorlane::kit
