#include "internal/alphanumeric/alphanumeric.h"

#include "platform/base/utf8.h"

namespace vorlane::alphanumeric {

bool IsRune(Rune r) { return (r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9'); }

std::string CapitalizedWords(std::string_view text) {
  std::string out;
  bool wordStart = true;
  for (size_t i = 0; i < text.size();) {
    utf8::Decoded d = utf8::DecodeRune(text.substr(i));
    i += size_t(d.size);
    if (!IsRune(d.rune)) {
      wordStart = true;
      continue;
    }
    char c = char(d.rune);
    if (wordStart && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    out += c;
    wordStart = false;
  }
  return out;
}

}  // namespace vorlane::alphanumeric
