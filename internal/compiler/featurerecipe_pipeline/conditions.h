#pragma once

// The four conditions of the pipeline: a step's broken typed-I/O contract, a failed step, and a
// patch whose target is absent or has no tree.

#include "pkg/errors/condition.h"

namespace vorlane::compiler::featurerecipe_pipeline {

// Registers E0009 to E0012; part of the start-up list.
void Init();

const errors::Identity& ErrPipelineContractViolation();  // pipeline-contract-violation, E0009
const errors::Identity& ErrPipelineStepFailed();         // pipeline-step-failed, E0010
const errors::Identity& ErrPipelineTargetAbsent();       // pipeline-target-absent, E0011
const errors::Identity& ErrPipelineTargetOpaque();       // pipeline-target-opaque, E0012

}  // namespace vorlane::compiler::featurerecipe_pipeline
