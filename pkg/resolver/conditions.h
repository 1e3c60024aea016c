#pragma once

// The resolve stage's conditions that other packages raise for their own loads before the stage
// itself is here.

#include "pkg/errors/condition.h"

namespace vorlane::resolver {

// Registers document-not-loadable (E0175); part of the start-up list.
void Init();

const errors::Identity& ErrDocumentNotLoadable();

}  // namespace vorlane::resolver
