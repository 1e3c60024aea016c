#include "pkg/abi/json.h"

#include <algorithm>
#include <cmath>

#include "pkg/abi/cbor.h"
#include "platform/base/base64.h"
#include "platform/base/fmt.h"

namespace vorlane::abi {

void writeJSONBytes(std::string& out, std::span<const uint8_t> b) {
  out.push_back('"');
  out += base64::StdEncoding.EncodeToString(b);
  out.push_back('"');
}

json::Reader newJSONReader(std::string_view input) {
  json::ReaderOptions opt;
  opt.ReplaceInvalidUTF8 = true;
  return json::Reader(input, opt);
}

bool moreJSON(json::Reader& r) { return r.More(); }

Error expectDelim(json::Reader& r, char delim) {
  auto t = r.Next();
  if (!t) return t.error();
  if (!t->IsDelim() || t->Raw != std::string_view(&delim, 1)) {
    return Errorf("abi: expected %q, got %v", std::string_view(&delim, 1), *t);
  }
  return nullptr;
}

Result<std::string> readKey(json::Reader& r) {
  auto t = r.Next();
  if (!t) return std::unexpected(t.error());
  if (t->Kind != json::TokenKind::kString) return std::unexpected(Errorf("abi: expected string key, got %v", *t));
  return std::string(t->Text);
}

Result<std::string> readString(json::Reader& r) {
  auto t = r.Next();
  if (!t) return std::unexpected(t.error());
  if (t->Kind != json::TokenKind::kString) return std::unexpected(Errorf("abi: expected string, got %v", *t));
  return std::string(t->Text);
}

Result<double> readFloat(json::Reader& r) {
  auto t = r.Next();
  if (!t) return std::unexpected(t.error());
  if (t->Kind != json::TokenKind::kNumber) return std::unexpected(Errorf("abi: expected number, got %v", *t));
  return t->Number;
}

Result<Bytes> readBytes(json::Reader& r) {
  auto s = readString(r);
  if (!s) return std::unexpected(s.error());
  return base64::StdEncoding.DecodeString(*s);
}

Result<bool> readBool(json::Reader& r) {
  auto t = r.Next();
  if (!t) return std::unexpected(t.error());
  if (t->Kind == json::TokenKind::kTrue) return true;
  if (t->Kind == json::TokenKind::kFalse) return false;
  return std::unexpected(Errorf("abi: expected bool, got %v", *t));
}

int64_t truncateToInt(double v) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (v >= kTwo63) return INT64_MAX;
  if (v <= -kTwo63) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(v));
}

Result<std::string> readRaw(json::Reader& r) {
  auto raw = r.RawValue();
  if (!raw) return std::unexpected(raw.error());
  return std::string(*raw);
}

Error refuseUndeclaredJSONKeys(std::string_view input, std::span<const std::string_view> declared) {
  json::Reader r = newJSONReader(input);
  if (Error err = expectDelim(r, '{')) return err;
  while (moreJSON(r)) {
    auto key = readKey(r);
    if (!key) return key.error();
    if (std::find(declared.begin(), declared.end(), *key) == declared.end()) return unexpectedField(*key);
    if (auto raw = r.RawValue(); !raw) return raw.error();
  }
  return expectDelim(r, '}');
}

}  // namespace vorlane::abi
