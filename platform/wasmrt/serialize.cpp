// The saved compiled form. Layout (little-endian):
//   "VWRC" | engine version u32 | SHA-256 of the payload (32 bytes) | payload
//   payload: module size u32 | module bytes | function count u32 |
//            per function: type, params, locals, frame size, code start (u32 each) |
//            code word count u64 | code words
// The checksum guards against a damaged file, not against a forged one: the cache directory is
// the user's own.

#include <cstring>

#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/os/fs.h"
#include "platform/wasmrt/ops.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

namespace {

constexpr char kMagic[4] = {'V', 'W', 'R', 'C'};
constexpr size_t kHeader = 4 + 4 + 32;

template <class T>
void put(Bytes& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> d) : d_(d) {}
  template <class T>
  bool get(T& v) {
    if (d_.size() - pos_ < sizeof(T)) return false;
    std::memcpy(&v, d_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool take(size_t n, std::span<const uint8_t>& out) {
    if (d_.size() - pos_ < n) return false;
    out = d_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  size_t left() const { return d_.size() - pos_; }

 private:
  std::span<const uint8_t> d_;
  size_t pos_ = 0;
};

Error damaged(std::string_view what) { return Errorf("wasm: compiled form: %s: %w", what, ErrStaleCompiled()); }

}  // namespace

const Error& ErrStaleCompiled() {
  static const Error e = New("compile the module again");
  return e;
}

Error SaveCompiled(const std::string& path, const CompiledModule& compiled) {
  const Bytes saved = Serialize(compiled);
  return os::WriteFile(path, std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()), 0644);
}

Result<std::shared_ptr<const CompiledModule>> LoadCompiled(const std::string& path) {
  auto saved = os::ReadFile(path);
  if (!saved) return std::unexpected(saved.error());
  return Deserialize(*saved);
}

Bytes Serialize(const CompiledModule& c) {
  Bytes payload;
  put<uint32_t>(payload, static_cast<uint32_t>(c.module.bytes.size()));
  payload.insert(payload.end(), c.module.bytes.begin(), c.module.bytes.end());
  put<uint32_t>(payload, static_cast<uint32_t>(c.funcs.size()));
  for (const CompiledFunc& f : c.funcs) {
    put(payload, f.type);
    put(payload, f.numParams);
    put(payload, f.numLocals);
    put(payload, f.frameSize);
    put(payload, f.codeStart);
  }
  put<uint64_t>(payload, c.code.size());
  for (uint64_t w : c.code) put(payload, w);
  Bytes out(kMagic, kMagic + 4);
  put<uint32_t>(out, kEngineVersion);
  const sha256::Digest sum = sha256::Sum256(payload);
  out.insert(out.end(), sum.begin(), sum.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Result<std::shared_ptr<const CompiledModule>> Deserialize(std::span<const uint8_t> saved) {
  if (saved.size() < kHeader || std::memcmp(saved.data(), kMagic, 4) != 0) {
    return std::unexpected(damaged("not a compiled module"));
  }
  uint32_t version;
  std::memcpy(&version, saved.data() + 4, 4);
  if (version != kEngineVersion) {
    return std::unexpected(
        Errorf("wasm: compiled form: engine version %d, want %d: %w", version, kEngineVersion, ErrStaleCompiled()));
  }
  const std::span<const uint8_t> payload = saved.subspan(kHeader);
  const sha256::Digest sum = sha256::Sum256(payload);
  if (std::memcmp(sum.data(), saved.data() + 8, 32) != 0) return std::unexpected(damaged("checksum mismatch"));

  Cursor cur(payload);
  uint32_t modSize = 0;
  std::span<const uint8_t> modBytes;
  if (!cur.get(modSize) || !cur.take(modSize, modBytes)) return std::unexpected(damaged("truncated"));
  auto decoded = Decode(modBytes);
  if (!decoded) return std::unexpected(Errorf("wasm: compiled form: %w: %w", decoded.error(), ErrStaleCompiled()));
  auto out = std::make_shared<CompiledModule>();
  out->module = std::move(*decoded);
  uint32_t nfuncs = 0;
  if (!cur.get(nfuncs) || nfuncs != out->module.functions.size() || cur.left() / 20 < nfuncs) {
    return std::unexpected(damaged("function count"));
  }
  out->funcs.resize(nfuncs);
  for (CompiledFunc& f : out->funcs) {
    cur.get(f.type);
    cur.get(f.numParams);
    cur.get(f.numLocals);
    cur.get(f.frameSize);
    cur.get(f.codeStart);
  }
  uint64_t nwords = 0;
  if (!cur.get(nwords) || cur.left() / 8 < nwords || cur.left() != nwords * 8) return std::unexpected(damaged("code size"));
  out->code.resize(nwords);
  for (uint64_t& w : out->code) cur.get(w);
  // The instruction stream must decode to known operations that fit.
  for (size_t i = 0; i < out->code.size();) {
    if (out->code[i] >= kNumOps) return std::unexpected(damaged("unknown operation"));
    if (static_cast<Op>(out->code[i]) == Op::BrTable && i + 1 >= out->code.size()) return std::unexpected(damaged("truncated code"));
    const size_t len = OpLength(&out->code[i]);
    if (len > out->code.size() - i) return std::unexpected(damaged("truncated code"));
    i += len;
  }
  for (const CompiledFunc& f : out->funcs) {
    if (f.codeStart >= out->code.size() || f.type >= out->module.types.size()) return std::unexpected(damaged("function"));
  }
  return std::shared_ptr<const CompiledModule>(std::move(out));
}

}  // namespace vorlane::wasmrt
