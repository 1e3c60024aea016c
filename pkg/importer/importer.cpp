#include "pkg/importer/importer.h"

#include <optional>

#include "platform/base/error.h"
#include "platform/base/sha1.h"
#include "platform/base/utf8.h"

namespace vorlane::importer {

namespace {

// Start-up tables: written once by Init, read-only afterwards.
struct Tables {
  UUID flowNamespace{};
  std::optional<regex::Regexp> plainText, aliasShape, plainWord, timestampLike;
  bool ready = false;
};

Tables& tables() {
  static Tables t;
  return t;
}

const Tables& ready() {
  const Tables& t = tables();
  if (!t.ready) Fatal("importer: the kit is used before its Init ran");
  return t;
}

std::optional<regex::Regexp> mustCompile(std::string_view pattern) {
  if (!regex::Regexp::Available()) return std::nullopt;
  auto re = regex::Regexp::Compile(pattern);
  if (!re) Fatal("importer: pattern " + std::string(pattern) + " does not compile: " + re.error().Text());
  return std::move(*re);
}

void appendHex(std::string& out, uint32_t v, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out.push_back(kDigits[(v >> (4 * i)) & 0xF]);
}

}  // namespace

void Init() {
  Tables& t = tables();
  if (t.ready) return;
  t.flowNamespace = nameUUID(kURLNamespace, kFlowNamespaceURL);
  t.plainText = mustCompile(kPlainTextPattern);
  t.aliasShape = mustCompile(kAliasShapePattern);
  t.plainWord = mustCompile(kPlainWordPattern);
  t.timestampLike = mustCompile(kTimestampLikePattern);
  t.ready = true;
}

std::string QuotedString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    const utf8::Decoded d = utf8::DecodeRune(text);  // an invalid byte is U+FFFD of width 1
    text.remove_prefix(static_cast<size_t>(d.size));
    const auto r = static_cast<uint32_t>(d.rune);
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
    } else if (r >= 0x20 && r <= 0x7E) {
      out.push_back(static_cast<char>(r));
    } else if (r <= 0xFFFF) {
      out += "\\u";
      appendHex(out, r, 4);
    } else {
      out += "\\U";
      appendHex(out, r, 8);
    }
  }
  out.push_back('"');
  return out;
}

UUID nameUUID(const UUID& ns, std::span<const uint8_t> name) {
  sha1::Hash h;
  h.Write(ns);
  h.Write(name);
  const sha1::Digest sum = h.Sum();
  UUID u;
  for (size_t i = 0; i < u.size(); ++i) u[i] = sum[i];
  u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x50);  // version 5
  u[8] = static_cast<uint8_t>((u[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  return u;
}

UUID nameUUID(const UUID& ns, std::string_view name) {
  return nameUUID(ns, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

const UUID& flowIDNamespace() { return ready().flowNamespace; }

const regex::Regexp* plainText() {
  const auto& p = ready().plainText;
  return p ? &*p : nullptr;
}

const regex::Regexp* aliasShape() {
  const auto& p = ready().aliasShape;
  return p ? &*p : nullptr;
}

const regex::Regexp* plainWord() {
  const auto& p = ready().plainWord;
  return p ? &*p : nullptr;
}

const regex::Regexp* timestampLike() {
  const auto& p = ready().timestampLike;
  return p ? &*p : nullptr;
}

}  // namespace vorlane::importer
