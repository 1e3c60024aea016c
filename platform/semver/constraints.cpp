#include <array>
#include <optional>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/semver/scan.h"
#include "platform/semver/semver.h"

namespace vorlane::semver {

namespace {

using detail::IsSpace;
using detail::ScanVersion;
using detail::VersionShape;

// The operators in the order the reference's pattern tries them; at most one of them can be
// followed by a version, so the order only matters for reproducing its reading.
constexpr std::array<std::string_view, 12> kOps = {"", "=", "!=", ">", "<", ">=", "=>", "<=", "=<", "~", "~>", "^"};

size_t skipSpace(std::string_view s, size_t pos) {
  while (pos < s.size() && IsSpace(s[pos])) pos++;
  return pos;
}

struct Unit {
  std::string_view Op;
  VersionShape Shape;
};

// "op \s* version" at pos.
std::optional<Unit> readUnit(std::string_view s, size_t pos) {
  for (std::string_view op : kOps) {
    if (!s.substr(pos).starts_with(op)) continue;
    if (auto shape = ScanVersion(s, skipSpace(s, pos + op.size()), true)) return Unit{op, *shape};
  }
  return std::nullopt;
}

// One alternative: comparisons separated by white space or by a comma with optional white space
// around it; nothing else may surround them but white space.
std::optional<std::vector<Unit>> readAlternative(std::string_view s) {
  std::vector<Unit> units;
  auto first = readUnit(s, skipSpace(s, 0));
  if (!first) return std::nullopt;
  units.push_back(*first);
  size_t pos = first->Shape.End;
  for (;;) {
    size_t after = skipSpace(s, pos);
    if (after == s.size()) return units;
    if (s[after] == ',') {
      after = skipSpace(s, after + 1);
    } else if (after == pos) {
      return std::nullopt;
    }
    auto unit = readUnit(s, after);
    if (!unit) return std::nullopt;
    units.push_back(*unit);
    pos = unit->Shape.End;
  }
}

// A hyphen range "\s* A \s+ - \s+ B \s*" at pos: its end and its two versions.
struct RangeMatch {
  size_t End;
  std::string_view From, To;
};

std::optional<RangeMatch> rangeAt(std::string_view s, size_t pos) {
  auto from = ScanVersion(s, skipSpace(s, pos), true);
  if (!from) return std::nullopt;
  size_t p = skipSpace(s, from->End);
  if (p == from->End || p >= s.size() || s[p] != '-') return std::nullopt;
  size_t q = skipSpace(s, p + 1);
  if (q == p + 1) return std::nullopt;
  auto to = ScanVersion(s, q, true);
  if (!to) return std::nullopt;
  return RangeMatch{skipSpace(s, to->End), s.substr(from->Begin, from->End - from->Begin),
                    s.substr(to->Begin, to->End - to->Begin)};
}

// Hyphen ranges rewritten as ">= A, <= B". Each range found in the text is replaced where its
// text first occurs in the text rewritten so far, as the reference does.
std::string rewriteRanges(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string>> found;
  for (size_t pos = 0; pos < text.size();) {
    if (auto m = rangeAt(text, pos)) {
      found.emplace_back(text.substr(pos, m->End - pos), ">= " + std::string(m->From) + ", <= " + std::string(m->To));
      pos = m->End;
    } else {
      pos++;
    }
  }
  std::string out(text);
  for (const auto& [match, replacement] : found) out = strings::Replace(out, match, replacement, 1);
  return out;
}

bool isX(std::string_view s) { return s == "x" || s == "X" || s == "*"; }

Result<Comparison> comparisonOf(std::string_view text, const Unit& u) {
  Comparison c;
  c.Op = std::string(u.Op);
  c.Written = std::string(text.substr(u.Shape.Begin, u.Shape.End - u.Shape.Begin));
  std::string pre(u.Shape.Pre);
  std::string_view minor = strings::TrimPrefix(u.Shape.Minor, ".");
  std::string_view patch = strings::TrimPrefix(u.Shape.Patch, ".");
  std::string bound;
  if (isX(u.Shape.Major)) {
    bound = "0.0.0" + pre;
    c.Dirty = true;
  } else if (isX(minor) || minor.empty()) {
    bound = std::string(u.Shape.Major) + ".0.0" + pre;
    c.Dirty = c.MinorDirty = true;
  } else if (isX(patch) || patch.empty()) {
    bound = std::string(u.Shape.Major) + std::string(u.Shape.Minor) + ".0" + pre;
    c.Dirty = c.PatchDirty = true;
  } else {
    bound = c.Written;
  }
  auto v = Version::Parse(bound);
  if (!v) return std::unexpected(New("constraint Parser Error"));
  c.Bound = std::move(*v);
  return c;
}

// The outcome of one comparison: whether it holds, and why not.
struct Outcome {
  bool Ok;
  Error Why;
};

Outcome yes() { return {true, nullptr}; }
template <class... A>
Outcome no(std::string_view format, const A&... args) {
  return {false, New(Sprintf(format, args...))};
}

// A pre-release satisfies a comparison only when the comparison names one.
std::optional<Outcome> prereleaseRefused(const Version& v, const Comparison& c) {
  if (!v.Prerelease().empty() && c.Bound.Prerelease().empty()) {
    return no("%s is a prerelease version and the constraint is only looking for release versions", v.String());
  }
  return std::nullopt;
}

Outcome notEqual(const Version& v, const Comparison& c) {
  const std::string vs = v.String();
  if (c.Dirty) {
    if (auto refused = prereleaseRefused(v, c)) return *refused;
    if (c.Bound.Major() != v.Major()) return yes();
    if (c.Bound.Minor() != v.Minor() && !c.MinorDirty) return yes();
    if (c.MinorDirty) return no("%s is equal to %s", vs, c.Written);
    if (c.Bound.Patch() != v.Patch() && !c.PatchDirty) return yes();
    if (c.PatchDirty) {
      if ((!v.Prerelease().empty() || !c.Bound.Prerelease().empty()) &&
          detail::ComparePrerelease(v.Prerelease(), c.Bound.Prerelease()) != 0) {
        return yes();
      }
      return no("%s is equal to %s", vs, c.Written);
    }
  }
  if (v.Equal(c.Bound)) return no("%s is equal to %s", vs, c.Written);
  return yes();
}

Outcome greaterThan(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  auto fail = [&] { return no("%s is less than or equal to %s", v.String(), c.Written); };
  if (c.Dirty) {
    if (v.Major() > c.Bound.Major()) return yes();
    if (v.Major() < c.Bound.Major() || c.MinorDirty) return fail();
    // ">1.1" wants a later minor version.
    if (c.PatchDirty) return v.Minor() > c.Bound.Minor() ? yes() : fail();
  }
  return v.Compare(c.Bound) > 0 ? yes() : fail();
}

Outcome lessThan(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  if (v.Compare(c.Bound) < 0) return yes();
  return no("%s is greater than or equal to %s", v.String(), c.Written);
}

Outcome greaterThanEqual(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  if (v.Compare(c.Bound) >= 0) return yes();
  return no("%s is less than %s", v.String(), c.Written);
}

Outcome lessThanEqual(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  auto fail = [&] { return no("%s is greater than %s", v.String(), c.Written); };
  if (!c.Dirty) return v.Compare(c.Bound) <= 0 ? yes() : fail();
  if (v.Major() > c.Bound.Major()) return fail();
  if (v.Major() == c.Bound.Major() && v.Minor() > c.Bound.Minor() && !c.MinorDirty) return fail();
  return yes();
}

// ~1.2.3 and ~1.2 admit 1.2.*, ~1 admits 1.*, ~0.0.0 and ~* admit everything.
Outcome tilde(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  const std::string vs = v.String();
  if (v.LessThan(c.Bound)) return no("%s is less than %s", vs, c.Written);
  const Version& b = c.Bound;
  if (b.Major() == 0 && b.Minor() == 0 && b.Patch() == 0 && !c.MinorDirty && !c.PatchDirty) return yes();
  if (v.Major() != b.Major()) return no("%s does not have same major version as %s", vs, c.Written);
  if (v.Minor() != b.Minor() && !c.MinorDirty) {
    return no("%s does not have same major and minor version as %s", vs, c.Written);
  }
  return yes();
}

// "=" and no operator: exact, or a tilde when a part is left open.
Outcome tildeOrEqual(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  if (c.Dirty) return tilde(v, c);
  if (v.Equal(c.Bound)) return yes();
  return no("%s is not equal to %s", v.String(), c.Written);
}

// ^1.2.3 admits 1.*, ^0.2.3 admits 0.2.*, ^0.0.3 admits 0.0.3 alone; ^0 and ^0.0 leave open
// what they did not write.
Outcome caret(const Version& v, const Comparison& c) {
  if (auto refused = prereleaseRefused(v, c)) return *refused;
  const std::string vs = v.String();
  const Version& b = c.Bound;
  if (v.LessThan(b)) return no("%s is less than %s", vs, c.Written);
  if (b.Major() > 0 || c.MinorDirty) {
    if (v.Major() == b.Major()) return yes();
    return no("%s does not have same major version as %s", vs, c.Written);
  }
  if (v.Major() > 0) return no("%s does not have same major version as %s", vs, c.Written);
  if (b.Minor() > 0 || c.PatchDirty) {
    if (v.Minor() == b.Minor()) return yes();
    return no(
        "%s does not have same minor version as %s. Expected minor versions to match when constraint major "
        "version is 0",
        vs, c.Written);
  }
  if (v.Minor() > 0) return no("%s does not have same minor version as %s", vs, c.Written);
  if (b.Patch() == v.Patch()) return yes();
  return no(
      "%s does not equal %s. Expect version and constraint to equal when major and minor versions are 0", vs,
      c.Written);
}

Outcome judge(const Version& v, const Comparison& c) {
  const std::string& op = c.Op;
  if (op.empty() || op == "=") return tildeOrEqual(v, c);
  if (op == "!=") return notEqual(v, c);
  if (op == ">") return greaterThan(v, c);
  if (op == "<") return lessThan(v, c);
  if (op == ">=" || op == "=>") return greaterThanEqual(v, c);
  if (op == "<=" || op == "=<") return lessThanEqual(v, c);
  if (op == "~" || op == "~>") return tilde(v, c);
  return caret(v, c);
}

}  // namespace

Result<Constraints> Constraints::Parse(std::string_view text) {
  const std::string rewritten = rewriteRanges(text);
  Constraints out;
  for (const std::string& alt : strings::Split(rewritten, "||")) {
    auto units = readAlternative(alt);
    if (!units) return std::unexpected(New("improper constraint: " + alt));
    std::vector<Comparison> all;
    for (const Unit& u : *units) {
      auto c = comparisonOf(alt, u);
      if (!c) return std::unexpected(c.error());
      all.push_back(std::move(*c));
    }
    out.alternatives_.push_back(std::move(all));
  }
  return out;
}

bool Constraints::Check(const Version& v) const {
  for (const auto& alt : alternatives_) {
    bool all = true;
    for (const Comparison& c : alt) {
      if (!judge(v, c).Ok) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

Constraints::Verdict Constraints::Validate(const Version& v) const {
  Verdict out;
  bool prereleaseTold = false;  // the pre-release reason is given once
  for (const auto& alt : alternatives_) {
    bool all = true;
    for (const Comparison& c : alt) {
      if (c.Bound.Prerelease().empty() && !v.Prerelease().empty()) {
        if (!prereleaseTold) {
          out.Reasons.push_back(prereleaseRefused(v, c)->Why);
          prereleaseTold = true;
        }
        all = false;
      } else if (Outcome o = judge(v, c); !o.Ok) {
        out.Reasons.push_back(o.Why);
        all = false;
      }
    }
    if (all) return Verdict{true, {}};
  }
  return out;
}

std::string Constraints::String() const {
  std::vector<std::string> alts;
  for (const auto& alt : alternatives_) {
    std::vector<std::string> parts;
    for (const Comparison& c : alt) parts.push_back(c.Op + c.Written);
    alts.push_back(strings::Join(parts, " "));
  }
  return strings::Join(alts, " || ");
}

}  // namespace vorlane::semver
