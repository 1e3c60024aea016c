#include "pkg/deprecation/deprecation.h"

#include "pkg/errors/slot.h"
#include "platform/base/fmt.h"
#include "platform/json/value.h"
#include "platform/record/json.h"

namespace vorlane::deprecation {

namespace {

constinit errors::Slot kCondition("deprecation", "deprecated-entity");

}  // namespace

void Init() {
  kCondition.Register("deprecation: build consumes a deprecated entity", "E0122", "", 3,
      "The rule is evaluated while a build's inputs are composed, weighing the markers that the lockfile and the "
      "plug-in trust record already hold against the configured severity threshold; that composition finishes "
      "before the pipeline starts, and placing the rule in the one stage that holds the workspace configuration "
      "would load and call the very plug-in the rule exists to refuse.");
}

const errors::Identity& ErrDeprecatedEntity() {
  return kCondition.Get();
}

std::optional<int> Rank(std::string_view severity) {
  if (severity == kWarning) return 0;
  if (severity == kError) return 1;
  if (severity == kRetracted) return 2;
  return std::nullopt;
}

std::string StatedAs(std::string_view severity) {
  if (severity == kWarning || severity == kError) return "deprecated (" + std::string(severity) + ")";
  return std::string(severity);
}

Error Marker::Validate() const {
  if (!Rank(Severity)) {
    return Errorf("deprecation: unknown severity %q; want one of %q, %q, %q", Severity, kWarning, kError, kRetracted);
  }
  if (Reason.empty()) return New("deprecation: reason must not be empty");
  if (!IssuedOn.empty()) {
    if (auto t = os::ParseRFC3339(IssuedOn); !t) {
      return Errorf("deprecation: issuedOn %q is not a valid RFC-3339 timestamp: %w", IssuedOn, t.error());
    }
  }
  return nullptr;
}

std::optional<os::Time> Marker::IssuedOnTime() const {
  if (IssuedOn.empty()) return std::nullopt;
  auto t = os::ParseRFC3339(IssuedOn);
  if (!t) return std::nullopt;
  return *t;
}

Result<std::string> Marshal(const Marker& marker) {
  if (Error err = marker.Validate()) return std::unexpected(err);
  // The record codec writes HTML-safe text; the marker is a registry payload, not a web page, so
  // it is written again without that escaping.
  Result<std::string> safe = record::MarshalJSON(marker);
  if (!safe) return std::unexpected(Errorf("deprecation: marshal marker: %w", safe.error()));
  Result<json::Value> v = json::Value::Parse(*safe);
  if (!v) return std::unexpected(Errorf("deprecation: marshal marker: %w", v.error()));
  std::string out;
  v->AppendJSON(out, false);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

Result<Marker> Unmarshal(std::string_view data) {
  Marker m;
  if (Error err = record::UnmarshalJSON(data, m)) {
    return std::unexpected(Errorf("deprecation: unmarshal marker: %w", err));
  }
  if (Error err = m.Validate()) return std::unexpected(err);
  return m;
}

Error HaltFor(std::string_view notice, std::string_view severity, std::string_view threshold) {
  if (threshold.empty()) return nullptr;
  auto s = Rank(severity);
  auto t = Rank(threshold);
  if (!s || !t || *s < *t) return nullptr;
  return Errorf("%w: %s: halt_on_deprecated_severity is %q", Error(ErrDeprecatedEntity()), notice, threshold);
}

}  // namespace vorlane::deprecation
