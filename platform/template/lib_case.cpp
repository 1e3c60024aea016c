// snakecase, kebabcase and camelcase: huandu/xstrings' word model (runs of upper-case letters,
// letters, numbers, punctuation, connectors and other runes; Han characters are not letters
// for it) and its rules for joining the words again.

#include "platform/base/unicode.h"
#include "platform/base/utf8.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

using utf8::kRuneError;

enum class Word { kInvalid, kNumber, kUpper, kAlphabet, kConnector, kPunct, kOther };

bool isConnector(Rune r) { return r == '-' || r == '_' || unicode::IsSpace(r); }

bool isAlphabet(Rune r) {
  if (!unicode::IsLetter(r)) return false;
  if (r < 0x3400) return true;
  if (r >= 0x4E00 && r <= 0x9FCC) return false;
  if (r >= 0x3400 && r <= 0x4D85) return false;
  if (r >= 0x20000 && r <= 0x2B81D) return false;
  return true;
}

struct Decoded {
  Rune r;
  size_t size;
};

// The next rune that decodes, with the bytes before it that do not; prev when none does.
Decoded nextValidRune(std::string_view s, Rune prev) {
  size_t size = 0;
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    size += static_cast<size_t>(d.size);
    if (d.rune != kRuneError) return {d.rune, size};
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return {prev, size};
}

struct NextWord {
  Word type = Word::kInvalid;
  std::string_view word, remaining;
};

NextWord nextWord(std::string_view str) {
  NextWord out;
  if (str.empty()) return out;
  std::string_view remaining = str;
  Decoded d = nextValidRune(remaining, kRuneError);
  size_t offset = d.size;
  if (d.r == kRuneError) {
    out.word = str.substr(0, offset);
    out.remaining = str.substr(offset);
    return out;
  }
  Rune r = d.r;
  auto take = [&](size_t size) { remaining.remove_prefix(size); };
  auto run = [&](auto keep) {
    while (!remaining.empty()) {
      d = nextValidRune(remaining, r);
      r = d.r;
      if (!keep(r)) break;
      offset += d.size;
      take(d.size);
    }
  };
  if (isConnector(r)) {
    out.type = Word::kConnector;
    take(d.size);
    run(isConnector);
  } else if (unicode::IsPunct(r)) {
    out.type = Word::kPunct;
    take(d.size);
    run([](Rune x) { return unicode::IsPunct(x); });
  } else if (unicode::IsUpper(r)) {
    out.type = Word::kUpper;
    take(d.size);
    if (!remaining.empty()) {
      d = nextValidRune(remaining, r);
      r = d.r;
      if (unicode::IsUpper(r)) {
        size_t prevSize = d.size;
        offset += d.size;
        take(d.size);
        while (!remaining.empty()) {
          d = nextValidRune(remaining, r);
          r = d.r;
          if (!unicode::IsUpper(r)) break;
          prevSize = d.size;
          offset += d.size;
          take(d.size);
        }
        // "HTMLParser": the last capital opens the next word.
        if (!remaining.empty() && isAlphabet(r)) {
          offset -= prevSize;
          remaining = str.substr(offset);
        }
      } else if (isAlphabet(r)) {
        offset += d.size;
        take(d.size);
        run([](Rune x) { return isAlphabet(x) && !unicode::IsUpper(x); });
      }
    }
  } else if (isAlphabet(r)) {
    out.type = Word::kAlphabet;
    take(d.size);
    run([](Rune x) { return isAlphabet(x) && !unicode::IsUpper(x); });
  } else if (unicode::IsNumber(r)) {
    out.type = Word::kNumber;
    take(d.size);
    run([](Rune x) { return unicode::IsNumber(x); });
  } else {
    out.type = Word::kOther;
    take(d.size);
    while (!remaining.empty()) {
      d = nextValidRune(remaining, r);
      r = d.r;
      if (d.size == 0 || isConnector(r) || isAlphabet(r) || unicode::IsNumber(r) || unicode::IsPunct(r)) break;
      offset += d.size;
      take(d.size);
    }
  }
  out.word = str.substr(0, offset);
  out.remaining = remaining;
  return out;
}

void toLower(std::string& buf, Word type, std::string_view s, Rune connector) {
  if (type != Word::kUpper && type != Word::kConnector) {
    buf.append(s);
    return;
  }
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    s.remove_prefix(static_cast<size_t>(d.size));
    if (isConnector(d.rune)) {
      utf8::AppendRune(buf, connector);
    } else if (unicode::IsUpper(d.rune)) {
      utf8::AppendRune(buf, unicode::ToLower(d.rune));
    } else {
      utf8::AppendRune(buf, d.rune);
    }
  }
}

std::string camelCaseToLowerCase(std::string_view str, Rune connector) {
  if (str.empty()) return "";
  std::string buf;
  NextWord w = nextWord(str);
  auto advance = [&] { w = nextWord(w.remaining); };
  auto sep = [&] { utf8::AppendRune(buf, connector); };
  while (!w.remaining.empty()) {
    if (w.type != Word::kConnector) toLower(buf, w.type, w.word, connector);
    Word prev = w.type;
    std::string_view last = w.word;
    advance();
    switch (prev) {
      case Word::kNumber:
        while (w.type == Word::kAlphabet || w.type == Word::kNumber) {
          toLower(buf, w.type, w.word, connector);
          advance();
        }
        if (w.type != Word::kInvalid && w.type != Word::kPunct && w.type != Word::kConnector) sep();
        break;
      case Word::kConnector:
        toLower(buf, prev, last, connector);
        break;
      case Word::kPunct:
        break;
      default: {
        if (w.type != Word::kNumber) {
          if (w.type != Word::kConnector && w.type != Word::kPunct) sep();
          break;
        }
        if (w.remaining.empty()) break;
        std::string_view number = w.word;
        advance();
        if (w.type != Word::kAlphabet) {
          toLower(buf, Word::kNumber, number, connector);
          if (w.type != Word::kConnector && w.type != Word::kPunct) sep();
          break;
        }
        sep();
        toLower(buf, Word::kNumber, number, connector);
        while (w.type == Word::kAlphabet || w.type == Word::kNumber) {
          toLower(buf, w.type, w.word, connector);
          advance();
        }
        if (w.type != Word::kInvalid && w.type != Word::kConnector && w.type != Word::kPunct) sep();
        break;
      }
    }
  }
  toLower(buf, w.type, w.word, connector);
  return buf;
}

std::string camelCase(std::string_view str) {
  if (str.empty()) return "";
  std::string buf;
  Rune r0 = 0, r1 = 0;
  size_t size = 0;
  while (!str.empty()) {
    utf8::Decoded d = utf8::DecodeRune(str);
    r0 = d.rune;
    size = static_cast<size_t>(d.size);
    str.remove_prefix(size);
    if (!isConnector(r0)) {
      r0 = unicode::ToUpper(r0);
      break;
    }
    utf8::AppendRune(buf, r0);
  }
  if (str.empty()) {
    if (size != 0) utf8::AppendRune(buf, r0);
    return buf;
  }
  while (!str.empty()) {
    r1 = r0;
    utf8::Decoded d = utf8::DecodeRune(str);
    r0 = d.rune;
    str.remove_prefix(static_cast<size_t>(d.size));
    if (isConnector(r0) && isConnector(r1)) {
      utf8::AppendRune(buf, r1);
      continue;
    }
    if (isConnector(r1)) {
      r0 = unicode::ToUpper(r0);
    } else {
      r0 = unicode::ToLower(r0);
      utf8::AppendRune(buf, r1);
    }
  }
  utf8::AppendRune(buf, r0);
  return buf;
}

}  // namespace

void AddCaseFuncs(FuncMap& m) {
  const Type* str = &types::String;
  auto text = [](std::string t) -> Result<Value> { return Value::String(std::move(t)); };
  m["snakecase"] = Fn({str}, str, [=](std::span<const Value> a) { return text(camelCaseToLowerCase(a[0].AsString(), '_')); });
  m["kebabcase"] = Fn({str}, str, [=](std::span<const Value> a) { return text(camelCaseToLowerCase(a[0].AsString(), '-')); });
  m["camelcase"] = Fn({str}, str, [=](std::span<const Value> a) { return text(camelCase(a[0].AsString())); });
}

}  // namespace vorlane::tmpl::lib
