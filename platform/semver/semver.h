#pragma once

// Semantic versions and version constraints, read and judged as github.com/Masterminds/semver v3
// does: the charts, indexes and pins the system reads were written against that library, so its
// leniency, its constraint grammar (with x-ranges, tildes, carets and hyphen ranges) and its
// messages are kept exactly, quirks included.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace vorlane::semver {

// The reference's failures of version parsing, matched by identity.
const Error& ErrInvalidSemVer();       // "Invalid Semantic Version"
const Error& ErrEmptyString();         // "Version string empty"
const Error& ErrInvalidCharacters();   // "Invalid characters in version"
const Error& ErrSegmentStartsZero();   // "Version segment starts with 0"
const Error& ErrInvalidMetadata();     // "Invalid Metadata string"
const Error& ErrInvalidPrerelease();   // "Invalid Prerelease string"

class Version {
 public:
  Version() = default;
  // Builds a version from its parts; its original text is its String().
  Version(uint64_t major, uint64_t minor, uint64_t patch, std::string pre = {}, std::string metadata = {});

  // Lenient: a leading "v", omitted minor and patch numbers (read as 0) and leading zeros in
  // them are accepted; pre-release and metadata are checked.
  static Result<Version> Parse(std::string_view text);
  // Strict: exactly major.minor.patch with no leading zeros, then the optional parts.
  static Result<Version> ParseStrict(std::string_view text);

  uint64_t Major() const { return major_; }
  uint64_t Minor() const { return minor_; }
  uint64_t Patch() const { return patch_; }
  const std::string& Prerelease() const { return pre_; }
  const std::string& Metadata() const { return metadata_; }
  // The text the version was read from.
  const std::string& Original() const { return original_; }
  // The normal form: "1.2.0", "1.2.3-rc.1+build.5" (no leading "v").
  std::string String() const;

  // Precedence: -1, 0 or 1. Build metadata takes no part; a pre-release ranks below its release;
  // pre-release identifiers compare numerically when both are numbers, numbers below words.
  int Compare(const Version& other) const;
  bool LessThan(const Version& other) const { return Compare(other) < 0; }
  bool GreaterThan(const Version& other) const { return Compare(other) > 0; }
  bool Equal(const Version& other) const { return Compare(other) == 0; }

 private:
  uint64_t major_ = 0, minor_ = 0, patch_ = 0;
  std::string pre_, metadata_, original_;
};

// One comparison of a constraint: an operator and the version it names, with what the version
// left open ("1.x" leaves minor and patch open).
struct Comparison {
  std::string Op;        // as written: "", "=", "!=", ">", "<", ">=", "=>", "<=", "=<", "~", "~>", "^"
  std::string Written;   // the version as written, "v1.2.x"
  Version Bound;         // the version with open parts as 0
  bool Dirty = false;    // some part is open
  bool MinorDirty = false;
  bool PatchDirty = false;
};

// A constraint: alternatives joined by "||", each a list of comparisons that must all hold
// (separated by spaces or commas). "1.2 - 1.4" reads as ">= 1.2, <= 1.4". Pre-release versions
// satisfy a comparison only when its own version names a pre-release.
class Constraints {
 public:
  // Fails with "improper constraint: ALTERNATIVE" or "constraint Parser Error", as the reference.
  static Result<Constraints> Parse(std::string_view text);

  bool Check(const Version& v) const;
  // Whether v satisfies the constraint, with the reasons it does not (empty when it does).
  struct Verdict {
    bool Ok = false;
    std::vector<Error> Reasons;
  };
  Verdict Validate(const Version& v) const;
  // The constraint written back: comparisons joined by " ", alternatives by " || ".
  std::string String() const;

  const std::vector<std::vector<Comparison>>& Alternatives() const { return alternatives_; }

 private:
  std::vector<std::vector<Comparison>> alternatives_;
};

// A caret pin: "^" directly followed by one version in the lenient form ("^1", "^1.2", "^v1.2.3",
// "^1.2.3-rc.1+b"), read as the one caret comparison it is. Everything else the constraint grammar
// would take after a caret is refused: wildcards ("^1.x", "^*"), blanks ("^ 1.0.0", "^1.0.0 "),
// further comparisons ("^1 || ^2", "^1, <1.5"), and a caret with nothing after it. A pin names the
// highest compatible version of one line, so only the one form that says so is a pin.
Result<Constraints> ParseCaret(std::string_view text);

}  // namespace vorlane::semver
