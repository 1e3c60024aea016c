#pragma once

// What may stand as a label value on a rendered resource, and how the system names a component
// instance in one: the label-value character rules, sanitising arbitrary text into a value,
// composing a component identity from a context and segments through a reversible encoding,
// shortening an identity a target bounds, and recognising authored identities that open with a
// scope the system reserves for its own composed identities.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::labels {

// Builds the encodings; part of the start-up list.
void Init();

// The context names of the render stage's composed identities: what a boundary-scope feature
// recipe emits, and what a feature attachment emits.
inline constexpr std::string_view BoundaryFeatureScope = "bfr";
inline constexpr std::string_view AttachmentScope = "cfr";

// 0 none, 1 a character outside the label-value characters, 2 the first or last character is not
// a letter or digit, 3 the identity opens with a reserved scope.
struct ComponentIdentityDefect {
  uint8_t Value = 0;
  // What an identity with this defect must do; empty for 0 and 3.
  std::string Requirement() const;
  friend bool operator==(const ComponentIdentityDefect&, const ComponentIdentityDefect&) = default;
};

// The label-value characters (letters, digits, "-", "_", ".", alphanumeric at both ends); length
// is not considered.
bool SatisfiesLabelValueCharacterRules(std::string_view text);
// A valid label value of at most 63 characters made from text; possibly empty.
std::string SanitizeForK8sLabelValue(std::string_view text);
// The context and segments, each encoded and joined by "--"; shortened to a readable head and a
// digest when limit > 0 is smaller than that. The result may still exceed a limit too small for
// the fixed parts; the caller reports that.
std::string ComposeComponentIdentity(std::string_view context, int limit, const std::vector<std::string>& segments);
// name as one node-identity segment; the empty name gives the empty text.
std::string EncodeNodeIdentity(std::string_view name);

struct Inspection {
  ComponentIdentityDefect Defect;
  std::string Opening;  // for defect 3, the reserved opening ("bfr--")
};
Inspection InspectComponentIdentity(std::string_view identity);

}  // namespace vorlane::labels
