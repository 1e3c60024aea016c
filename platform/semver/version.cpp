#include <utility>

#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/semver/scan.h"
#include "platform/semver/semver.h"

namespace vorlane::semver {

const Error& ErrInvalidSemVer() {
  static const Error err = New("Invalid Semantic Version");
  return err;
}
const Error& ErrEmptyString() {
  static const Error err = New("Version string empty");
  return err;
}
const Error& ErrInvalidCharacters() {
  static const Error err = New("Invalid characters in version");
  return err;
}
const Error& ErrSegmentStartsZero() {
  static const Error err = New("Version segment starts with 0");
  return err;
}
const Error& ErrInvalidMetadata() {
  static const Error err = New("Invalid Metadata string");
  return err;
}
const Error& ErrInvalidPrerelease() {
  static const Error err = New("Invalid Prerelease string");
  return err;
}

namespace detail {

namespace {

// The end of a run of characters of a class starting at pos (pos when there is none).
template <class Pred>
size_t runEnd(std::string_view s, size_t pos, Pred pred) {
  while (pos < s.size() && pred(s[pos])) pos++;
  return pos;
}

// "(SEP[class]+)?" at pos: the end of the part, or pos when it is absent.
template <class Pred>
size_t optionalPart(std::string_view s, size_t pos, char sep, Pred pred) {
  if (pos + 1 < s.size() && s[pos] == sep && pred(s[pos + 1])) return runEnd(s, pos + 1, pred);
  return pos;
}

// "(SEP ident(\.ident)*)?" at pos.
size_t optionalIdents(std::string_view s, size_t pos, char sep) {
  size_t end = optionalPart(s, pos, sep, IsIdentChar);
  if (end == pos) return pos;
  for (size_t next; (next = optionalPart(s, end, '.', IsIdentChar)) != end;) end = next;
  return end;
}

}  // namespace

std::optional<VersionShape> ScanVersion(std::string_view s, size_t pos, bool rangeDigits) {
  auto digit = rangeDigits ? IsRangeDigit : IsDigit;
  VersionShape out;
  out.Begin = pos;
  size_t p = pos;
  if (p < s.size() && s[p] == 'v') p++;
  size_t e = runEnd(s, p, digit);
  if (e == p) return std::nullopt;
  out.Major = s.substr(p, e - p);
  auto take = [&](std::string_view& part, size_t end) {
    part = s.substr(e, end - e);
    e = end;
  };
  take(out.Minor, optionalPart(s, e, '.', digit));
  if (!out.Minor.empty()) take(out.Patch, optionalPart(s, e, '.', digit));
  take(out.Pre, optionalIdents(s, e, '-'));
  take(out.Meta, optionalIdents(s, e, '+'));
  out.End = e;
  return out;
}

}  // namespace detail

namespace {

bool containsOnly(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

Error validatePrerelease(std::string_view pre) {
  for (const std::string& part : strings::Split(pre, ".")) {
    if (containsOnly(part, detail::IsDigit)) {
      if (part.size() > 1 && part[0] == '0') return ErrSegmentStartsZero();
    } else if (!containsOnly(part, detail::IsIdentChar)) {
      return ErrInvalidPrerelease();
    }
  }
  return nullptr;
}

Error validateMetadata(std::string_view meta) {
  for (const std::string& part : strings::Split(meta, ".")) {
    if (!containsOnly(part, detail::IsIdentChar)) return ErrInvalidMetadata();
  }
  return nullptr;
}

Error validateExtras(const std::string& pre, const std::string& meta) {
  if (!pre.empty()) {
    if (Error err = validatePrerelease(pre)) return err;
  }
  if (!meta.empty()) {
    if (Error err = validateMetadata(meta)) return err;
  }
  return nullptr;
}

// A pre-release identifier that reads as a number (one that overflows does not, as in the
// reference, and then compares as text).
std::optional<uint64_t> numericIdent(std::string_view s) {
  auto n = strconv::ParseUint(s, 10, 64);
  if (!n) return std::nullopt;
  return *n;
}

int comparePrePart(std::string_view s, std::string_view o) {
  if (s == o) return 0;
  if (s.empty()) return -1;
  if (o.empty()) return 1;
  auto si = numericIdent(s);
  auto oi = numericIdent(o);
  if (!si && !oi) return s > o ? 1 : -1;
  if (!oi) return -1;  // a number ranks below a word
  if (!si) return 1;
  return *si > *oi ? 1 : -1;
}

}  // namespace

int detail::ComparePrerelease(std::string_view a, std::string_view b) {
  std::vector<std::string> as = strings::Split(a, ".");
  std::vector<std::string> bs = strings::Split(b, ".");
  size_t n = std::max(as.size(), bs.size());
  for (size_t i = 0; i < n; i++) {
    std::string_view x = i < as.size() ? std::string_view(as[i]) : std::string_view();
    std::string_view y = i < bs.size() ? std::string_view(bs[i]) : std::string_view();
    if (int d = comparePrePart(x, y); d != 0) return d;
  }
  return 0;
}

namespace {

int compareSegment(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

Version::Version(uint64_t major, uint64_t minor, uint64_t patch, std::string pre, std::string metadata)
    : major_(major), minor_(minor), patch_(patch), pre_(std::move(pre)), metadata_(std::move(metadata)) {
  original_ = String();
}

Result<Version> Version::Parse(std::string_view text) {
  auto shape = detail::ScanVersion(text, 0, false);
  if (!shape || shape->End != text.size()) return std::unexpected(ErrInvalidSemVer());
  Version v;
  v.original_ = std::string(text);
  if (!shape->Pre.empty()) v.pre_ = std::string(shape->Pre.substr(1));
  if (!shape->Meta.empty()) v.metadata_ = std::string(shape->Meta.substr(1));
  auto number = [](std::string_view digits, uint64_t& out) -> Error {
    auto n = strconv::ParseUint(digits, 10, 64);
    if (!n) return New("Error parsing version segment: " + n.error().Text());
    out = *n;
    return nullptr;
  };
  if (Error err = number(shape->Major, v.major_)) return std::unexpected(err);
  if (!shape->Minor.empty()) {
    if (Error err = number(shape->Minor.substr(1), v.minor_)) return std::unexpected(err);
  }
  if (!shape->Patch.empty()) {
    if (Error err = number(shape->Patch.substr(1), v.patch_)) return std::unexpected(err);
  }
  if (Error err = validateExtras(v.pre_, v.metadata_)) return std::unexpected(err);
  return v;
}

Result<Version> Version::ParseStrict(std::string_view text) {
  if (text.empty()) return std::unexpected(ErrEmptyString());
  std::vector<std::string> parts = strings::SplitN(text, ".", 3);
  if (parts.size() != 3) return std::unexpected(ErrInvalidSemVer());
  Version v;
  v.original_ = std::string(text);
  // Metadata is cut at the first "+" and the pre-release at the first "-" before it; an empty
  // part after either sign counts as absent, as in the reference.
  if (strings::ContainsAny(parts[2], "-+")) {
    if (auto cut = strings::Cut(parts[2], "+"); cut.found) {
      v.metadata_ = std::string(cut.after);
      parts[2] = std::string(cut.before);
    }
    if (auto cut = strings::Cut(parts[2], "-"); cut.found) {
      v.pre_ = std::string(cut.after);
      parts[2] = std::string(cut.before);
    }
  }
  for (const std::string& p : parts) {
    if (!containsOnly(p, detail::IsDigit)) return std::unexpected(ErrInvalidCharacters());
    if (p.size() > 1 && p[0] == '0') return std::unexpected(ErrSegmentStartsZero());
  }
  uint64_t* fields[] = {&v.major_, &v.minor_, &v.patch_};
  for (size_t i = 0; i < 3; i++) {
    auto n = strconv::ParseUint(parts[i], 10, 64);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }
  if (Error err = validateExtras(v.pre_, v.metadata_)) return std::unexpected(err);
  return v;
}

std::string Version::String() const {
  std::string out = strconv::FormatUint(major_, 10) + "." + strconv::FormatUint(minor_, 10) + "." +
                    strconv::FormatUint(patch_, 10);
  if (!pre_.empty()) out += "-" + pre_;
  if (!metadata_.empty()) out += "+" + metadata_;
  return out;
}

int Version::Compare(const Version& o) const {
  if (int d = compareSegment(major_, o.major_); d != 0) return d;
  if (int d = compareSegment(minor_, o.minor_); d != 0) return d;
  if (int d = compareSegment(patch_, o.patch_); d != 0) return d;
  if (pre_.empty() && o.pre_.empty()) return 0;
  if (pre_.empty()) return 1;
  if (o.pre_.empty()) return -1;
  return detail::ComparePrerelease(pre_, o.pre_);
}

}  // namespace vorlane::semver
