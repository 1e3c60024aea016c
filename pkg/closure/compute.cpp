#include "pkg/closure/compute.h"

#include "pkg/closure/walkstate.h"

namespace vorlane::closure {

Result<Closure> ComputeClosure(const os::Context& ctx, const types::Release* release,
                               const types::Manifest* manifest, const types::NormalizedAggregate& aggregate,
                               Lookup& lookup, const workspaceconfig::Config& config) {
  walkState state;
  state.walk(release, manifest, aggregate, config);
  if (Error err = state.resolveAll(ctx, lookup)) return std::unexpected(err);
  Closure c = state.materialise();
  canonicaliseClosure(c);
  return c;
}

}  // namespace vorlane::closure
