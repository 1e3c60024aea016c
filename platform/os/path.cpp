#include "platform/os/path.h"

#include <vector>

#include "platform/base/strings.h"
#include "platform/base/utf8.h"
#include "platform/os/fs.h"

namespace vorlane::os {

namespace {

using strings::EqualFold;

// The lexical rules shared by the flavours; Windows differs in its separators, volume names,
// case-insensitive comparison and the guard against making UNC paths.
struct Flavour {
  bool windows;
  char sep() const { return windows ? '\\' : '/'; }
  bool isSep(char c) const { return c == '/' || (windows && c == '\\'); }

  size_t volumeNameLen(std::string_view p) const {
    if (!windows || p.size() < 2) return 0;
    char c = p[0];
    if (p[1] == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 2;
    size_t l = p.size();
    if (l >= 5 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2]) && p[2] != '.') {
      // \\server\share: the server, one separator, then the share name.
      for (size_t n = 3; n < l - 1; n++) {
        if (isSep(p[n])) {
          n++;
          if (!isSep(p[n])) {
            if (p[n] == '.') break;
            for (; n < l; n++) {
              if (isSep(p[n])) break;
            }
            return n;
          }
          break;
        }
      }
    }
    return 0;
  }

  bool sameWord(std::string_view a, std::string_view b) const { return windows ? EqualFold(a, b) : a == b; }

  std::string fromSlash(std::string_view p) const {
    std::string out(p);
    if (windows) {
      for (char& c : out) {
        if (c == '/') c = '\\';
      }
    }
    return out;
  }

  std::string toSlash(std::string_view p) const {
    std::string out(p);
    if (windows) {
      for (char& c : out) {
        if (c == '\\') c = '/';
      }
    }
    return out;
  }

  std::string clean(std::string_view original) const {
    size_t volLen = volumeNameLen(original);
    std::string_view p = original.substr(volLen);
    if (p.empty()) {
      if (volLen > 1 && original[1] != ':') return fromSlash(original);  // a UNC share
      return std::string(original) + ".";
    }
    bool rooted = isSep(p[0]);
    size_t n = p.size();
    std::string out;
    out.reserve(n);
    size_t r = 0, dotdot = 0;
    if (rooted) {
      out += sep();
      r = dotdot = 1;
    }
    while (r < n) {
      if (isSep(p[r])) {
        r++;
      } else if (p[r] == '.' && (r + 1 == n || isSep(p[r + 1]))) {
        r++;
      } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || isSep(p[r + 2]))) {
        r += 2;
        if (out.size() > dotdot) {
          // Back to the separator before the last element (or to the kept prefix), dropping it.
          size_t w = out.size() - 1;
          while (w > dotdot && !isSep(out[w])) w--;
          out.resize(w);
        } else if (!rooted) {
          if (!out.empty()) out += sep();
          out += "..";
          dotdot = out.size();
        }
      } else {
        if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += sep();
        if (windows && out.empty() && volLen == 0 && r != 0) {
          // Cleaning must not turn a relative name into a drive ("a/../c:" is not "c:"): an
          // element with a colon that comes first only because what stood before it was dropped
          // is kept relative by a leading ".\".
          for (size_t i = r; i < n && !isSep(p[i]); i++) {
            if (p[i] == ':') {
              out += '.';
              out += sep();
              break;
            }
          }
        }
        for (; r < n && !isSep(p[r]); r++) out += p[r];
      }
    }
    if (out.empty()) out = ".";
    return fromSlash(std::string(original.substr(0, volLen)) + out);
  }

  bool isUNC(std::string_view p) const { return volumeNameLen(p) > 2; }

  template <class Range>
  std::string join(const Range& elems) const {
    std::vector<std::string_view> e(elems.begin(), elems.end());
    size_t first = 0;
    while (first < e.size() && e[first].empty()) first++;
    if (first == e.size()) return "";
    std::vector<std::string_view> rest(e.begin() + static_cast<ptrdiff_t>(first), e.end());
    auto joinAll = [&](size_t from) {
      std::string s;
      for (size_t i = from; i < rest.size(); i++) {
        if (!windows && rest[i].empty()) continue;
        if (!s.empty() || i > from) s += sep();
        s += rest[i];
      }
      return s;
    };
    if (!windows) return clean(joinAll(0));
    if (rest[0].size() == 2 && rest[0][1] == ':') {
      // A drive without a separator stays relative to that drive's current directory.
      size_t i = 1;
      while (i < rest.size() && rest[i].empty()) i++;
      std::string s(rest[0]);
      for (size_t j = i; j < rest.size(); j++) {
        if (j > i) s += sep();
        s += rest[j];
      }
      return clean(s);
    }
    std::string p = clean(joinAll(0));
    if (!isUNC(p)) return p;
    std::string head = clean(rest[0]);
    if (isUNC(head)) return p;
    // Two names that are not UNC paths must not join into one.
    std::string tail = clean(joinAll(1));
    if (head.back() == sep()) return head + tail;
    return head + sep() + tail;
  }

  path::SplitResult split(std::string_view p) const {
    size_t vol = volumeNameLen(p);
    size_t i = p.size();
    while (i > vol && !isSep(p[i - 1])) i--;
    return {std::string(p.substr(0, i)), std::string(p.substr(i))};
  }

  std::string base(std::string_view p) const {
    if (p.empty()) return ".";
    while (!p.empty() && isSep(p.back())) p.remove_suffix(1);
    p.remove_prefix(volumeNameLen(p));
    size_t i = p.size();
    while (i > 0 && !isSep(p[i - 1])) i--;
    p.remove_prefix(i);
    if (p.empty()) return std::string(1, sep());
    return std::string(p);
  }

  std::string dir(std::string_view p) const {
    size_t vol = volumeNameLen(p);
    size_t i = p.size();
    while (i > vol && !isSep(p[i - 1])) i--;
    std::string d = clean(p.substr(vol, i - vol));
    if (d == "." && vol > 2) return std::string(p.substr(0, vol));  // a UNC share
    return std::string(p.substr(0, vol)) + d;
  }

  std::string ext(std::string_view p) const {
    for (size_t i = p.size(); i > 0 && !isSep(p[i - 1]); i--) {
      if (p[i - 1] == '.') return std::string(p.substr(i - 1));
    }
    return "";
  }

  bool isAbs(std::string_view p) const {
    if (!windows) return !p.empty() && p[0] == '/';
    // Go's rule: an exact device name counts as absolute.
    static constexpr std::string_view kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                     "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                     "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (std::string_view r : kReserved) {
      if (!p.empty() && EqualFold(p, r)) return true;
    }
    size_t l = volumeNameLen(p);
    if (l == 0) return false;
    if (isSep(p[0]) && isSep(p[1])) return true;
    p.remove_prefix(l);
    return !p.empty() && isSep(p[0]);
  }

  Result<std::string> rel(std::string_view basePath, std::string_view targPath) const {
    std::string baseVol(basePath.substr(0, volumeNameLen(basePath)));
    std::string targVol(targPath.substr(0, volumeNameLen(targPath)));
    std::string base = clean(basePath);
    std::string targ = clean(targPath);
    if (sameWord(targ, base)) return std::string(".");
    base = base.substr(baseVol.size());
    targ = targ.substr(targVol.size());
    if (base == ".") {
      base.clear();
    } else if (base.empty() && volumeNameLen(baseVol) > 2) {
      base = std::string(1, sep());
    }
    bool baseSlashed = !base.empty() && base[0] == sep();
    bool targSlashed = !targ.empty() && targ[0] == sep();
    auto fail = [&] {
      return std::unexpected(
          New("Rel: can't make " + std::string(targPath) + " relative to " + std::string(basePath)));
    };
    if (baseSlashed != targSlashed || !sameWord(baseVol, targVol)) return fail();
    size_t bl = base.size(), tl = targ.size();
    size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
    for (;;) {
      while (bi < bl && base[bi] != sep()) bi++;
      while (ti < tl && targ[ti] != sep()) ti++;
      if (!sameWord(std::string_view(targ).substr(t0, ti - t0), std::string_view(base).substr(b0, bi - b0))) break;
      if (bi < bl) bi++;
      if (ti < tl) ti++;
      b0 = bi;
      t0 = ti;
    }
    if (std::string_view(base).substr(b0, bi - b0) == "..") return fail();
    if (b0 != bl) {
      // Base elements remain: go up before going down.
      std::string out = "..";
      for (size_t i = b0; i < bl; i++) {
        if (base[i] == sep()) {
          out += sep();
          out += "..";
        }
      }
      if (t0 != tl) {
        out += sep();
        out += targ.substr(t0);
      }
      return out;
    }
    return targ.substr(t0);
  }

  bool isLocal(std::string_view p) const {
    if (p.empty() || isAbs(p)) return false;
    if (windows) {
      if (isSep(p[0])) return false;                             // rooted on the current drive
      if (p.find(':') != std::string_view::npos) return false;   // a drive, or a stream name
    }
    bool hasDots = false;
    for (std::string_view rest = p; !rest.empty();) {
      size_t i = 0;
      while (i < rest.size() && !isSep(rest[i])) i++;
      std::string_view part = rest.substr(0, i);
      rest.remove_prefix(i < rest.size() ? i + 1 : i);
      if (part == "." || part == "..") hasDots = true;
      if (windows && winpath::IsReservedName(part)) return false;
    }
    std::string c = hasDots ? clean(p) : std::string(p);
    if (c == "..") return false;
    if (c.size() >= 3 && c[0] == '.' && c[1] == '.' && isSep(c[2])) return false;
    return true;
  }
};

constexpr Flavour kSlash{false};
constexpr Flavour kWindows{true};

// Go's path.Match, after its scanChunk / matchChunk / getEsc.
struct Chunk {
  bool star;
  std::string_view chunk;
  std::string_view rest;
};

Chunk scanChunk(std::string_view pattern) {
  bool star = false;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    star = true;
  }
  bool inrange = false;
  size_t i = 0;
  for (; i < pattern.size(); i++) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size()) i++;
    } else if (c == '[') {
      inrange = true;
    } else if (c == ']') {
      inrange = false;
    } else if (c == '*' && !inrange) {
      break;
    }
  }
  return {star, pattern.substr(0, i), pattern.substr(i)};
}

struct Esc {
  Rune r;
  std::string_view rest;
  bool ok;
};

Esc getEsc(std::string_view chunk) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return {0, {}, false};
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return {0, {}, false};
  }
  utf8::Decoded d = utf8::DecodeRune(chunk);
  if (d.rune == utf8::kRuneError && d.size == 1) return {0, {}, false};
  chunk.remove_prefix(static_cast<size_t>(d.size));
  if (chunk.empty()) return {0, {}, false};
  return {d.rune, chunk, true};
}

struct ChunkMatch {
  std::string_view rest;
  bool ok;
  bool bad;  // malformed pattern
};

ChunkMatch matchChunk(std::string_view chunk, std::string_view s) {
  // failed: the text no longer matches, but the rest of the chunk is still checked for syntax.
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    switch (chunk[0]) {
      case '[': {
        Rune r = 0;
        if (!failed) {
          utf8::Decoded d = utf8::DecodeRune(s);
          r = d.rune;
          s.remove_prefix(static_cast<size_t>(d.size));
        }
        chunk.remove_prefix(1);
        bool negated = false;
        if (!chunk.empty() && chunk[0] == '^') {
          negated = true;
          chunk.remove_prefix(1);
        }
        bool match = false;
        int nrange = 0;
        for (;;) {
          if (!chunk.empty() && chunk[0] == ']' && nrange > 0) {
            chunk.remove_prefix(1);
            break;
          }
          Esc lo = getEsc(chunk);
          if (!lo.ok) return {{}, false, true};
          chunk = lo.rest;
          Rune hi = lo.r;
          if (chunk[0] == '-') {
            Esc h = getEsc(chunk.substr(1));
            if (!h.ok) return {{}, false, true};
            hi = h.r;
            chunk = h.rest;
          }
          if (lo.r <= r && r <= hi) match = true;
          nrange++;
        }
        if (match == negated) failed = true;
        break;
      }
      case '?':
        if (!failed) {
          if (s[0] == '/') failed = true;
          utf8::Decoded d = utf8::DecodeRune(s);
          s.remove_prefix(static_cast<size_t>(d.size));
        }
        chunk.remove_prefix(1);
        break;
      case '\\':
        chunk.remove_prefix(1);
        if (chunk.empty()) return {{}, false, true};
        [[fallthrough]];
      default:
        if (!failed) {
          if (chunk[0] != s[0]) failed = true;
          s.remove_prefix(1);
        }
        chunk.remove_prefix(1);
        break;
    }
  }
  if (failed) return {{}, false, false};
  return {s, true, false};
}

}  // namespace

namespace path {

std::string Clean(std::string_view p) { return kSlash.clean(p); }
std::string Join(std::initializer_list<std::string_view> elems) { return kSlash.join(elems); }
std::string Join(std::span<const std::string> elems) { return kSlash.join(elems); }
SplitResult Split(std::string_view p) { return kSlash.split(p); }
std::string Base(std::string_view p) { return kSlash.base(p); }
std::string Dir(std::string_view p) { return kSlash.dir(p); }
std::string Ext(std::string_view p) { return kSlash.ext(p); }
bool IsAbs(std::string_view p) { return kSlash.isAbs(p); }

const Error& ErrBadPattern() {
  static const Error e = New("syntax error in pattern");
  return e;
}

Result<bool> Match(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    Chunk c = scanChunk(pattern);
    pattern = c.rest;
    if (c.star && c.chunk.empty()) {
      // A trailing star matches the rest, unless it holds a separator.
      return name.find('/') == std::string_view::npos;
    }
    ChunkMatch m = matchChunk(c.chunk, name);
    // The chunk matched here: without a star it must be the whole text or the pattern goes on.
    if (m.ok && (m.rest.empty() || !pattern.empty())) {
      name = m.rest;
      continue;
    }
    if (m.bad) return std::unexpected(ErrBadPattern());
    if (c.star) {
      // Let the star take more of the text, never a separator.
      bool found = false;
      for (size_t i = 0; i < name.size() && name[i] != '/'; i++) {
        ChunkMatch t = matchChunk(c.chunk, name.substr(i + 1));
        if (t.ok) {
          if (pattern.empty() && !t.rest.empty()) continue;
          name = t.rest;
          found = true;
          break;
        }
        if (t.bad) return std::unexpected(ErrBadPattern());
      }
      if (found) continue;
    }
    // No match; the rest of the pattern must still be well formed.
    while (!pattern.empty()) {
      Chunk rest = scanChunk(pattern);
      pattern = rest.rest;
      if (matchChunk(rest.chunk, "").bad) return std::unexpected(ErrBadPattern());
    }
    return false;
  }
  return name.empty();
}

}  // namespace path

namespace filepath {

std::string Clean(std::string_view p) { return kSlash.clean(p); }
std::string Join(std::initializer_list<std::string_view> elems) { return kSlash.join(elems); }
std::string Join(std::span<const std::string> elems) { return kSlash.join(elems); }
path::SplitResult Split(std::string_view p) { return kSlash.split(p); }
std::string Base(std::string_view p) { return kSlash.base(p); }
std::string Dir(std::string_view p) { return kSlash.dir(p); }
std::string Ext(std::string_view p) { return kSlash.ext(p); }
bool IsAbs(std::string_view p) { return kSlash.isAbs(p); }
std::string VolumeName(std::string_view) { return ""; }
std::string FromSlash(std::string_view p) { return std::string(p); }
std::string ToSlash(std::string_view p) { return std::string(p); }
Result<std::string> Rel(std::string_view base, std::string_view targ) { return kSlash.rel(base, targ); }
bool IsLocal(std::string_view p) { return kSlash.isLocal(p); }

Result<std::string> Abs(std::string_view p) {
  if (IsAbs(p)) return Clean(p);
  auto wd = Getwd();
  if (!wd) return std::unexpected(wd.error());
  return Join({*wd, p});
}

}  // namespace filepath

namespace winpath {

std::string Clean(std::string_view p) { return kWindows.clean(p); }
std::string Join(std::initializer_list<std::string_view> elems) { return kWindows.join(elems); }
std::string Join(std::span<const std::string> elems) { return kWindows.join(elems); }
path::SplitResult Split(std::string_view p) { return kWindows.split(p); }
std::string Base(std::string_view p) { return kWindows.base(p); }
std::string Dir(std::string_view p) { return kWindows.dir(p); }
std::string Ext(std::string_view p) { return kWindows.ext(p); }
bool IsAbs(std::string_view p) { return kWindows.isAbs(p); }
std::string VolumeName(std::string_view p) { return kWindows.fromSlash(p.substr(0, kWindows.volumeNameLen(p))); }
std::string FromSlash(std::string_view p) { return kWindows.fromSlash(p); }
std::string ToSlash(std::string_view p) { return kWindows.toSlash(p); }
Result<std::string> Rel(std::string_view base, std::string_view targ) { return kWindows.rel(base, targ); }
bool IsLocal(std::string_view p) { return kWindows.isLocal(p); }

bool IsReservedName(std::string_view name) {
  using strings::EqualFold;
  // The device name is what stands before the first dot, without trailing spaces.
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view r : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualFold(stem, r)) return true;
  }
  if (stem.size() < 4) return false;
  std::string_view head = stem.substr(0, 3);
  if (!EqualFold(head, "COM") && !EqualFold(head, "LPT")) return false;
  std::string_view digit = stem.substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Superscript one, two and three count as digits here.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace winpath

}  // namespace vorlane::os
