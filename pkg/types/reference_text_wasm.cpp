// A malformed pin's text in a guest: the condition's message, the details in parentheses, then the
// remedy, as the host composes it.

#include "platform/base/strings.h"
#include "pkg/types/conditions.h"
#include "pkg/types/reference.h"

namespace vorlane::types {

std::string VersionPinError::Text() const {
  return ErrMalformedVersionPin().Text() + " (" + strings::Join(Values(), ", ") + "). " + std::string(kPinRemedy);
}

}  // namespace vorlane::types
