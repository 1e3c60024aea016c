// sprig's random values, from the cryptographic source of platform/crypto. Like sprig, the text
// functions give "" for a count they cannot honour.

#include "platform/base/base64.h"
#include "platform/base/utf8.h"
#include "platform/crypto/random.h"
#include "platform/template/host/host_internal.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::host {

using lib::kStr;
using lib::kInt;

namespace {

Func randomText(std::string_view alphabet) {
  return lib::SizedFn({kInt}, kStr, [alphabet](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (a[0].AsInt() > 0) {
      if (Error err = lib::Room(static_cast<size_t>(a[0].AsInt()), room)) return std::unexpected(err);
    }
    auto s = crypto::RandomText(a[0].AsInt(), alphabet);
    return Value::String(s ? std::move(*s) : std::string());
  });
}

// xstrings.Shuffle: the runes (each invalid byte one U+FFFD) in a uniformly random order.
Result<std::string> shuffle(std::string_view s) {
  std::vector<Rune> runes;
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    runes.push_back(d.rune);
    s.remove_prefix(d.size);
  }
  for (size_t i = runes.size(); i > 1; i--) {
    auto j = crypto::RandomBelow(i);
    if (!j) return std::unexpected(j.error());
    std::swap(runes[i - 1], runes[*j]);
  }
  std::string out;
  for (Rune r : runes) utf8::AppendRune(out, r);
  return out;
}

}  // namespace

void AddRandomFuncs(FuncMap& m) {
  using lib::Fn;
  m["randAlphaNum"] = randomText(crypto::kAlphaNumeric);
  m["randAlpha"] = randomText(crypto::kAlphabetic);
  m["randNumeric"] = randomText(crypto::kNumeric);
  m["randAscii"] = randomText(crypto::kPrintableASCII);
  m["randInt"] = Fn({kInt, kInt}, kInt, [](std::span<const Value> a) -> Result<Value> {
    // rand.Intn(max-min)+min, which panics unless max-min is positive.
    int64_t min = a[0].AsInt(), max = a[1].AsInt();
    int64_t span = 0;
    if (__builtin_sub_overflow(max, min, &span) || span <= 0) return std::unexpected(lib::Panic("invalid argument to Intn"));
    auto r = crypto::RandomBelow(static_cast<uint64_t>(span));
    if (!r) return std::unexpected(r.error());
    return Value::Int(static_cast<int64_t>(*r) + min);
  });
  m["randBytes"] = lib::SizedFn({kInt}, kStr, [](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (a[0].AsInt() < 0) return std::unexpected(lib::Panic("runtime error: makeslice: len out of range"));
    // The bytes and their base64 text.
    if (Error err = lib::Room(lib::SizeMul(static_cast<size_t>(a[0].AsInt()), 3), room)) return std::unexpected(err);
    auto b = crypto::RandomBytes(static_cast<size_t>(a[0].AsInt()));
    if (!b) return std::unexpected(b.error());
    return Value::String(base64::StdEncoding.EncodeToString(*b));
  }, true);
  m["uuidv4"] = Fn({}, kStr, [](std::span<const Value>) -> Result<Value> {
    auto u = crypto::UUIDv4();
    if (!u) return std::unexpected(u.error());
    return Value::String(std::move(*u));
  });
  m["shuffle"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    auto s = shuffle(a[0].AsString());
    if (!s) return std::unexpected(s.error());
    return Value::String(std::move(*s));
  });
}

}  // namespace vorlane::tmpl::host
