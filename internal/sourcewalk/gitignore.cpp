#include "internal/sourcewalk/gitignore.h"

#include <cctype>

namespace vorlane::sourcewalk::gitignore {

namespace {

// kAbortAll: no shift of an outer "*" can help; kAbortToStarStar: only an outer "**" can.
enum class Wild { kMatch, kNoMatch, kAbortAll, kAbortToStarStar };

bool inClass(std::string_view name, unsigned char c, bool& known) {
  known = true;
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  known = false;
  return false;
}

Wild wild(std::string_view p, std::string_view t, bool pathname) {
  size_t pi = 0, ti = 0;
  while (pi < p.size()) {
    const char pc = p[pi];
    if (ti >= t.size() && pc != '*') return Wild::kAbortAll;
    const unsigned char tc = ti < t.size() ? static_cast<unsigned char>(t[ti]) : 0;
    switch (pc) {
      case '\\':
        // An escaped character is literal; a trailing backslash matches nothing.
        if (++pi >= p.size() || static_cast<unsigned char>(p[pi]) != tc) return Wild::kNoMatch;
        ++pi;
        ++ti;
        continue;
      case '?':
        if (pathname && tc == '/') return Wild::kNoMatch;
        ++pi;
        ++ti;
        continue;
      case '*': {
        bool crossesSlash;
        if (pi + 1 < p.size() && p[pi + 1] == '*') {
          const size_t first = pi;
          while (pi < p.size() && p[pi] == '*') ++pi;
          const bool afterSlash = first == 0 || p[first - 1] == '/';
          const bool beforeSlash = pi == p.size() || p[pi] == '/' || (p[pi] == '\\' && pi + 1 < p.size() && p[pi + 1] == '/');
          if (!pathname) {
            crossesSlash = true;
          } else if (afterSlash && beforeSlash) {
            // "**/" also matches no directory at all.
            if (pi < p.size() && p[pi] == '/' && wild(p.substr(pi + 1), t.substr(ti), pathname) == Wild::kMatch) {
              return Wild::kMatch;
            }
            crossesSlash = true;
          } else {
            crossesSlash = false;  // any other run of stars is one star
          }
        } else {
          ++pi;
          crossesSlash = !pathname;
        }
        if (pi == p.size()) {
          if (!crossesSlash && t.substr(ti).find('/') != std::string_view::npos) return Wild::kAbortToStarStar;
          return Wild::kMatch;
        }
        for (;; ++ti) {
          Wild r = wild(p.substr(pi), t.substr(ti), pathname);
          if (r != Wild::kNoMatch && (!crossesSlash || r != Wild::kAbortToStarStar)) return r;
          if (ti >= t.size()) break;
          if (!crossesSlash && t[ti] == '/') return Wild::kAbortToStarStar;
        }
        return Wild::kAbortAll;
      }
      case '[': {
        ++pi;
        bool negated = false;
        if (pi < p.size() && (p[pi] == '!' || p[pi] == '^')) {
          negated = true;
          ++pi;
        }
        bool matched = false;
        int previous = -1;  // the last single character, the start of a range
        for (bool first = true;; first = false) {
          if (pi >= p.size()) return Wild::kAbortAll;  // an unterminated set matches nothing
          unsigned char c = static_cast<unsigned char>(p[pi]);
          if (c == ']' && !first) break;
          if (c == '\\') {
            if (++pi >= p.size()) return Wild::kAbortAll;
            c = static_cast<unsigned char>(p[pi]);
            if (tc == c) matched = true;
            previous = c;
          } else if (c == '-' && previous >= 0 && pi + 1 < p.size() && p[pi + 1] != ']') {
            unsigned char high = static_cast<unsigned char>(p[++pi]);
            if (high == '\\') {
              if (++pi >= p.size()) return Wild::kAbortAll;
              high = static_cast<unsigned char>(p[pi]);
            }
            if (tc >= previous && tc <= high) matched = true;
            previous = -1;
          } else if (c == '[' && pi + 1 < p.size() && p[pi + 1] == ':') {
            size_t end = p.find(":]", pi + 2);
            if (end == std::string_view::npos) {
              if (tc == c) matched = true;  // no closing ":]": an ordinary "["
              previous = c;
            } else {
              bool known;
              if (inClass(p.substr(pi + 2, end - pi - 2), tc, known)) matched = true;
              if (!known) return Wild::kAbortAll;
              pi = end + 1;
              previous = -1;
            }
          } else {
            if (tc == c) matched = true;
            previous = c;
          }
          ++pi;
        }
        ++pi;
        if (matched == negated || (pathname && tc == '/')) return Wild::kNoMatch;
        ++ti;
        continue;
      }
      default:
        if (static_cast<unsigned char>(pc) != tc) return Wild::kNoMatch;
        ++pi;
        ++ti;
        continue;
    }
  }
  return ti == t.size() ? Wild::kMatch : Wild::kNoMatch;
}

// Trailing spaces go unless a backslash escapes them.
std::string_view trimTrailingSpaces(std::string_view s) {
  size_t kept = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      kept = i + 1;
    } else if (s[i] != ' ') {
      kept = i + 1;
    }
  }
  return s.substr(0, kept);
}

}  // namespace

bool WildMatch(std::string_view pattern, std::string_view text, bool pathname) {
  return wild(pattern, text, pathname) == Wild::kMatch;
}

Pattern Pattern::Parse(std::string_view line, std::vector<std::string> domain) {
  Pattern p;
  p.domain_ = std::move(domain);
  std::string_view s = trimTrailingSpaces(line);
  if (s.empty() || s.front() == '#') return p;
  if (s.front() == '!') {
    p.negated_ = true;
    s.remove_prefix(1);
  }
  if (!s.empty() && s.back() == '/') {
    p.dirOnly_ = true;
    s.remove_suffix(1);
  }
  p.basename_ = s.find('/') == std::string_view::npos;
  if (!s.empty() && s.front() == '/') s.remove_prefix(1);
  if (s.empty()) return p;
  p.glob_ = std::string(s);
  p.empty_ = false;
  return p;
}

Verdict Pattern::Match(std::span<const std::string> path, bool isDir) const {
  if (empty_ || path.size() <= domain_.size()) return Verdict::kNone;
  for (size_t i = 0; i < domain_.size(); ++i) {
    if (path[i] != domain_[i]) return Verdict::kNone;
  }
  if (dirOnly_ && !isDir) return Verdict::kNone;
  bool hit;
  if (basename_) {
    hit = WildMatch(glob_, path.back(), false);
  } else {
    std::string rel;
    for (size_t i = domain_.size(); i < path.size(); ++i) {
      if (i > domain_.size()) rel += '/';
      rel += path[i];
    }
    hit = WildMatch(glob_, rel, true);
  }
  if (!hit) return Verdict::kNone;
  return negated_ ? Verdict::kInclude : Verdict::kExclude;
}

Verdict Matcher::last(std::span<const std::string> path, bool isDir) const {
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    Verdict v = it->Match(path, isDir);
    if (v != Verdict::kNone) return v;
  }
  return Verdict::kNone;
}

bool Matcher::Match(std::span<const std::string> path, bool isDir) const {
  for (size_t n = 1; n < path.size(); ++n) {
    if (last(path.first(n), true) == Verdict::kExclude) return true;
  }
  return last(path, isDir) == Verdict::kExclude;
}

}  // namespace vorlane::sourcewalk::gitignore
