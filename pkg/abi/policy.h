#pragma once

// The answer of a governance plug-in at a verdict role (verdict_ir, verdict_render): the verdicts
// that fired, one diagnostic each, and a failure message when the evaluation did not complete.
// Read by the host with the strict CBOR reader; the diagnostics inside are read leniently.

#include <string>
#include <vector>

#include "pkg/abi/codec.h"
#include "pkg/abi/diagnostic.h"

namespace vorlane::abi {

struct PolicyOutput {
  std::vector<Diagnostic> Results;  // in the order the plug-in emitted them; always written
  std::string Error;                // the guest ran but did not complete the evaluation
  friend bool operator==(const PolicyOutput&, const PolicyOutput&) = default;
};

}  // namespace vorlane::abi

namespace vorlane::record {

template <>
struct Fields<abi::PolicyOutput> {
  using Convention = abi::Convention;
  static constexpr auto list =
      fields(field("results", &abi::PolicyOutput::Results), field("error", &abi::PolicyOutput::Error, omitempty));
};

}  // namespace vorlane::record
