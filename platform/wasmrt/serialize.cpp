// The saved compiled form. Layout (little-endian):
//   "VWRC" | engine version u32 | checksum of the payload u64 | payload
//   payload: module size u32 | module bytes | function count u32 |
//            per function: type, params, locals, frame size, code start (u32 each) |
//            zero bytes up to a multiple of 8 from the start | code word count u64 | code words
// The padding puts the code words 8-aligned in the file, so a mapped form's words are copied
// straight into place.
// The checksum guards against a damaged file, not against a forged one: the cache directory is
// the user's own.

#include <sys/mman.h>

#include <bit>
#include <cstring>

#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/wasmrt/ops.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {

namespace {

constexpr char kMagic[4] = {'V', 'W', 'R', 'C'};
constexpr size_t kHeader = 4 + 4 + 8;

// A 64-bit checksum in four independent lanes of multiply-rotate rounds, fast enough that a
// loaded form costs about what reading it does. It finds damage, not forgery.
uint64_t checksum(std::span<const uint8_t> d) {
  constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull;
  auto round = [](uint64_t acc, uint64_t w) { return std::rotl(acc + w * kP2, 31) * kP1; };
  uint64_t lane[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  size_t i = 0;
  for (; i + 32 <= d.size(); i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, d.data() + i + 8 * k, 8);
      lane[k] = round(lane[k], w);
    }
  }
  uint64_t h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) + std::rotl(lane[3], 18);
  h += d.size();
  for (; i < d.size(); ++i) h = std::rotl(h ^ (d[i] * kP3), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  return h ^ (h >> 32);
}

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
  size_t pos() const { return pos_; }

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
  auto f = os::File::Open(path);
  if (!f) return std::unexpected(f.error());
  auto info = f->Stat();
  if (!info) return std::unexpected(info.error());
  // Mapped rather than read: Deserialize copies what it keeps, and a form is read once.
  const size_t size = static_cast<size_t>(info->Size);
  if (size == 0) return Deserialize({});
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, f->Fd(), 0);
  if (p == MAP_FAILED) {
    auto saved = f->ReadAll();
    if (!saved) return std::unexpected(saved.error());
    return Deserialize(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(saved->data()), saved->size()));
  }
  auto out = Deserialize(std::span<const uint8_t>(static_cast<const uint8_t*>(p), size));
  munmap(p, size);
  return out;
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
  static_assert(kHeader % 8 == 0);
  payload.resize((payload.size() + 7) / 8 * 8, 0);
  put<uint64_t>(payload, c.code.size());
  for (uint64_t w : c.code) put(payload, w);
  Bytes out(kMagic, kMagic + 4);
  put<uint32_t>(out, kEngineVersion);
  put<uint64_t>(out, checksum(payload));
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
  uint64_t sum;
  std::memcpy(&sum, saved.data() + 8, 8);
  if (sum != checksum(payload)) return std::unexpected(damaged("checksum mismatch"));

  Cursor cur(payload);
  uint32_t modSize = 0;
  std::span<const uint8_t> modBytes;
  if (!cur.get(modSize) || !cur.take(modSize, modBytes)) return std::unexpected(damaged("truncated"));
  auto decoded = Decode(modBytes, /*deferNames=*/true);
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
  std::span<const uint8_t> pad;
  if (!cur.take(cur.pos() % 8 == 0 ? 0 : 8 - cur.pos() % 8, pad)) return std::unexpected(damaged("code size"));
  for (uint8_t b : pad) {
    if (b != 0) return std::unexpected(damaged("padding"));
  }
  uint64_t nwords = 0;
  if (!cur.get(nwords) || cur.left() / 8 < nwords || cur.left() != nwords * 8) return std::unexpected(damaged("code size"));
  std::span<const uint8_t> words;
  cur.take(nwords * 8, words);
  const uint64_t* first = reinterpret_cast<const uint64_t*>(words.data());
  if (reinterpret_cast<uintptr_t>(first) % alignof(uint64_t) == 0) {
    out->code.assign(first, first + nwords);
  } else {
    out->code.resize(nwords);
    if (nwords != 0) std::memcpy(out->code.data(), words.data(), words.size());
  }
  // The instruction stream must decode to known operations that fit; the threaded code is built
  // on the same pass.
  std::vector<uint64_t> threaded = out->code;
  const void* const* labels = HandlerAddresses();
  for (size_t i = 0; i < out->code.size();) {
    if (out->code[i] >= kNumOps) return std::unexpected(damaged("unknown operation"));
    if (static_cast<Op>(out->code[i]) == Op::BrTable && i + 1 >= out->code.size()) return std::unexpected(damaged("truncated code"));
    const size_t len = OpLength(&out->code[i]);
    if (len > out->code.size() - i) return std::unexpected(damaged("truncated code"));
    threaded[i] = reinterpret_cast<uint64_t>(labels[out->code[i]]);
    i += len;
  }
  for (const CompiledFunc& f : out->funcs) {
    if (f.codeStart >= out->code.size() || f.type >= out->module.types.size()) return std::unexpected(damaged("function"));
  }
  out->SetThreaded(std::move(threaded));
  return std::shared_ptr<const CompiledModule>(std::move(out));
}

}  // namespace vorlane::wasmrt
