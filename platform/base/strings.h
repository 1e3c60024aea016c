#pragma once

// Text helpers with the semantics of Go's strings package, over UTF-8 that may be invalid: where a
// function looks at runes, each invalid byte is one U+FFFD of width 1, as utf8::DecodeRune says.
//
// Results that are one piece of the input are std::string_view borrowing that input: they are
// valid only as long as the input's storage is (do not pass a temporary std::string and keep the
// view). Lists are std::vector<std::string> and new text is std::string. Indices and counts are
// std::ptrdiff_t byte offsets, -1 meaning "not found".

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace vorlane::strings {

using RunePredicate = std::function<bool(Rune)>;
// A negative result drops the rune.
using RuneMapping = std::function<Rune(Rune)>;

// --- Searching ---
bool HasPrefix(std::string_view s, std::string_view prefix);
bool HasSuffix(std::string_view s, std::string_view suffix);
bool Contains(std::string_view s, std::string_view substr);
// Whether s holds any rune of chars (false when chars is empty).
bool ContainsAny(std::string_view s, std::string_view chars);
bool ContainsRune(std::string_view s, Rune r);

// Index of the first substr; 0 for an empty substr.
std::ptrdiff_t Index(std::string_view s, std::string_view substr);
std::ptrdiff_t IndexByte(std::string_view s, char c);
// Index of the first r; U+FFFD also finds invalid bytes; an invalid rune is never found.
std::ptrdiff_t IndexRune(std::string_view s, Rune r);
// Index of the first rune of s that is in chars.
std::ptrdiff_t IndexAny(std::string_view s, std::string_view chars);
std::ptrdiff_t IndexFunc(std::string_view s, const RunePredicate& f);
// Index of the last substr; len(s) for an empty substr.
std::ptrdiff_t LastIndex(std::string_view s, std::string_view substr);
std::ptrdiff_t LastIndexByte(std::string_view s, char c);
// Index of the start of the last rune of s that is in chars.
std::ptrdiff_t LastIndexAny(std::string_view s, std::string_view chars);
std::ptrdiff_t LastIndexFunc(std::string_view s, const RunePredicate& f);
// Non-overlapping occurrences; 1 + the number of runes for an empty substr.
std::ptrdiff_t Count(std::string_view s, std::string_view substr);
// -1, 0 or +1 by byte order.
int Compare(std::string_view a, std::string_view b);
// Equal under simple Unicode case folding (so "K" matches U+212A KELVIN SIGN).
bool EqualFold(std::string_view s, std::string_view t);

// --- Trimming (results borrow s) ---
std::string_view TrimSpace(std::string_view s);
// Without the leading and trailing runes that are in cutset.
std::string_view Trim(std::string_view s, std::string_view cutset);
std::string_view TrimLeft(std::string_view s, std::string_view cutset);
std::string_view TrimRight(std::string_view s, std::string_view cutset);
std::string_view TrimPrefix(std::string_view s, std::string_view prefix);
std::string_view TrimSuffix(std::string_view s, std::string_view suffix);
std::string_view TrimFunc(std::string_view s, const RunePredicate& f);
std::string_view TrimLeftFunc(std::string_view s, const RunePredicate& f);
std::string_view TrimRightFunc(std::string_view s, const RunePredicate& f);

// --- Cutting (results borrow s) ---
struct CutResult {
  std::string_view before;  // all of s when not found
  std::string_view after;
  bool found;
};
struct CutPrefixResult {
  std::string_view after;  // all of s when not found
  bool found;
};
struct CutSuffixResult {
  std::string_view before;  // all of s when not found
  bool found;
};
// Around the first sep.
CutResult Cut(std::string_view s, std::string_view sep);
CutPrefixResult CutPrefix(std::string_view s, std::string_view prefix);
CutSuffixResult CutSuffix(std::string_view s, std::string_view suffix);

// --- Splitting and joining ---
// Around runs of unicode::IsSpace; no empty fields.
std::vector<std::string> Fields(std::string_view s);
// Around runs of runes satisfying f; no empty fields.
std::vector<std::string> FieldsFunc(std::string_view s, const RunePredicate& f);
// Around each sep. An empty sep splits after each UTF-8 sequence; an invalid byte is a piece of
// its own that reads U+FFFD, except in the last piece, which is the rest as it is.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// At most n pieces, the last holding the rest; n == 0 gives none, n < 0 all.
std::vector<std::string> SplitN(std::string_view s, std::string_view sep, std::ptrdiff_t n);
// As Split, with each sep kept at the end of its piece.
std::vector<std::string> SplitAfter(std::string_view s, std::string_view sep);
std::vector<std::string> SplitAfterN(std::string_view s, std::string_view sep, std::ptrdiff_t n);
std::string Join(std::span<const std::string> elems, std::string_view sep);
std::string Join(std::span<const std::string_view> elems, std::string_view sep);
std::string Join(std::initializer_list<std::string_view> elems, std::string_view sep);

// --- New text ---
// Each rune mapped and encoded; invalid bytes come out as U+FFFD (mapping sees U+FFFD).
std::string Map(const RuneMapping& mapping, std::string_view s);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
// Each rune to its title case (not word capitalisation).
std::string ToTitle(std::string_view s);
// count copies of s; a negative count or an oversized result is a programming fault (Fatal).
std::string Repeat(std::string_view s, std::ptrdiff_t count);
// The first n (all when n < 0) non-overlapping olds replaced by replacement; an empty old matches
// at the start and after each UTF-8 sequence.
std::string Replace(std::string_view s, std::string_view old, std::string_view replacement, std::ptrdiff_t n);
std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view replacement);

}  // namespace vorlane::strings
