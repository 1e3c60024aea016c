#include "platform/regex/regex.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/utf8.h"

namespace vorlane::regex {

std::string SyntaxError::Text() const { return "error parsing regexp: " + Code + ": `" + Expr + "`"; }

Result<Regexp> Regexp::Compile(std::string_view expr) {
  auto engine = CompileEngine(expr);
  if (!engine) return std::unexpected(engine.error());
  Regexp re(std::string(expr), std::move(*engine));
  re.names_ = re.engine_->SubexpNames();
  return re;
}

bool Regexp::Available() { return EngineAvailable(); }

namespace {

// The text as the engine sees it. Go reads each invalid byte as U+FFFD; RE2 would let no pattern
// match such a byte, so invalid text is matched with each invalid byte spelled as U+FFFD, and
// offsets are mapped back to the text as given.
class Subject {
 public:
  explicit Subject(std::string_view s) : original_(s), view_(s) {
    if (utf8::ValidString(s)) return;
    for (size_t i = 0; i < s.size();) {
      auto d = utf8::DecodeRune(s.substr(i));
      if (d.rune == utf8::kRuneError && d.size == 1) {
        for (int k = 0; k < 3; ++k) toOriginal_.push_back(i);
        buf_.append("\xEF\xBF\xBD");
      } else {
        for (int k = 0; k < d.size; ++k) toOriginal_.push_back(i + k);
        buf_.append(s.substr(i, d.size));
      }
      i += d.size;
    }
    toOriginal_.push_back(s.size());
    view_ = buf_;
  }

  std::string_view view() const { return view_; }
  // The offset in the text as given of an offset at a rune boundary of view().
  size_t Original(size_t off) const { return toOriginal_.empty() ? off : toOriginal_[off]; }
  ptrdiff_t Original(ptrdiff_t off) const { return off < 0 ? off : static_cast<ptrdiff_t>(Original(static_cast<size_t>(off))); }
  std::vector<ptrdiff_t> Original(const std::vector<ptrdiff_t>& caps) const {
    if (toOriginal_.empty()) return caps;
    std::vector<ptrdiff_t> out(caps.size());
    for (size_t i = 0; i < caps.size(); ++i) out[i] = Original(caps[i]);
    return out;
  }
  std::string_view Slice(size_t begin, size_t end) const {
    size_t b = Original(begin);
    return original_.substr(b, Original(end) - b);
  }

 private:
  std::string_view original_;
  std::string_view view_;
  std::string buf_;
  std::vector<size_t> toOriginal_;
};

std::vector<ptrdiff_t> newCaps(int numSubexp) { return std::vector<ptrdiff_t>(2 * (numSubexp + 1), -1); }

std::string group(std::string_view s, const std::vector<ptrdiff_t>& caps, size_t i) {
  if (caps[2 * i] < 0) return "";
  return std::string(s.substr(caps[2 * i], caps[2 * i + 1] - caps[2 * i]));
}

// The width of the rune at pos, for stepping past an empty match; 1 at the end of the text.
size_t stepAt(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 1;
  return static_cast<size_t>(utf8::DecodeRune(s.substr(pos)).size);
}

}  // namespace

bool Regexp::MatchString(std::string_view s) const {
  Subject subject(s);
  // No bounds asked: the engine answers from its fastest path, and nothing is allocated.
  std::vector<ptrdiff_t> caps;
  return engine_->Exec(subject.view(), 0, caps);
}

std::vector<size_t> Regexp::FindStringIndex(std::string_view s) const {
  Subject subject(s);
  std::vector<ptrdiff_t> caps(2, -1);
  if (!engine_->Exec(subject.view(), 0, caps)) return {};
  return {subject.Original(static_cast<size_t>(caps[0])), subject.Original(static_cast<size_t>(caps[1]))};
}

std::string Regexp::FindString(std::string_view s) const {
  auto loc = FindStringIndex(s);
  if (loc.empty()) return "";
  return std::string(s.substr(loc[0], loc[1] - loc[0]));
}

std::vector<std::string> Regexp::FindStringSubmatch(std::string_view s) const {
  Subject subject(s);
  auto caps = newCaps(NumSubexp());
  if (!engine_->Exec(subject.view(), 0, caps)) return {};
  caps = subject.Original(caps);
  std::vector<std::string> out;
  for (size_t i = 0; i < caps.size() / 2; ++i) out.push_back(group(s, caps, i));
  return out;
}

template <class Deliver>
void Regexp::allMatches(std::string_view s, int n, Deliver deliver) const {
  Subject subject(s);
  std::string_view text = subject.view();
  if (n < 0) n = static_cast<int>(text.size()) + 1;
  auto caps = newCaps(NumSubexp());
  ptrdiff_t prevMatchEnd = -1;
  for (size_t pos = 0, i = 0; static_cast<int>(i) < n && pos <= text.size();) {
    std::fill(caps.begin(), caps.end(), -1);
    if (!engine_->Exec(text, pos, caps)) break;
    bool accept = true;
    if (static_cast<size_t>(caps[1]) == pos) {
      // An empty match right after the previous match is not a match of its own.
      if (caps[0] == prevMatchEnd) accept = false;
      pos += stepAt(text, pos);
    } else {
      pos = static_cast<size_t>(caps[1]);
    }
    prevMatchEnd = caps[1];
    if (accept) {
      deliver(subject.Original(caps));
      ++i;
    }
  }
}

std::vector<std::string> Regexp::FindAllString(std::string_view s, int n) const {
  std::vector<std::string> out;
  allMatches(s, n, [&](const std::vector<ptrdiff_t>& caps) { out.push_back(group(s, caps, 0)); });
  return out;
}

std::vector<std::vector<size_t>> Regexp::FindAllStringIndex(std::string_view s, int n) const {
  std::vector<std::vector<size_t>> out;
  allMatches(s, n, [&](const std::vector<ptrdiff_t>& caps) {
    out.push_back({static_cast<size_t>(caps[0]), static_cast<size_t>(caps[1])});
  });
  return out;
}

std::vector<std::vector<std::string>> Regexp::FindAllStringSubmatch(std::string_view s, int n) const {
  std::vector<std::vector<std::string>> out;
  allMatches(s, n, [&](const std::vector<ptrdiff_t>& caps) {
    std::vector<std::string> m;
    for (size_t i = 0; i < caps.size() / 2; ++i) m.push_back(group(s, caps, i));
    out.push_back(std::move(m));
  });
  return out;
}

namespace {

bool isNameByte(unsigned char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads "$name" or "${name}" at the start of t (which begins with '$'), as Go's extract: the name
// and the rest of t, or false when t does not begin with a well-formed reference.
bool extract(std::string_view t, std::string_view& name, std::string_view& rest) {
  if (t.size() < 2 || t[0] != '$') return false;
  bool brace = false;
  size_t i = 1;
  if (t[1] == '{') {
    brace = true;
    i = 2;
  }
  size_t start = i;
  // Go reads letters, digits and '_' as the name (Unicode letters too; a pattern's group names
  // are ASCII words, so bytes suffice to find where the name ends).
  while (i < t.size() && (isNameByte(static_cast<unsigned char>(t[i])) || static_cast<unsigned char>(t[i]) >= 0x80)) {
    if (static_cast<unsigned char>(t[i]) >= 0x80) {
      auto d = utf8::DecodeRune(t.substr(i));
      if (d.rune == utf8::kRuneError) break;
      i += d.size;
      continue;
    }
    ++i;
  }
  if (i == start) return false;
  name = t.substr(start, i - start);
  if (brace) {
    if (i >= t.size() || t[i] != '}') return false;
    ++i;
  }
  rest = t.substr(i);
  return true;
}

// The group number a name spells, or -1 when it is not all digits (or too large).
int groupNumber(std::string_view name) {
  int num = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    if (num >= 100000000) return -1;
    num = num * 10 + (c - '0');
  }
  return num;
}

}  // namespace

void Regexp::expand(std::string& out, std::string_view tmpl, std::string_view src,
                    const std::vector<ptrdiff_t>& caps) const {
  while (!tmpl.empty()) {
    size_t dollar = tmpl.find('$');
    if (dollar == std::string_view::npos) break;
    out.append(tmpl.substr(0, dollar));
    tmpl = tmpl.substr(dollar);
    if (tmpl.size() > 1 && tmpl[1] == '$') {
      out.push_back('$');
      tmpl = tmpl.substr(2);
      continue;
    }
    std::string_view name, rest;
    if (!extract(tmpl, name, rest)) {
      // A malformed reference stands as written.
      out.push_back('$');
      tmpl = tmpl.substr(1);
      continue;
    }
    tmpl = rest;
    int num = groupNumber(name);
    if (num >= 0) {
      if (2 * static_cast<size_t>(num) < caps.size() && caps[2 * num] >= 0) {
        out.append(src.substr(caps[2 * num], caps[2 * num + 1] - caps[2 * num]));
      }
      continue;
    }
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name && caps[2 * i] >= 0) {
        out.append(src.substr(caps[2 * i], caps[2 * i + 1] - caps[2 * i]));
        break;
      }
    }
  }
  out.append(tmpl);
}

namespace {

// Go's replaceAll loop: repl appends the replacement of one match. Nothing once the result
// passes maxBytes, checked as it grows.
template <class Repl>
std::optional<std::string> replaceAll(const Engine& engine, int numSubexp, std::string_view src, size_t maxBytes,
                                      Repl repl) {
  Subject subject(src);
  std::string_view text = subject.view();
  std::string out;
  auto caps = newCaps(numSubexp);
  size_t lastMatchEnd = 0;
  size_t searchPos = 0;
  while (searchPos <= text.size()) {
    std::fill(caps.begin(), caps.end(), -1);
    if (!engine.Exec(text, searchPos, caps)) break;
    size_t begin = static_cast<size_t>(caps[0]), end = static_cast<size_t>(caps[1]);
    out.append(subject.Slice(lastMatchEnd, begin));
    // No replacement for an empty match right after another match, else patterns that match
    // both empty and non-empty text would replace twice.
    if (end > lastMatchEnd || begin == 0) repl(out, subject.Original(caps));
    if (out.size() > maxBytes) return std::nullopt;
    lastMatchEnd = end;
    size_t width = stepAt(text, searchPos);
    if (searchPos + width > end) {
      searchPos += width;
    } else if (searchPos + 1 > end) {
      ++searchPos;
    } else {
      searchPos = end;
    }
  }
  out.append(subject.Slice(lastMatchEnd, text.size()));
  if (out.size() > maxBytes) return std::nullopt;
  return out;
}

}  // namespace

std::string Regexp::ReplaceAllString(std::string_view src, std::string_view repl) const {
  return *ReplaceAllString(src, repl, SIZE_MAX);
}

std::optional<std::string> Regexp::ReplaceAllString(std::string_view src, std::string_view repl, size_t maxBytes) const {
  return replaceAll(*engine_, NumSubexp(), src, maxBytes,
                    [&](std::string& out, const std::vector<ptrdiff_t>& caps) { expand(out, repl, src, caps); });
}

std::string Regexp::ReplaceAllLiteralString(std::string_view src, std::string_view repl) const {
  return *ReplaceAllLiteralString(src, repl, SIZE_MAX);
}

std::optional<std::string> Regexp::ReplaceAllLiteralString(std::string_view src, std::string_view repl,
                                                           size_t maxBytes) const {
  return replaceAll(*engine_, NumSubexp(), src, maxBytes,
                    [&](std::string& out, const std::vector<ptrdiff_t>&) { out.append(repl); });
}

std::vector<std::string> Regexp::Split(std::string_view s, int n) const {
  if (n == 0) return {};
  if (!expr_.empty() && s.empty()) return {""};
  auto matches = FindAllStringIndex(s, n);
  std::vector<std::string> out;
  size_t beg = 0, end = 0;
  for (const auto& m : matches) {
    if (n > 0 && static_cast<int>(out.size()) == n - 1) break;
    end = m[0];
    if (m[1] != 0) out.emplace_back(s.substr(beg, end - beg));
    beg = m[1];
  }
  if (end != s.size()) out.emplace_back(s.substr(beg));
  return out;
}

std::string QuoteMeta(std::string_view s) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) {
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

Result<bool> MatchString(std::string_view pattern, std::string_view s) {
  auto re = Regexp::Compile(pattern);
  if (!re) return std::unexpected(re.error());
  return re->MatchString(s);
}

}  // namespace vorlane::regex
