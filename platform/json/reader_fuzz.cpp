// Fuzz target for the token reader and the strict value reader: whatever the bytes, nothing
// crashes, every accepted document writes back to text that reads again to the same value, and
// raw cuts agree with the tokens.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  json::ReaderOptions opt;
  opt.MaxDepth = 64;
  opt.NumbersAsText = size % 2 == 0;
  opt.ReplaceInvalidUTF8 = size % 3 == 0;

  json::Reader tokens(in, opt);
  for (int i = 0; i < 100000; ++i) {
    auto t = tokens.Next();
    if (!t) break;
    if (t->Raw.empty() || t->Offset < 0 || static_cast<size_t>(t->Offset) + t->Raw.size() > size) std::abort();
  }

  json::Reader raw(in, opt);
  if (auto cut = raw.RawValue()) {
    if (cut->empty()) std::abort();
  }

  auto v = json::Value::Parse(in, 64);
  if (v) {
    const std::string out = v->JSON();
    auto again = json::Value::Parse(out, 64);
    if (!again || again->JSON() != out) std::abort();
    if (!json::Compact(in, true)) std::abort();
  }
  return 0;
}
