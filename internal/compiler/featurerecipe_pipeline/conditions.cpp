#include "internal/compiler/featurerecipe_pipeline/conditions.h"

#include "pkg/errors/slot.h"

namespace vorlane::compiler::featurerecipe_pipeline {

namespace {

constinit errors::Slot kContractViolation("featurerecipe_pipeline", "pipeline-contract-violation");
constinit errors::Slot kStepFailed("featurerecipe_pipeline", "pipeline-step-failed");
constinit errors::Slot kTargetAbsent("featurerecipe_pipeline", "pipeline-target-absent");
constinit errors::Slot kTargetOpaque("featurerecipe_pipeline", "pipeline-target-opaque");

}  // namespace

void Init() {
  kContractViolation.Register("pipeline step typed-I/O contract violation", "E0009", "", 1, "");
  kStepFailed.Register("pipeline step failed", "E0010", "", 4,
      "A pipeline step did not run to completion: a guest trap, a malformed step output, a halt-severity diagnostic "
      "the step returned, or a patch the apply engine rejected; the failure carries the cause it wraps.");
  kTargetAbsent.Register("pipeline patch targets a document not present in the set", "E0011", "", 4,
      "A patch addressed a scope and key the document set does not hold. Every such operation is one a guest "
      "returned at render time: a pipeline step's patches over the documents a node emitted, or a provider's "
      "cross-boundary link wiring over what a dispatch group assembled.");
  kTargetOpaque.Register("pipeline patch targets an opaque (non-structured) unit", "E0012", "", 4,
      "A patch addressed a unit the codec gave no tree, so there is nothing addressable to apply it to; whether a "
      "unit is structured is the codec's own call.");
}

const errors::Identity& ErrPipelineContractViolation() { return kContractViolation.Get(); }
const errors::Identity& ErrPipelineStepFailed() { return kStepFailed.Get(); }
const errors::Identity& ErrPipelineTargetAbsent() { return kTargetAbsent.Get(); }
const errors::Identity& ErrPipelineTargetOpaque() { return kTargetOpaque.Get(); }

}  // namespace vorlane::compiler::featurerecipe_pipeline
