#include "pkg/errors/errors.h"

namespace vorlane::errors {

void Init() {}

}  // namespace vorlane::errors
