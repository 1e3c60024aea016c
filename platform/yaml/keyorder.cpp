#include "platform/yaml/keyorder.h"

#include <cstdint>

#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::yaml {

namespace {

std::vector<Rune> keyRunes(std::string_view s) {
  std::vector<Rune> out;
  out.reserve(s.size());
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    out.push_back(d.rune);
    s.remove_prefix(size_t(d.size));
  }
  return out;
}

}  // namespace

bool KeyLess(std::string_view a, std::string_view b) {
  const std::vector<Rune> ar = keyRunes(a), br = keyRunes(b);
  bool digits = false;
  for (size_t i = 0; i < ar.size() && i < br.size(); ++i) {
    if (ar[i] == br[i]) {
      digits = unicode::IsDigit(ar[i]);
      continue;
    }
    const bool al = unicode::IsLetter(ar[i]), bl = unicode::IsLetter(br[i]);
    if (al && bl) return ar[i] < br[i];
    if (al || bl) return digits ? al : bl;
    // Numbers in int64 as the reference keeps them, wrapping past its range (in unsigned
    // arithmetic here, where the wrap is defined); any Unicode digit counts its code point
    // minus '0', as the reference's does.
    uint64_t an = 0, bn = 0;
    if (ar[i] == '0' || br[i] == '0') {
      for (size_t j = i; j-- > 0 && unicode::IsDigit(ar[j]);) {
        if (ar[j] != '0') {
          an = bn = 1;
          break;
        }
      }
    }
    size_t ai = i, bi = i;
    for (; ai < ar.size() && unicode::IsDigit(ar[ai]); ++ai) an = an * 10 + uint64_t(int64_t(ar[ai]) - '0');
    for (; bi < br.size() && unicode::IsDigit(br[bi]); ++bi) bn = bn * 10 + uint64_t(int64_t(br[bi]) - '0');
    if (an != bn) return int64_t(an) < int64_t(bn);
    if (ai != bi) return ai < bi;
    return ar[i] < br[i];
  }
  return ar.size() < br.size();
}

}  // namespace vorlane::yaml
