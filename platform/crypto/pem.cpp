#include "platform/crypto/pem.h"

#include "platform/base/base64.h"

namespace vorlane::crypto {

namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  return trimRight(s);
}

// The next line without its ending, and the text after it.
std::pair<std::string_view, std::string_view> getLine(std::string_view data) {
  size_t i = data.find('\n');
  size_t j = 0;
  if (i == std::string_view::npos) {
    i = data.size();
    j = i;
  } else {
    j = i + 1;
    if (i > 0 && data[i - 1] == '\r') i--;
  }
  return {trimRight(data.substr(0, i)), data.substr(j)};
}

// Go's removeSpacesAndTabs.
std::string stripBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

std::string EncodePEM(const PEMBlock& block) {
  std::string out = std::string(kBegin) + block.Type + std::string(kDashes) + "\n";
  for (const auto& [k, v] : block.Headers) out += k + ": " + v + "\n";
  if (!block.Headers.empty()) out += "\n";
  std::string b64 = base64::StdEncoding.EncodeToString(block.Data);
  for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  out += std::string(kEnd) + block.Type + std::string(kDashes) + "\n";
  return out;
}

DecodedPEM DecodePEM(std::string_view data) {
  std::string_view rest = data;
  for (;;) {
    // A block starts at the beginning of the text or of a line.
    if (rest.starts_with(kBegin)) {
      rest.remove_prefix(kBegin.size());
    } else {
      size_t at = rest.find(std::string("\n") + std::string(kBegin));
      if (at == std::string_view::npos) return {std::nullopt, data};
      rest.remove_prefix(at + 1 + kBegin.size());
    }
    auto [typeLine, afterType] = getLine(rest);
    if (!typeLine.ends_with(kDashes)) continue;
    std::string_view type = typeLine.substr(0, typeLine.size() - kDashes.size());
    PEMBlock block;
    block.Type = std::string(type);
    std::string_view body = afterType;
    // Headers: "key: value" lines up to the first line without a colon.
    for (;;) {
      if (body.empty()) break;
      auto [line, next] = getLine(body);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) break;
      block.Headers.emplace_back(std::string(trimSpace(line.substr(0, colon))),
                                 std::string(trimSpace(line.substr(colon + 1))));
      body = next;
    }
    std::string_view endIndexed;
    size_t endIndex = 0;
    // With no headers and no content, the end line may come at once.
    if (block.Headers.empty() && body.starts_with(kEnd)) {
      endIndex = 0;
      endIndexed = body;
    } else {
      size_t at = body.find(std::string("\n") + std::string(kEnd));
      if (at == std::string_view::npos) continue;
      endIndex = at;
      endIndexed = body.substr(at + 1);
    }
    std::string_view content = body.substr(0, endIndex);
    // The end line must name the same type and end with dashes, only blanks after.
    std::string_view endLine = endIndexed.substr(kEnd.size());
    if (!endLine.starts_with(type)) continue;
    endLine.remove_prefix(type.size());
    if (!endLine.starts_with(kDashes)) continue;
    endLine.remove_prefix(kDashes.size());
    auto [endTail, after] = getLine(endLine);
    if (!endTail.empty()) continue;
    auto bytes = base64::StdEncoding.DecodeString(stripBlanks(content));
    if (!bytes) continue;
    block.Data = std::move(*bytes);
    return {std::move(block), after};
  }
}

}  // namespace vorlane::crypto
