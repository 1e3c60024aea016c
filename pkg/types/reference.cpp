#include "pkg/types/reference.h"

#include "pkg/types/conditions.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::types {

VersionPinError VersionPinError::At(std::string where) const {
  VersionPinError out(*this);
  out.Where = std::move(where);
  return out;
}

std::vector<std::string> VersionPinError::Values() const {
  std::vector<std::string> out = {Sprintf("reference %q", Reference), Sprintf("pin %q", Pin)};
  out.push_back(strings::HasPrefix(Pin, "^") ? "the text after ^ is not a version range"
                                             : "an exact pin must be a semantic version");
  if (!Where.empty()) out.push_back(Where);
  return out;
}

Unwrapped VersionPinError::Unwrap() const { return Unwrapped::One(ErrMalformedVersionPin()); }

vorlane::Error VersionPinError::AsError() const { return vorlane::Error::Make<VersionPinError>(*this); }

SplitRef SplitVersionedURI(std::string_view ref) {
  const size_t at = ref.rfind(':');
  if (at == std::string_view::npos) return {std::string(ref), "", false};
  return {std::string(ref.substr(0, at)), std::string(ref.substr(at + 1)), true};
}

VersionPin ParseVersionPin(std::string_view ref) {
  VersionPin out;
  SplitRef split = SplitVersionedURI(ref);
  out.BareRef = std::move(split.Before);
  out.PinText = std::move(split.After);
  out.Pinned = split.Found;
  if (!out.Pinned || out.PinText.find('/') != std::string::npos) return out;
  bool good = false;
  if (strings::HasPrefix(out.PinText, "^")) {
    // Only "^" and one version is a caret pin; the general range grammar takes more.
    if (auto c = semver::ParseCaret(out.PinText)) {
      out.CaretRange = std::move(*c);
      good = true;
    }
  } else if (out.PinText.size() <= kMaxVersionPinLength) {
    if (auto v = semver::Version::ParseStrict(out.PinText)) {
      out.Exact = std::move(*v);
      good = true;
    }
  }
  if (!good) out.Err = std::make_shared<const VersionPinError>(std::string(ref), out.PinText);
  return out;
}

std::string BareCapability(std::string_view ref) {
  const size_t at = ref.rfind(':');
  return std::string(at == std::string_view::npos ? ref : ref.substr(0, at));
}

namespace {

// Neither empty, nor a fragment of the document itself, nor a registry address.
bool mayBeLibraryRef(std::string_view ref) {
  return !ref.empty() && ref.front() != '#' && !strings::HasPrefix(ref, "oci://");
}

}  // namespace

IdentityRef IdentityRefParts(std::string_view ref, std::string_view sectionPath) {
  if (!mayBeLibraryRef(ref)) return {};
  const size_t hash = ref.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view after = ref.substr(hash + 1);
  if (!strings::HasPrefix(after, sectionPath)) return {};
  return {std::string(ref.substr(0, hash)), std::string(after.substr(sectionPath.size())), true};
}

bool IdentityRefCarriesWhitespace(std::string_view ref) {
  if (!mayBeLibraryRef(ref) || ref.find('#', 1) == std::string_view::npos) return false;
  for (size_t i = 0; i < ref.size();) {
    utf8::Decoded d = utf8::DecodeRune(ref.substr(i));
    if (unicode::IsSpace(d.rune)) return true;
    i += size_t(d.size);
  }
  return false;
}

}  // namespace vorlane::types
