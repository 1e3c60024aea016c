#include "platform/crypto/ip.h"

#include <algorithm>

namespace vorlane::crypto {

namespace {

constexpr uint8_t kV4InV6Prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Four decimal fields of at most 255 each; a field with a leading zero is refused.
std::optional<Bytes> parseV4(std::string_view s) {
  Bytes out;
  for (int i = 0; i < 4; i++) {
    if (i > 0) {
      if (s.empty() || s[0] != '.') return std::nullopt;
      s.remove_prefix(1);
    }
    size_t n = 0;
    int v = 0;
    while (n < s.size() && n < 4 && s[n] >= '0' && s[n] <= '9') {
      v = v * 10 + (s[n] - '0');
      n++;
    }
    if (n == 0 || n > 3 || v > 255 || (n > 1 && s[0] == '0')) return std::nullopt;
    out.push_back(static_cast<uint8_t>(v));
    s.remove_prefix(n);
  }
  if (!s.empty()) return std::nullopt;
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Bytes> parseV6(std::string_view s) {
  Bytes ip(16, 0);
  int ellipsis = -1;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
    if (s.empty()) return ip;
  }
  int i = 0;
  while (i < 16) {
    // A hexadecimal group of up to four digits.
    size_t n = 0;
    int v = 0;
    while (n < s.size() && hexValue(s[n]) >= 0) {
      v = v * 16 + hexValue(s[n]);
      n++;
      if (n > 4) return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    // An IPv4 tail.
    if (n < s.size() && s[n] == '.') {
      if (ellipsis < 0 && i != 12) return std::nullopt;
      if (i + 4 > 16) return std::nullopt;
      auto v4 = parseV4(s);
      if (!v4) return std::nullopt;
      std::copy(v4->begin(), v4->end(), ip.begin() + i);
      i += 4;
      s = {};
      break;
    }
    ip[i] = static_cast<uint8_t>(v >> 8);
    ip[i + 1] = static_cast<uint8_t>(v);
    i += 2;
    s.remove_prefix(n);
    if (s.empty()) break;
    if (s[0] != ':' || s.size() == 1) return std::nullopt;
    s.remove_prefix(1);
    if (s[0] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = i;
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  if (!s.empty()) return std::nullopt;
  if (i < 16) {
    if (ellipsis < 0) return std::nullopt;
    int n = 16 - i;
    for (int j = i - 1; j >= ellipsis; j--) ip[j + n] = ip[j];
    for (int j = ellipsis + n - 1; j >= ellipsis; j--) ip[j] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return ip;
}

bool isV4Mapped(const Bytes& ip) { return ip.size() == 16 && std::equal(ip.begin(), ip.begin() + 12, kV4InV6Prefix); }

}  // namespace

std::optional<Bytes> ParseIP(std::string_view text) {
  for (char c : text) {
    if (c == '.') return parseV4(text);
    if (c == ':') return parseV6(text);
  }
  return std::nullopt;
}

Bytes IPTo4(const Bytes& ip) {
  if (isV4Mapped(ip)) return Bytes(ip.begin() + 12, ip.end());
  return ip;
}

std::string FormatIP(const Bytes& ip) {
  Bytes v = IPTo4(ip);
  if (v.size() == 4) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
  }
  if (v.size() != 16) return "?";
  // The longest run of two or more zero groups becomes "::".
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 16; i += 2) {
    int j = i;
    while (j < 16 && v[j] == 0 && v[j + 1] == 0) j += 2;
    if (j - i > bestLen && j - i >= 4) {
      bestStart = i;
      bestLen = j - i;
    }
    if (j > i) i = j - 2;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; i += 2) {
    if (i == bestStart) {
      out += "::";
      i += bestLen - 2;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    unsigned g = (static_cast<unsigned>(v[i]) << 8) | v[i + 1];
    std::string digits;
    do {
      digits.insert(digits.begin(), kHex[g & 0xF]);
      g >>= 4;
    } while (g != 0);
    out += digits;
  }
  return out;
}

}  // namespace vorlane::crypto
