// Text: sprig's string functions, with goutils' abbreviation, wrapping and initials.

#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

using S = std::string_view;

std::vector<Rune> runesOf(S s) {
  std::vector<Rune> out;
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    out.push_back(d.rune);
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return out;
}

std::string fromRunes(const std::vector<Rune>& rs) {
  std::string out;
  for (Rune r : rs) utf8::AppendRune(out, r);
  return out;
}

// goutils.AbbreviateFull; its refusals leave "" (sprig ignores the error).
std::string abbreviateFull(S str, int64_t offset, int64_t maxWidth) {
  if (str.empty() || maxWidth < 4) return "";
  const int64_t n = static_cast<int64_t>(str.size());
  if (n <= maxWidth) return std::string(str);
  if (offset > n) offset = n;
  if (n - offset < maxWidth - 3) offset = n - (maxWidth - 3);
  if (offset <= 4) return std::string(str.substr(0, static_cast<size_t>(maxWidth - 3))) + "...";
  if (maxWidth < 7) return "";
  if (offset + maxWidth - 3 < n) return "..." + abbreviateFull(str.substr(static_cast<size_t>(offset)), 0, maxWidth - 3);
  return "..." + std::string(str.substr(static_cast<size_t>(n - (maxWidth - 3))));
}

// goutils.WrapCustom, which counts bytes.
std::string wrapCustom(S str, int64_t wrapLength, S newLine, bool wrapLongWords) {
  if (str.empty()) return "";
  if (newLine.empty()) newLine = "\n";
  if (wrapLength < 1) wrapLength = 1;
  const size_t len = str.size(), wl = static_cast<size_t>(wrapLength);
  size_t offset = 0;
  std::string out;
  while (len - offset > wl) {
    if (str[offset] == ' ') {
      offset++;
      continue;
    }
    size_t end = std::min(wl + offset + 1, len);
    ptrdiff_t space = strings::LastIndex(str.substr(offset, end - offset), " ");
    if (space >= 0) {
      out.append(str.substr(offset, static_cast<size_t>(space)));
      out.append(newLine);
      offset += static_cast<size_t>(space) + 1;
    } else if (wrapLongWords) {
      out.append(str.substr(offset, wl));
      out.append(newLine);
      offset += wl;
    } else {
      size_t from = wl + offset;
      ptrdiff_t index = strings::IndexByte(str.substr(from), ' ');
      if (index < 0) {
        out.append(str.substr(offset));
        offset = len;
      } else {
        out.append(str.substr(offset, from + static_cast<size_t>(index) - offset));
        out.append(newLine);
        offset = from + static_cast<size_t>(index) + 1;
      }
    }
  }
  out.append(str.substr(offset));
  return out;
}

// Go's strings.Title word separators.
bool isSeparator(Rune r) {
  if (r <= 0x7F) {
    if ((r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_') return false;
    return true;
  }
  if (unicode::IsLetter(r) || unicode::IsDigit(r)) return false;
  return unicode::IsSpace(r);
}

std::string title(S s) {
  Rune prev = ' ';
  return strings::Map(
      [&prev](Rune r) {
        Rune out = isSeparator(prev) ? unicode::ToTitle(r) : r;
        prev = r;
        return out;
      },
      s);
}

std::string untitle(S s) {
  if (s.empty()) return "";
  std::vector<Rune> rs = runesOf(s);
  bool next = true;
  for (Rune& r : rs) {
    if (unicode::IsSpace(r)) {
      next = true;
    } else if (next) {
      r = unicode::ToLower(r);
      next = false;
    }
  }
  return fromRunes(rs);
}

std::string swapcase(S s) {
  if (s.empty()) return "";
  std::vector<Rune> rs = runesOf(s);
  bool whitespace = true;
  for (Rune& r : rs) {
    if (unicode::IsUpper(r) || unicode::IsTitle(r)) {
      r = unicode::ToLower(r);
      whitespace = false;
    } else if (unicode::IsLower(r)) {
      r = whitespace ? unicode::ToTitle(r) : unicode::ToUpper(r);
      whitespace = false;
    } else {
      whitespace = unicode::IsSpace(r);
    }
  }
  return fromRunes(rs);
}

// goutils reads these byte by byte, each byte taken as a rune of its own value.
std::string initials(S s) {
  std::string out;
  bool gap = true;
  for (unsigned char c : s) {
    if (unicode::IsSpace(c)) {
      gap = true;
    } else if (gap) {
      utf8::AppendRune(out, c);
      gap = false;
    }
  }
  return out;
}

std::string nospace(S s) {
  std::string out;
  bool removed = false;
  for (unsigned char c : s) {
    if (unicode::IsSpace(c)) {
      removed = true;
    } else {
      utf8::AppendRune(out, c);
    }
  }
  return removed ? out : std::string(s);
}

// The size of indent's result: the pad before every line.
size_t indentedSize(int64_t spaces, S v) {
  const size_t lines = static_cast<size_t>(strings::Count(v, "\n")) + 1;
  return SizeAdd(v.size(), SizeMul(spaces > 0 ? static_cast<size_t>(spaces) : 0, lines));
}

// The size of strings.Replace's result (an empty old matches before every rune and at the end).
size_t replacedSize(S v, S old, S with) {
  const size_t n = static_cast<size_t>(old.empty() ? utf8::RuneCount(v) + 1 : strings::Count(v, old));
  return SizeAdd(v.size() - n * old.size(), SizeMul(n, with.size()));
}

// What splitting takes: a value (and perMap more for a map's keys) and the text per part.
size_t splitSize(S v, S sep, size_t perItem) {
  const size_t n = static_cast<size_t>(sep.empty() ? utf8::RuneCount(v) : strings::Count(v, sep)) + 1;
  return SizeAdd(v.size(), SizeMul(n, perItem * (sizeof(Value) + sizeof(std::string))));
}

std::string indent(int64_t spaces, S v) {
  std::string pad = spaces > 0 ? std::string(static_cast<size_t>(spaces), ' ') : "";
  return pad + strings::ReplaceAll(v, "\n", "\n" + pad);
}

Value stringMap(const std::vector<std::string>& parts) {
  std::map<std::string, Value, std::less<>> m;
  for (size_t i = 0; i < parts.size(); i++) m["_" + strconv::Itoa(static_cast<int64_t>(i))] = Value::String(parts[i]);
  return Value::Map(std::move(m), &types::StringMap);
}

Value strings_(const std::vector<std::string>& items) {
  std::vector<Value> vs;
  for (const auto& s : items) vs.push_back(Value::String(s));
  return Value::List(std::move(vs), &types::StringList);
}

Error sliceBounds(int64_t lo, int64_t hi, size_t cap) {
  if (hi < 0) return Panic(Sprintf("runtime error: slice bounds out of range [:%d]", hi));
  if (static_cast<uint64_t>(hi) > cap) {
    return Panic(Sprintf("runtime error: slice bounds out of range [:%d] with length %d", hi, cap));
  }
  return Panic(Sprintf("runtime error: slice bounds out of range [%d:%d]", lo, hi));
}

}  // namespace

// sprig's toStrings: nil items are dropped, the rest written with strval; a value that is no list
// gives a list of its own text.
std::vector<std::string> StrSlice(const Value& v) {
  std::vector<std::string> out;
  if (v.kind() == Kind::kList) {
    bool stringList = v.type()->elem != nullptr && v.type()->elem->kind == Kind::kString;
    for (size_t i = 0; i < v.Len(); i++) {
      Value item = v.At(i);
      if (!stringList && (!item.IsValid() || item.kind() == Kind::kInterface)) continue;
      out.push_back(Strval(item));
    }
    return out;
  }
  if (!v.IsValid() || v.kind() == Kind::kInterface) return out;
  out.push_back(Strval(v));
  return out;
}

void AddTextFuncs(FuncMap& m) {
  const Type* str = &types::String;
  const Type* any = &types::Interface;
  const Type* integer = &types::Int;
  auto s = [](std::span<const Value> a, size_t i) { return a[i].AsString(); };
  auto text = [](std::string t) -> Result<Value> { return Value::String(std::move(t)); };
  auto unary = [&](std::string (*f)(S)) {
    return Fn({str}, str, [f, s, text](std::span<const Value> a) { return text(f(s(a, 0))); });
  };

  m["hello"] = Fn({}, str, [text](std::span<const Value>) { return text("Hello!"); });
  m["abbrev"] = Fn({integer, str}, str, [=](std::span<const Value> a) {
    int64_t width = a[0].AsInt();
    if (width < 4) return text(std::string(s(a, 1)));
    return text(abbreviateFull(s(a, 1), 0, width));
  });
  m["abbrevboth"] = Fn({integer, integer, str}, str, [=](std::span<const Value> a) {
    int64_t left = a[0].AsInt(), right = a[1].AsInt();
    if (right < 4 || (left > 0 && right < 7)) return text(std::string(s(a, 2)));
    return text(abbreviateFull(s(a, 2), left, right));
  });
  m["trunc"] = Fn({integer, str}, str, [=](std::span<const Value> a) {
    int64_t c = a[0].AsInt();
    S v = s(a, 1);
    int64_t n = static_cast<int64_t>(v.size());
    if (c < 0 && n + c > 0) return text(std::string(v.substr(static_cast<size_t>(n + c))));
    if (c >= 0 && n > c) return text(std::string(v.substr(0, static_cast<size_t>(c))));
    return text(std::string(v));
  });
  m["trim"] = unary([](S v) { return std::string(strings::TrimSpace(v)); });
  m["upper"] = unary([](S v) { return strings::ToUpper(v); });
  m["lower"] = unary([](S v) { return strings::ToLower(v); });
  m["title"] = unary(title);
  m["untitle"] = unary(untitle);
  m["substr"] = Fn({integer, integer, str}, str, [=](std::span<const Value> a) -> Result<Value> {
    int64_t start = a[0].AsInt(), end = a[1].AsInt();
    S v = s(a, 2);
    const int64_t n = static_cast<int64_t>(v.size());
    if (start < 0) {
      if (end < 0 || end > n) return std::unexpected(sliceBounds(0, end, v.size()));
      return text(std::string(v.substr(0, static_cast<size_t>(end))));
    }
    if (end < 0 || end > n) {
      if (start > n) return std::unexpected(sliceBounds(start, n, v.size()));
      return text(std::string(v.substr(static_cast<size_t>(start))));
    }
    if (start > end) return std::unexpected(sliceBounds(start, end, v.size()));
    return text(std::string(v.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))));
  });
  m["repeat"] = SizedFn({integer, str}, str, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    const int64_t count = a[0].AsInt();
    const S v = s(a, 1);
    if (count < 0) return std::unexpected(Panic("strings: negative Repeat count"));
    if (!v.empty() && static_cast<uint64_t>(count) > static_cast<uint64_t>(INT64_MAX) / v.size()) {
      return std::unexpected(Panic("strings: Repeat output length overflow"));
    }
    if (Error err = Room(v.size() * static_cast<size_t>(count), room)) return std::unexpected(err);
    return text(strings::Repeat(v, count));
  });
  auto trimAll = Fn({str, str}, str, [=](std::span<const Value> a) { return text(std::string(strings::Trim(s(a, 1), s(a, 0)))); });
  m["trimall"] = trimAll;
  m["trimAll"] = trimAll;
  m["trimSuffix"] = Fn({str, str}, str, [=](std::span<const Value> a) { return text(std::string(strings::TrimSuffix(s(a, 1), s(a, 0)))); });
  m["trimPrefix"] = Fn({str, str}, str, [=](std::span<const Value> a) { return text(std::string(strings::TrimPrefix(s(a, 1), s(a, 0)))); });
  m["nospace"] = unary(nospace);
  m["initials"] = unary(initials);
  m["swapcase"] = unary(swapcase);
  m["wrap"] = Fn({integer, str}, str, [=](std::span<const Value> a) { return text(wrapCustom(s(a, 1), a[0].AsInt(), "", false)); });
  m["wrapWith"] = SizedFn({integer, str, str}, str, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    // At most one break per byte of the text.
    if (Error err = Room(SizeAdd(s(a, 2).size(), SizeMul(s(a, 2).size(), s(a, 1).size())), room)) return std::unexpected(err);
    return text(wrapCustom(s(a, 2), a[0].AsInt(), s(a, 1), true));
  });
  auto test = [&](bool (*f)(S, S)) {
    return Fn({str, str}, &types::Bool, [f, s](std::span<const Value> a) -> Result<Value> { return Value::Bool(f(s(a, 1), s(a, 0))); });
  };
  m["contains"] = test([](S a, S b) { return strings::Contains(a, b); });
  m["hasPrefix"] = test([](S a, S b) { return strings::HasPrefix(a, b); });
  m["hasSuffix"] = test([](S a, S b) { return strings::HasSuffix(a, b); });
  m["quote"] = VariadicFn({any}, str, [=](std::span<const Value> a) {
    std::vector<std::string> out;
    for (const Value& v : a) {
      if (v.IsValid() && v.kind() != Kind::kInterface) out.push_back(strconv::Quote(Strval(v)));
    }
    return text(strings::Join(out, " "));
  });
  m["squote"] = VariadicFn({any}, str, [=](std::span<const Value> a) {
    std::vector<std::string> out;
    for (const Value& v : a) {
      if (v.IsValid() && v.kind() != Kind::kInterface) out.push_back("'" + v.ToString() + "'");
    }
    return text(strings::Join(out, " "));
  });
  m["cat"] = VariadicFn({any}, str, [=](std::span<const Value> a) {
    std::vector<std::string> out;
    for (const Value& v : a) {
      if (v.IsValid() && v.kind() != Kind::kInterface) out.push_back(v.ToString());
    }
    return text(strings::Join(out, " "));
  });
  m["indent"] = SizedFn({integer, str}, str, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (a[0].AsInt() < 0) return std::unexpected(Panic("strings: negative Repeat count"));
    if (Error err = Room(indentedSize(a[0].AsInt(), s(a, 1)), room)) return std::unexpected(err);
    return text(indent(a[0].AsInt(), s(a, 1)));
  });
  m["nindent"] = SizedFn({integer, str}, str, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (a[0].AsInt() < 0) return std::unexpected(Panic("strings: negative Repeat count"));
    if (Error err = Room(SizeAdd(indentedSize(a[0].AsInt(), s(a, 1)), 1), room)) return std::unexpected(err);
    return text("\n" + indent(a[0].AsInt(), s(a, 1)));
  });
  m["replace"] = SizedFn({str, str, str}, str, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (Error err = Room(replacedSize(s(a, 2), s(a, 0), s(a, 1)), room)) return std::unexpected(err);
    return text(strings::ReplaceAll(s(a, 2), s(a, 0), s(a, 1)));
  });
  m["plural"] = Fn({str, str, integer}, str, [=](std::span<const Value> a) {
    return text(std::string(a[2].AsInt() == 1 ? s(a, 0) : s(a, 1)));
  });
  m["toString"] = Fn({any}, str, [=](std::span<const Value> a) { return text(Strval(a[0])); });
  m["split"] = Fn({str, str}, &types::StringMap, [=](std::span<const Value> a) -> Result<Value> {
    return stringMap(strings::Split(s(a, 1), s(a, 0)));
  });
  m["splitn"] = SizedFn({str, integer, str}, &types::StringMap, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (Error err = Room(splitSize(s(a, 2), s(a, 0), 2), room)) return std::unexpected(err);
    return stringMap(strings::SplitN(s(a, 2), s(a, 0), a[1].AsInt()));
  });
  m["splitList"] = SizedFn({str, str}, &types::StringList, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    if (Error err = Room(splitSize(s(a, 1), s(a, 0), 1), room)) return std::unexpected(err);
    return strings_(strings::Split(s(a, 1), s(a, 0)));
  });
  m["toStrings"] = Fn({any}, &types::StringList, [](std::span<const Value> a) -> Result<Value> { return strings_(StrSlice(a[0])); });
  m["join"] = SizedFn({str, any}, str, [=](std::span<const Value> a, Func::Room room) -> Result<Value> {
    std::vector<std::string> items = StrSlice(a[1]);
    size_t n = SizeMul(items.empty() ? 0 : items.size() - 1, s(a, 0).size());
    for (const std::string& item : items) n = SizeAdd(n, item.size());
    if (Error err = Room(n, room)) return std::unexpected(err);
    return text(strings::Join(items, s(a, 0)));
  });
  m["sortAlpha"] = Fn({any}, &types::StringList, [](std::span<const Value> a) -> Result<Value> {
    if (a[0].kind() != Kind::kList) return strings_({Strval(a[0])});
    std::vector<std::string> items = StrSlice(a[0]);
    std::sort(items.begin(), items.end());
    return strings_(items);
  });
}

}  // namespace vorlane::tmpl::lib
