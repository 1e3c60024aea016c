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
  // The walk follows Go's pem.Decode step for step, so that odd texts give the same block and rest.
  const std::string beginAfterNewline = "\n" + std::string(kBegin);
  const std::string endAfterNewline = "\n" + std::string(kEnd);
  std::string_view rest = data;
  for (;;) {
    if (rest.starts_with(kBegin)) {
      rest.remove_prefix(kBegin.size());
    } else if (size_t at = rest.find(beginAfterNewline); at != std::string_view::npos) {
      rest.remove_prefix(at + beginAfterNewline.size());
    } else {
      return {std::nullopt, data};
    }
    auto [typeLine, afterType] = getLine(rest);
    rest = afterType;
    if (!typeLine.ends_with(kDashes)) continue;
    std::string_view type = typeLine.substr(0, typeLine.size() - kDashes.size());
    PEMBlock block;
    block.Type = std::string(type);
    // Headers: "key: value" lines up to the first line without a colon; a repeated key keeps
    // its last value.
    for (;;) {
      if (rest.empty()) return {std::nullopt, data};
      auto [line, next] = getLine(rest);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) break;
      std::string key(trimSpace(line.substr(0, colon))), value(trimSpace(line.substr(colon + 1)));
      bool replaced = false;
      for (auto& [k, v] : block.Headers) {
        if (k == key) {
          v = value;
          replaced = true;
        }
      }
      if (!replaced) block.Headers.emplace_back(std::move(key), std::move(value));
      rest = next;
    }
    size_t endIndex = 0, endTrailerIndex = 0;
    // Without headers the end line may follow at once, with no line feed before it.
    if (block.Headers.empty() && rest.starts_with(kEnd)) {
      endIndex = 0;
      endTrailerIndex = kEnd.size();
    } else {
      endIndex = rest.find(endAfterNewline);
      if (endIndex == std::string_view::npos) continue;
      endTrailerIndex = endIndex + endAfterNewline.size();
    }
    // The end line names the same type and ends with dashes, then only blanks.
    std::string_view endTrailer = rest.substr(endTrailerIndex);
    size_t trailerLen = type.size() + kDashes.size();
    if (endTrailer.size() < trailerLen) continue;
    std::string_view restOfEndLine = endTrailer.substr(trailerLen);
    endTrailer = endTrailer.substr(0, trailerLen);
    if (!endTrailer.starts_with(type) || !endTrailer.ends_with(kDashes)) continue;
    if (!getLine(restOfEndLine).first.empty()) continue;
    auto bytes = base64::StdEncoding.DecodeString(stripBlanks(rest.substr(0, endIndex)));
    if (!bytes) continue;
    block.Data = std::move(*bytes);
    // What follows the end line.
    size_t endLineAt = endIndex + endAfterNewline.size() - 1;
    return {std::move(block), getLine(rest.substr(endLineAt)).second};
  }
}

}  // namespace vorlane::crypto
