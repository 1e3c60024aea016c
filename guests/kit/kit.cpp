#include "guests/kit/kit.h"

#include <cstring>
#include <string>

namespace vorlane::kit {

namespace {

// Moves bytes a word at a time; each load and store is a host call.
template <class Load8, class Load64>
Bytes readWords(uint64_t n, Load8 load8, Load64 load64) {
  Bytes out(n);
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = load64(i);
    std::memcpy(out.data() + i, &w, 8);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(load8(i));
  return out;
}

}  // namespace

uint64_t WriteBlock(std::span<const uint8_t> bytes) {
  const uint64_t offset = vorlane_env_alloc(bytes.size());
  if (offset == 0) return 0;
  uint64_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    vorlane_env_store_u64(offset + i, w);
  }
  for (; i < bytes.size(); ++i) vorlane_env_store_u8(offset + i, bytes[i]);
  return offset;
}

uint64_t WriteBlock(std::string_view text) {
  return WriteBlock(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Bytes ReadBlock(uint64_t offset) {
  if (offset == 0) return {};
  return readWords(
      vorlane_env_length(offset), [offset](uint64_t i) { return vorlane_env_load_u8(offset + i); },
      [offset](uint64_t i) { return vorlane_env_load_u64(offset + i); });
}

std::string ReadBlockString(uint64_t offset) {
  Bytes b = ReadBlock(offset);
  return std::string(b.begin(), b.end());
}

void FreeBlock(uint64_t offset) { vorlane_env_free(offset); }

Bytes Input() {
  return readWords(vorlane_env_input_length(), [](uint64_t i) { return vorlane_env_input_load_u8(i); },
                   [](uint64_t i) { return vorlane_env_input_load_u64(i); });
}

std::string InputString() {
  Bytes b = Input();
  return std::string(b.begin(), b.end());
}

bool Output(std::span<const uint8_t> bytes) {
  const uint64_t offset = WriteBlock(bytes);
  // A full block space leaves the output unset and the call failed, rather than cut short.
  if (offset == 0 && !bytes.empty()) {
    SetError("output of " + std::to_string(bytes.size()) + " bytes does not fit in the block space");
    return false;
  }
  vorlane_env_output_set(offset, bytes.size());
  return true;
}

bool Output(std::string_view text) {
  return Output(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void SetError(std::string_view message) {
  const uint64_t offset = WriteBlock(message);
  // With no room even for the message, stopping is the only way left to fail the call.
  if (offset == 0) __builtin_trap();
  vorlane_env_error_set(offset);
}

int32_t Fail(std::string_view message) {
  SetError(message);
  return kFailed;
}

std::optional<std::string> Config(std::string_view key) {
  const uint64_t k = WriteBlock(key);
  const uint64_t v = vorlane_env_config_get(k);
  FreeBlock(k);
  if (v == 0) return std::nullopt;
  std::string out = ReadBlockString(v);
  FreeBlock(v);
  return out;
}

std::optional<Bytes> Var(std::string_view key) {
  const uint64_t k = WriteBlock(key);
  const uint64_t v = vorlane_env_var_get(k);
  FreeBlock(k);
  if (v == 0) return std::nullopt;
  Bytes out = ReadBlock(v);
  FreeBlock(v);
  return out;
}

void SetVar(std::string_view key, std::span<const uint8_t> value) {
  const uint64_t k = WriteBlock(key);
  const uint64_t v = WriteBlock(value);
  vorlane_env_var_set(k, v);
  FreeBlock(k);
  FreeBlock(v);
}

void RemoveVar(std::string_view key) {
  const uint64_t k = WriteBlock(key);
  vorlane_env_var_set(k, 0);
  FreeBlock(k);
}

bool LogEnabled(LogLevel level) { return static_cast<int32_t>(level) >= vorlane_env_get_log_level(); }

void Log(LogLevel level, std::string_view message) {
  if (!LogEnabled(level)) return;
  const uint64_t m = WriteBlock(message);
  switch (level) {
    case LogLevel::kTrace: vorlane_env_log_trace(m); break;
    case LogLevel::kDebug: vorlane_env_log_debug(m); break;
    case LogLevel::kInfo: vorlane_env_log_info(m); break;
    case LogLevel::kWarn: vorlane_env_log_warn(m); break;
    case LogLevel::kError: vorlane_env_log_error(m); break;
  }
  FreeBlock(m);
}

}  // namespace vorlane::kit
