// White space as the rest of the system sees it: Unicode's, not only ASCII's.

#include "pkg/errors/errors_internal.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::errors {

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeLastRune(s);
    if (!unicode::IsSpace(d.rune)) break;
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return s;
}

std::string_view firstWord(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    utf8::Decoded d = utf8::DecodeRune(s.substr(start));
    if (!unicode::IsSpace(d.rune)) break;
    start += static_cast<size_t>(d.size);
  }
  size_t end = start;
  while (end < s.size()) {
    utf8::Decoded d = utf8::DecodeRune(s.substr(end));
    if (unicode::IsSpace(d.rune)) break;
    end += static_cast<size_t>(d.size);
  }
  return s.substr(start, end - start);
}

}  // namespace vorlane::errors
