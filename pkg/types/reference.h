#pragma once

// The text forms of entity references: a name with an optional version pin ("core/api",
// "core/api:1.2.3", "core/api:^1.2.0"), and the library entry reference
// ("Shared:1.0.0#/artifacts/config"). A reference is parsed wherever it is used and kept as text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/semver/semver.h"

namespace vorlane::types {

// A reference whose pin was read as a version and did not parse. Answers to the condition
// malformed-version-pin (E0311) however deeply it is wrapped.
// What a malformed pin's message tells the author to write instead.
inline constexpr std::string_view kPinRemedy =
    "write the reference as <name>, as <name>:<version> with a semantic version such as 1.0.0, or as "
    "<name>:^<version> for the highest version compatible with it";

class VersionPinError final : public ErrorNode {
 public:
  VersionPinError(std::string reference, std::string pin, std::string where = {})
      : Reference(std::move(reference)), Pin(std::move(pin)), Where(std::move(where)) {}

  std::string Reference;  // the whole reference as written
  std::string Pin;        // the text after the last ":"
  std::string Where;      // where the reference was met, in words; empty until At sets it

  // A copy with Where set; this one is left alone.
  VersionPinError At(std::string where) const;
  // "reference %q", "pin %q", what a pin must be, and Where when set.
  std::vector<std::string> Values() const;
  // The composed message: the condition's, the details in parentheses, the remedy.
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  // This error as an error value.
  vorlane::Error AsError() const;
};

// One reference, parsed. At most one of CaretRange, Exact and Err is set; none is when there is
// no pin or the pin holds a "/" (a registry address with a port).
struct VersionPin {
  std::string BareRef;
  std::string PinText;
  bool Pinned = false;
  std::optional<semver::Constraints> CaretRange;
  std::optional<semver::Version> Exact;
  std::shared_ptr<const VersionPinError> Err;

  const std::string& Base() const { return BareRef; }
};

// Strict versions longer than this are refused as pins.
inline constexpr size_t kMaxVersionPinLength = 256;

struct SplitRef {
  std::string Before;
  std::string After;
  bool Found = false;
  friend bool operator==(const SplitRef&, const SplitRef&) = default;
};
// At the last ":"; with none, the whole text, "" and false.
SplitRef SplitVersionedURI(std::string_view ref);
VersionPin ParseVersionPin(std::string_view ref);
// The text before the last ":", no version parsed.
std::string BareCapability(std::string_view ref);

struct IdentityRef {
  std::string Library;  // the library's name, with ":" and a version when written
  std::string Entry;    // what follows the section path; may be empty
  bool Ok = false;
  friend bool operator==(const IdentityRef&, const IdentityRef&) = default;
};
// The library and entry of a reference into the given section ("/artifacts/", "/mappings/",
// "/workloads/", "/schemas/"); Ok false when the reference is not one.
IdentityRef IdentityRefParts(std::string_view ref, std::string_view sectionPath);
// True when the text is shaped like a library entry reference and holds Unicode white space.
bool IdentityRefCarriesWhitespace(std::string_view ref);

}  // namespace vorlane::types
