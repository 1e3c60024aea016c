#pragma once

namespace vorlane::errors {

// Builds the registry's own tables; runs before any package registers its conditions.
void Init();

}  // namespace vorlane::errors
