#include "pkg/namesegment/namesegment.h"

#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/utf8.h"

namespace vorlane::namesegment {

namespace {

// What an escape can emit after the opener, and what it can end with.
constexpr std::string_view kEscapeCharacters = "zhudsxbe0123456789abcdef";
constexpr std::string_view kEscapeEndings = "hudse0123456789abcdef";
constexpr std::string_view kHexDigits = "0123456789abcdef";

void appendHex(std::string& out, uint32_t v, int width) {
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(v >> shift) & 0xF];
}

char selectorFor(Rune r) {
  switch (r) {
    case '-': return 'h';
    case '.': return 'd';
    case '/': return 's';
    case '_': return 'u';
    default: return 'x';
  }
}

// One character of a name: a valid rune, or a byte that starts no valid UTF-8 sequence.
struct Char {
  Rune rune;
  int size;
  bool invalid;
};

Char charAt(std::string_view s) {
  utf8::Decoded d = utf8::DecodeRune(s);
  return {d.rune, d.size, d.rune == utf8::kRuneError && d.size == 1};
}

// Lower-case hexadecimal or upper-case: the canonical check after reading refuses the latter.
std::optional<uint32_t> readHex(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v << 4 | uint32_t(d);
  }
  return v;
}

}  // namespace

Option AdmitsLast(RunePredicate predicate) {
  return [predicate = std::move(predicate)](Encoding& e) { e.admitsLast_ = predicate; };
}

Option Reserved(SegmentPredicate predicate) {
  return [predicate = std::move(predicate)](Encoding& e) { e.reserved_ = predicate; };
}

Encoding NewEncoding(Rune opener, RunePredicate alphabet, std::vector<Option> options) {
  if (!alphabet) Fatal("namesegment: NewEncoding needs an alphabet, and was given none");
  if (opener < 0 || opener > 127) {
    Fatal(Sprintf("namesegment: the escape opener %s is not an ASCII character, so the separator would be wider "
                  "than the one character a reader dividing a name assumes",
                  strconv::QuoteRune(opener)));
  }
  if (alphabet(opener)) {
    Fatal(Sprintf("namesegment: the alphabet admits %s, which opens every escape and composes the segment "
                  "separator, so an escape could not be told apart from an opener an author wrote",
                  strconv::QuoteRune(opener)));
  }
  for (char c : kEscapeCharacters) {
    if (!alphabet(c)) {
      Fatal(Sprintf("namesegment: the alphabet does not admit %s, which an escape emits, so an encoded segment "
                    "would leave the alphabet it is encoded into",
                    strconv::QuoteRune(c)));
    }
  }
  Encoding e;
  e.admits_ = std::move(alphabet);
  e.opener_ = char(opener);
  e.separator_ = std::string(2, e.opener_);
  e.absent_ = std::string(1, e.opener_) + "ze";
  for (const Option& option : options) option(e);
  if (e.admitsFirst_ && !e.admitsFirst_(opener)) {
    Fatal(Sprintf("namesegment: the first-character alphabet does not admit %s, which every escape opens with, so "
                  "a segment whose first character is written as an escape would still open with a character that "
                  "alphabet refuses",
                  strconv::QuoteRune(opener)));
  }
  if (e.admitsLast_) {
    for (char c : kEscapeEndings) {
      if (!e.admitsLast_(c)) {
        Fatal(Sprintf("namesegment: the last-character alphabet does not admit %s, which an escape can end with, "
                      "so a segment ending in that escape would leave the alphabet",
                      strconv::QuoteRune(c)));
      }
    }
  }
  if (e.reserved_ && e.reserved_(e.absent_)) {
    Fatal(Sprintf("namesegment: the reserved-name predicate holds for %q, a segment opening with the opener, so "
                  "writing a reserved segment's first character as an escape could not clear it",
                  e.absent_));
  }
  return e;
}

bool Encoding::admitsAt(Rune r, bool last) const {
  if (!admits_(r)) return false;
  return !(last && admitsLast_ && !admitsLast_(r));
}

bool Encoding::keepsAuthoredOpener(std::string_view rest) const {
  if (rest.empty()) return false;
  Char c = charAt(rest);
  if (c.invalid || c.rune == 'z') return false;
  return admitsAt(c.rune, size_t(c.size) == rest.size());
}

void Encoding::appendEscape(std::string& out, Rune r) const {
  out += opener_;
  out += 'z';
  char sel = selectorFor(r);
  out += sel;
  if (sel == 'x') appendHex(out, uint32_t(r), 6);
}

std::string Encoding::Segment(std::string_view name) const {
  if (name.empty()) return absent_;
  std::string out;
  out.reserve(name.size());
  bool firstPlain = false;
  Char first{};
  for (size_t i = 0; i < name.size();) {
    Char c = charAt(name.substr(i));
    bool last = i + size_t(c.size) == name.size();
    if (i == 0) first = c;
    if (c.invalid) {
      out += opener_;
      out += "zb";
      appendHex(out, uint8_t(name[i]), 2);
    } else if (admitsAt(c.rune, last)) {
      out.append(name.substr(i, size_t(c.size)));
      if (i == 0) firstPlain = true;
    } else if (c.rune == Rune(uint8_t(opener_)) && keepsAuthoredOpener(name.substr(i + 1))) {
      out += opener_;
    } else {
      appendEscape(out, c.rune);
    }
    i += size_t(c.size);
  }
  if (firstPlain && ((admitsFirst_ && !admitsFirst_(first.rune)) || (reserved_ && reserved_(out)))) {
    std::string escaped;
    escaped.reserve(out.size() + 9);
    appendEscape(escaped, first.rune);
    escaped.append(out, size_t(first.size));
    return escaped;
  }
  return out;
}

std::optional<std::string> Encoding::ReadSegment(std::string_view segment) const {
  if (segment == absent_) return std::string();
  std::string name;
  name.reserve(segment.size());
  const size_t n = segment.size();
  for (size_t i = 0; i < n;) {
    if (segment[i] != opener_ || n - i < 3 || segment[i + 1] != 'z') {
      name += segment[i++];
      continue;
    }
    switch (segment[i + 2]) {
      case 'd': name += '.'; i += 3; continue;
      case 'h': name += '-'; i += 3; continue;
      case 's': name += '/'; i += 3; continue;
      case 'u': name += '_'; i += 3; continue;
      case 'b': {
        if (n - i < 5) return std::nullopt;
        auto v = readHex(segment.substr(i + 3, 2));
        if (!v) return std::nullopt;
        name += char(uint8_t(*v));
        i += 5;
        continue;
      }
      case 'x': {
        if (n - i < 9) return std::nullopt;
        auto v = readHex(segment.substr(i + 3, 6));
        if (!v) return std::nullopt;
        utf8::AppendRune(name, *v > uint32_t(utf8::kMaxRune) ? utf8::kRuneError : Rune(*v));
        i += 9;
        continue;
      }
      default: return std::nullopt;
    }
  }
  if (Segment(name) != segment) return std::nullopt;
  return name;
}

std::string Encoding::Name(std::span<const std::string> names) const {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator_;
    out += Segment(names[i]);
  }
  return out;
}

std::string Encoding::Name(std::initializer_list<std::string_view> names) const {
  std::vector<std::string> list(names.begin(), names.end());
  return Name(std::span<const std::string>(list));
}

}  // namespace vorlane::namesegment
