// The calling layer's functions, module "extism:host/env", served natively: blocks, input,
// output and error, configuration, variables, logging, and HTTP, which plug-ins never get.
// Every access is checked against the block space or the input; a guest that reaches outside
// them is stopped.

#include <cstring>

#include "platform/base/fmt.h"
#include "platform/wasmrt/native.h"

namespace vorlane::wasmrt {

namespace {

using State = PluginInstance::State;
using Args = std::span<const uint64_t>;
using Results = std::span<uint64_t>;

Error outside(std::string_view fn, uint64_t offset, uint64_t n) {
  return Errorf("%s: %d bytes at offset %d are outside the block space", fn, n, offset);
}

std::string_view blockText(const State& st, uint64_t offset) {
  std::span<const uint8_t> b = st.blocks.Block(offset);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Reads the key block of config_get, var_get and var_set.
Result<std::string_view> keyAt(const State& st, std::string_view fn, uint64_t offset) {
  if (!st.blocks.IsBlock(offset)) return std::unexpected(Errorf("%s: no key block at offset %d", fn, offset));
  return blockText(st, offset);
}

// A new block holding bytes; 0 when they do not fit.
uint64_t newBlock(State& st, std::span<const uint8_t> bytes) {
  const uint64_t offset = st.blocks.Alloc(bytes.size());
  if (offset != 0 && !bytes.empty()) std::memcpy(st.blocks.At(offset), bytes.data(), bytes.size());
  return offset;
}

Error alloc(State& st, Args a, Results r) {
  r[0] = st.blocks.Alloc(a[0]);
  return nullptr;
}
Error freeBlock(State& st, Args a, Results) {
  st.blocks.Free(a[0]);
  return nullptr;
}
Error length(State& st, Args a, Results r) {
  r[0] = st.blocks.Length(a[0]);
  return nullptr;
}

template <class T>
Error load(std::string_view fn, State& st, Args a, Results r) {
  const uint64_t offset = a[0];
  if (!st.blocks.InRange(offset, sizeof(T))) return outside(fn, offset, sizeof(T));
  T v;
  std::memcpy(&v, st.blocks.At(offset), sizeof(T));
  r[0] = v;
  return nullptr;
}
template <class T>
Error store(std::string_view fn, State& st, Args a) {
  const uint64_t offset = a[0];
  const T v = static_cast<T>(a[1]);
  if (!st.blocks.InRange(offset, sizeof(T))) return outside(fn, offset, sizeof(T));
  std::memcpy(st.blocks.At(offset), &v, sizeof(T));
  return nullptr;
}
Error loadU8(State& st, Args a, Results r) { return load<uint8_t>("load_u8", st, a, r); }
Error loadU64(State& st, Args a, Results r) { return load<uint64_t>("load_u64", st, a, r); }
Error storeU8(State& st, Args a, Results) { return store<uint8_t>("store_u8", st, a); }
Error storeU64(State& st, Args a, Results) { return store<uint64_t>("store_u64", st, a); }

Error inputLength(State& st, Args, Results r) {
  r[0] = st.input.size();
  return nullptr;
}
template <class T>
Error inputLoad(std::string_view fn, State& st, Args a, Results r) {
  const uint64_t offset = a[0];
  if (offset > st.input.size() || st.input.size() - offset < sizeof(T)) {
    return Errorf("%s: %d bytes at offset %d are outside the input of %d bytes", fn, sizeof(T), offset, st.input.size());
  }
  T v;
  std::memcpy(&v, st.input.data() + offset, sizeof(T));
  r[0] = v;
  return nullptr;
}
Error inputLoadU8(State& st, Args a, Results r) { return inputLoad<uint8_t>("input_load_u8", st, a, r); }
Error inputLoadU64(State& st, Args a, Results r) { return inputLoad<uint64_t>("input_load_u64", st, a, r); }

Error outputSet(State& st, Args a, Results) {
  const uint64_t offset = a[0], n = a[1];
  // Offset 0 is no block: a guest whose alloc failed must not hand over the space's header.
  if ((offset == 0 && n != 0) || !st.blocks.InRange(offset, n)) return outside("output_set", offset, n);
  st.outputOffset = offset;
  st.outputLength = n;
  return nullptr;
}

Error errorSet(State& st, Args a, Results) {
  const uint64_t offset = a[0];
  if (offset != 0 && !st.blocks.IsBlock(offset)) return Errorf("error_set: no block at offset %d", offset);
  st.errorOffset = offset;
  return nullptr;
}

Error configGet(State& st, Args a, Results r) {
  auto key = keyAt(st, "config_get", a[0]);
  if (!key) return key.error();
  auto it = st.manifestConfig->find(std::string(*key));
  if (it == st.manifestConfig->end()) {
    r[0] = 0;
    return nullptr;
  }
  r[0] = newBlock(st, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size()));
  return nullptr;
}

Error varGet(State& st, Args a, Results r) {
  auto key = keyAt(st, "var_get", a[0]);
  if (!key) return key.error();
  auto it = st.vars.find(*key);
  r[0] = it == st.vars.end() ? 0 : newBlock(st, it->second);
  return nullptr;
}

// Sets a variable to the value block, or removes it when the value offset is 0.
Error varSet(State& st, Args a, Results) {
  const uint64_t keyOffset = a[0], valueOffset = a[1];
  auto key = keyAt(st, "var_set", keyOffset);
  if (!key) return key.error();
  if (valueOffset != 0 && !st.blocks.IsBlock(valueOffset)) return Errorf("var_set: no value block at offset %d", valueOffset);
  auto it = st.vars.find(*key);
  if (it != st.vars.end()) {
    st.varBytes -= it->first.size() + it->second.size();
    st.vars.erase(it);
  }
  if (valueOffset == 0) return nullptr;
  std::span<const uint8_t> value = st.blocks.Block(valueOffset);
  const uint64_t size = key->size() + value.size();
  if (size > st.config.maxVarBytes - st.varBytes) {
    return Errorf("var_set: variables would take more than %d bytes", st.config.maxVarBytes);
  }
  st.vars.emplace(std::string(*key), Bytes(value.begin(), value.end()));
  st.varBytes += size;
  return nullptr;
}

template <LogLevel L>
Error logAt(State& st, Args a, Results) {
  const uint64_t offset = a[0];
  if (!st.blocks.IsBlock(offset)) return Errorf("log: no message block at offset %d", offset);
  if (st.config.logSink && L >= st.config.logLevel && st.config.logLevel != LogLevel::kOff) {
    st.config.logSink(L, blockText(st, offset));
  }
  return nullptr;
}

Error getLogLevel(State& st, Args, Results r) {
  r[0] = static_cast<uint32_t>(st.config.logLevel);
  return nullptr;
}

Error httpRequest(State&, Args, Results) { return New("http_request: plug-ins have no network access"); }
Error zero(State&, Args, Results r) {
  r[0] = 0;
  return nullptr;
}

constexpr NativeFunc kEnv[] = {
    {"alloc", "I", "I", alloc},
    {"free", "I", "", freeBlock},
    {"length", "I", "I", length},
    {"length_unsafe", "I", "I", length},
    {"load_u8", "I", "i", loadU8},
    {"load_u64", "I", "I", loadU64},
    {"store_u8", "Ii", "", storeU8},
    {"store_u64", "II", "", storeU64},
    {"input_length", "", "I", inputLength},
    {"input_load_u8", "I", "i", inputLoadU8},
    {"input_load_u64", "I", "I", inputLoadU64},
    {"output_set", "II", "", outputSet},
    {"error_set", "I", "", errorSet},
    {"config_get", "I", "I", configGet},
    {"var_get", "I", "I", varGet},
    {"var_set", "II", "", varSet},
    {"log_trace", "I", "", logAt<LogLevel::kTrace>},
    {"log_debug", "I", "", logAt<LogLevel::kDebug>},
    {"log_info", "I", "", logAt<LogLevel::kInfo>},
    {"log_warn", "I", "", logAt<LogLevel::kWarn>},
    {"log_error", "I", "", logAt<LogLevel::kError>},
    {"get_log_level", "", "i", getLogLevel},
    {"http_request", "II", "I", httpRequest},
    {"http_status_code", "", "i", zero},
    {"http_headers", "", "I", zero},
};

}  // namespace

std::span<const NativeFunc> EnvFunctions() { return kEnv; }

}  // namespace vorlane::wasmrt
