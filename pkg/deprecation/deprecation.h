#pragma once

// Deprecation markers: the small JSON document a publisher attaches to a published entity or
// plug-in version as a registry referrer of media type kMediaType. The record, its validation,
// its JSON form, the wording of its severity and the rule that turns a consumed deprecation into
// a build halt against the workspace's threshold.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/os/time.h"
#include "platform/record/fields.h"

namespace vorlane::deprecation {

inline constexpr std::string_view kMediaType = "application/vnd.vorlane.deprecation.v1+json";

// Registers deprecated-entity (E0122); part of the start-up list.
void Init();

const errors::Identity& ErrDeprecatedEntity();

// "warning" < "error" < "retracted"; any other text has no rank.
using Severity = std::string;
inline constexpr std::string_view kWarning = "warning";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kRetracted = "retracted";

// The rank of a valid severity (0, 1, 2), nothing for any other text.
std::optional<int> Rank(std::string_view severity);
// "deprecated (warning)", "deprecated (error)", "retracted"; any other text unchanged.
std::string StatedAs(std::string_view severity);

struct Marker {
  deprecation::Severity Severity;
  std::string Message;
  std::string Reason;
  std::string Replacement;
  // The publisher's RFC 3339 text, kept as written; parsed only by IssuedOnTime.
  std::string IssuedOn;

  // Empty when the marker may be published or accepted.
  Error Validate() const;
  // The parsed IssuedOn; nothing when it is empty or does not parse.
  std::optional<os::Time> IssuedOnTime() const;

  friend bool operator==(const Marker&, const Marker&) = default;
};

// One compact JSON object without HTML escaping and without a line break; a marker that fails
// Validate is refused with Validate's error.
Result<std::string> Marshal(const Marker& marker);
// Keys match without regard to letter case, unknown keys are ignored; the decoded marker must
// pass Validate. Never hands back a partly decoded marker.
Result<Marker> Unmarshal(std::string_view data);

// Whether consuming an artifact deprecated at severity halts a build whose threshold is
// threshold: an error wrapping deprecated-entity when both have a rank and severity ranks at
// least as high; empty otherwise (an empty or unknown threshold never halts).
Error HaltFor(std::string_view notice, std::string_view severity, std::string_view threshold);

}  // namespace vorlane::deprecation

namespace vorlane::record {
template <>
struct Fields<deprecation::Marker> {
  static constexpr auto list = fields(field("severity", &deprecation::Marker::Severity),
                                      field("message", &deprecation::Marker::Message, omitempty),
                                      field("reason", &deprecation::Marker::Reason),
                                      field("replacement", &deprecation::Marker::Replacement, omitempty),
                                      field("issuedOn", &deprecation::Marker::IssuedOn, omitempty));
};
}  // namespace vorlane::record
