#pragma once

// The closure of one Release: the walk of the Release, its Manifest and its Aggregate records
// every reference with the places it was met (reading only the documents it is handed), the
// lookup resolves each to one version, and the result is put into the canonical order that the
// lockfile writer, its verifier and the editor daemon rely on.

#include <memory>
#include <string>

#include "pkg/closure/closure.h"
#include "pkg/closure/lookup.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/manifest.h"
#include "pkg/types/release.h"
#include "pkg/workspaceconfig/config.h"
#include "platform/base/error.h"
#include "platform/os/context.h"

namespace vorlane::closure {

// The release is in normalized form (types::NormalizeRelease): only boundaries are walked. The
// manifest is the composed one, or null. The only errors come from resolution.
Result<Closure> ComputeClosure(const os::Context& ctx, const types::Release* release,
                               const types::Manifest* manifest,
                               const types::NormalizedAggregate& aggregate, Lookup& lookup,
                               const workspaceconfig::Config& config);

// A reference that could not be resolved. Its text is its cause's, and it unwraps to the cause
// (unresolvable-uri, malformed-version-pin, a pin error of the lookup, a lookup fault).
class UnresolvedEntityError final : public ErrorNode {
 public:
  UnresolvedEntityError(std::string uri, std::string kindHint, Error cause)
      : URI(std::move(uri)), KindHint(std::move(kindHint)), cause_(std::move(cause)) {}

  std::string URI;  // the request text for a lookup fault; the reference as recorded when no tier holds it
  std::string KindHint;

  std::string Text() const override { return cause_.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(cause_); }

 private:
  Error cause_;
};

}  // namespace vorlane::closure
