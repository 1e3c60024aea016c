#include "platform/base/strings.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::strings {

namespace {

using std::ptrdiff_t;

constexpr ptrdiff_t kNotFound = -1;

// The rune at byte i, with the ASCII case inline.
utf8::Decoded runeAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < utf8::kRuneSelf) return {b, 1};
  return utf8::DecodeRune(s.substr(i));
}

// The rune ending at byte end (exclusive).
utf8::Decoded runeBefore(std::string_view s, size_t end) {
  const auto b = static_cast<unsigned char>(s[end - 1]);
  if (b < utf8::kRuneSelf) return {b, 1};
  return utf8::DecodeLastRune(s.substr(0, end));
}

ptrdiff_t found(size_t pos) { return pos == std::string_view::npos ? kNotFound : static_cast<ptrdiff_t>(pos); }

// Index of the first rune whose f equals truth.
ptrdiff_t indexFunc(std::string_view s, const RunePredicate& f, bool truth) {
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = runeAt(s, i);
    if (f(d.rune) == truth) return static_cast<ptrdiff_t>(i);
    i += static_cast<size_t>(d.size);
  }
  return kNotFound;
}

// Index of the start of the last rune whose f equals truth.
ptrdiff_t lastIndexFunc(std::string_view s, const RunePredicate& f, bool truth) {
  for (size_t i = s.size(); i > 0;) {
    const utf8::Decoded d = runeBefore(s, i);
    i -= static_cast<size_t>(d.size);
    if (f(d.rune) == truth) return static_cast<ptrdiff_t>(i);
  }
  return kNotFound;
}

bool inCutset(std::string_view cutset, Rune r) { return IndexRune(cutset, r) >= 0; }

// s split into its UTF-8 sequences, at most n pieces (n < 0: all), the last holding the rest.
std::vector<std::string> explode(std::string_view s, ptrdiff_t n) {
  const ptrdiff_t runes = utf8::RuneCount(s);
  if (n < 0 || n > runes) n = runes;
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  for (ptrdiff_t i = 0; i + 1 < n; ++i) {
    const utf8::Decoded d = utf8::DecodeRune(s);
    // As Go's: a piece that decodes as an error is U+FFFD, but the rest in the last piece is raw.
    if (d.rune == utf8::kRuneError) {
      out.emplace_back(utf8::EncodeRune(utf8::kRuneError));
    } else {
      out.emplace_back(s.substr(0, static_cast<size_t>(d.size)));
    }
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  if (n > 0) out.emplace_back(s);
  return out;
}

// Go's genSplit: keep says how many bytes of each sep stay with the piece before it.
std::vector<std::string> split(std::string_view s, std::string_view sep, size_t keep, ptrdiff_t n) {
  if (n == 0) return {};
  if (sep.empty()) return explode(s, n);
  if (n < 0) n = Count(s, sep) + 1;
  if (n > static_cast<ptrdiff_t>(s.size()) + 1) n = static_cast<ptrdiff_t>(s.size()) + 1;
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  while (static_cast<ptrdiff_t>(out.size()) + 1 < n) {
    const size_t m = s.find(sep);
    if (m == std::string_view::npos) break;
    out.emplace_back(s.substr(0, m + keep));
    s.remove_prefix(m + sep.size());
  }
  out.emplace_back(s);
  return out;
}

template <class Strings>
std::string join(const Strings& elems, std::string_view sep) {
  if (elems.size() == 0) return {};
  size_t total = sep.size() * (elems.size() - 1);
  for (const auto& e : elems) total += e.size();
  std::string out;
  out.reserve(total);
  bool first = true;
  for (const auto& e : elems) {
    if (!first) out.append(sep);
    out.append(e);
    first = false;
  }
  return out;
}

// ASCII-only text mapped byte by byte; false when s has a non-ASCII byte.
template <class F>
bool mapASCII(std::string_view s, F f, std::string& out) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= utf8::kRuneSelf) return false;
  }
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = f(s[i]);
  return true;
}

}  // namespace

bool HasPrefix(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool HasSuffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

bool Contains(std::string_view s, std::string_view substr) { return s.find(substr) != std::string_view::npos; }

bool ContainsAny(std::string_view s, std::string_view chars) { return IndexAny(s, chars) >= 0; }

bool ContainsRune(std::string_view s, Rune r) { return IndexRune(s, r) >= 0; }

ptrdiff_t Index(std::string_view s, std::string_view substr) { return found(s.find(substr)); }

ptrdiff_t IndexByte(std::string_view s, char c) { return found(s.find(c)); }

ptrdiff_t IndexRune(std::string_view s, Rune r) {
  if (r >= 0 && r < utf8::kRuneSelf) return IndexByte(s, static_cast<char>(r));
  if (r == utf8::kRuneError) {
    // Decoding gives U+FFFD for the rune itself and for every invalid byte.
    for (size_t i = 0; i < s.size();) {
      const utf8::Decoded d = runeAt(s, i);
      if (d.rune == utf8::kRuneError) return static_cast<ptrdiff_t>(i);
      i += static_cast<size_t>(d.size);
    }
    return kNotFound;
  }
  if (!utf8::ValidRune(r)) return kNotFound;
  return Index(s, utf8::EncodeRune(r));
}

ptrdiff_t IndexAny(std::string_view s, std::string_view chars) {
  if (chars.empty()) return kNotFound;
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = runeAt(s, i);
    if (IndexRune(chars, d.rune) >= 0) return static_cast<ptrdiff_t>(i);
    i += static_cast<size_t>(d.size);
  }
  return kNotFound;
}

ptrdiff_t IndexFunc(std::string_view s, const RunePredicate& f) { return indexFunc(s, f, true); }

ptrdiff_t LastIndex(std::string_view s, std::string_view substr) { return found(s.rfind(substr)); }

ptrdiff_t LastIndexByte(std::string_view s, char c) { return found(s.rfind(c)); }

ptrdiff_t LastIndexAny(std::string_view s, std::string_view chars) {
  if (chars.empty()) return kNotFound;
  for (size_t i = s.size(); i > 0;) {
    const utf8::Decoded d = runeBefore(s, i);
    i -= static_cast<size_t>(d.size);
    if (IndexRune(chars, d.rune) >= 0) return static_cast<ptrdiff_t>(i);
  }
  return kNotFound;
}

ptrdiff_t LastIndexFunc(std::string_view s, const RunePredicate& f) { return lastIndexFunc(s, f, true); }

ptrdiff_t Count(std::string_view s, std::string_view substr) {
  if (substr.empty()) return utf8::RuneCount(s) + 1;
  ptrdiff_t n = 0;
  for (size_t i = s.find(substr); i != std::string_view::npos; i = s.find(substr, i + substr.size())) ++n;
  return n;
}

int Compare(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualFold(std::string_view s, std::string_view t) {
  size_t i = 0;
  size_t j = 0;
  while (i < s.size() && j < t.size()) {
    const utf8::Decoded a = runeAt(s, i);
    const utf8::Decoded b = runeAt(t, j);
    i += static_cast<size_t>(a.size);
    j += static_cast<size_t>(b.size);
    Rune sr = a.rune;
    Rune tr = b.rune;
    if (sr == tr) continue;
    if (tr < sr) std::swap(sr, tr);
    if (tr < utf8::kRuneSelf) {
      if (sr >= 'A' && sr <= 'Z' && tr == sr + ('a' - 'A')) continue;
      return false;
    }
    // Walk sr's orbit up to tr; the orbit is ordered except for its one wrap to the smallest.
    Rune r = unicode::SimpleFold(sr);
    while (r != sr && r < tr) r = unicode::SimpleFold(r);
    if (r != tr) return false;
  }
  return i == s.size() && j == t.size();
}

std::string_view TrimSpace(std::string_view s) { return TrimFunc(s, unicode::IsSpace); }

std::string_view Trim(std::string_view s, std::string_view cutset) { return TrimRight(TrimLeft(s, cutset), cutset); }

std::string_view TrimLeft(std::string_view s, std::string_view cutset) {
  if (cutset.empty()) return s;
  while (!s.empty()) {
    const utf8::Decoded d = runeAt(s, 0);
    if (!inCutset(cutset, d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return s;
}

std::string_view TrimRight(std::string_view s, std::string_view cutset) {
  if (cutset.empty()) return s;
  while (!s.empty()) {
    const utf8::Decoded d = runeBefore(s, s.size());
    if (!inCutset(cutset, d.rune)) break;
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return s;
}

std::string_view TrimPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

std::string_view TrimSuffix(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

std::string_view TrimFunc(std::string_view s, const RunePredicate& f) { return TrimRightFunc(TrimLeftFunc(s, f), f); }

std::string_view TrimLeftFunc(std::string_view s, const RunePredicate& f) {
  const ptrdiff_t i = indexFunc(s, f, false);
  if (i < 0) return s.substr(s.size());
  return s.substr(static_cast<size_t>(i));
}

std::string_view TrimRightFunc(std::string_view s, const RunePredicate& f) {
  const ptrdiff_t i = lastIndexFunc(s, f, false);
  if (i < 0) return s.substr(0, 0);
  // Keep the whole rune found there, measured forwards as Go does.
  return s.substr(0, static_cast<size_t>(i) + static_cast<size_t>(runeAt(s, static_cast<size_t>(i)).size));
}

CutResult Cut(std::string_view s, std::string_view sep) {
  const size_t i = s.find(sep);
  if (i == std::string_view::npos) return {s, s.substr(s.size()), false};
  return {s.substr(0, i), s.substr(i + sep.size()), true};
}

CutPrefixResult CutPrefix(std::string_view s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return {s, false};
  return {s.substr(prefix.size()), true};
}

CutSuffixResult CutSuffix(std::string_view s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return {s, false};
  return {s.substr(0, s.size() - suffix.size()), true};
}

std::vector<std::string> Fields(std::string_view s) { return FieldsFunc(s, unicode::IsSpace); }

std::vector<std::string> FieldsFunc(std::string_view s, const RunePredicate& f) {
  std::vector<std::string> out;
  size_t start = 0;
  bool inField = false;
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = runeAt(s, i);
    if (f(d.rune)) {
      if (inField) out.emplace_back(s.substr(start, i - start));
      inField = false;
    } else if (!inField) {
      start = i;
      inField = true;
    }
    i += static_cast<size_t>(d.size);
  }
  if (inField) out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) { return split(s, sep, 0, -1); }

std::vector<std::string> SplitN(std::string_view s, std::string_view sep, ptrdiff_t n) { return split(s, sep, 0, n); }

std::vector<std::string> SplitAfter(std::string_view s, std::string_view sep) {
  return split(s, sep, sep.size(), -1);
}

std::vector<std::string> SplitAfterN(std::string_view s, std::string_view sep, ptrdiff_t n) {
  return split(s, sep, sep.size(), n);
}

std::string Join(std::span<const std::string> elems, std::string_view sep) { return join(elems, sep); }

std::string Join(std::span<const std::string_view> elems, std::string_view sep) { return join(elems, sep); }

std::string Join(std::initializer_list<std::string_view> elems, std::string_view sep) { return join(elems, sep); }

std::string Map(const RuneMapping& mapping, std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = runeAt(s, i);
    const Rune r = mapping(d.rune);
    if (r >= 0) {
      if (r < utf8::kRuneSelf) {
        out.push_back(static_cast<char>(r));
      } else {
        utf8::AppendRune(out, r);
      }
    }
    i += static_cast<size_t>(d.size);
  }
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out;
  if (mapASCII(s, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }, out)) {
    return out;
  }
  return Map(unicode::ToUpper, s);
}

std::string ToLower(std::string_view s) {
  std::string out;
  if (mapASCII(s, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }, out)) {
    return out;
  }
  return Map(unicode::ToLower, s);
}

std::string ToTitle(std::string_view s) { return Map(unicode::ToTitle, s); }

std::string Repeat(std::string_view s, ptrdiff_t count) {
  if (count < 0) Fatal("strings: negative Repeat count");
  const auto n = static_cast<size_t>(count);
  if (n != 0 && s.size() > std::numeric_limits<ptrdiff_t>::max() / n) Fatal("strings: Repeat output length overflow");
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

std::string Replace(std::string_view s, std::string_view old, std::string_view replacement, ptrdiff_t n) {
  if (old == replacement || n == 0) return std::string(s);
  const ptrdiff_t m = Count(s, old);
  if (m == 0) return std::string(s);
  if (n < 0 || m < n) n = m;
  std::string out;
  out.reserve(s.size() + static_cast<size_t>(n) * replacement.size());
  size_t start = 0;
  for (ptrdiff_t i = 0; i < n; ++i) {
    size_t j = start;
    if (old.empty()) {
      // An empty old matches before the first rune and after each one.
      if (i > 0) j += static_cast<size_t>(utf8::DecodeRune(s.substr(start)).size);
    } else {
      j += s.substr(start).find(old);
    }
    out.append(s.substr(start, j - start));
    out.append(replacement);
    start = j + old.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view replacement) {
  return Replace(s, old, replacement, -1);
}

}  // namespace vorlane::strings
