// A malformed pin's text, composed as every condition's message is. Guests carry no condition
// registry: reference_text_wasm.cpp stands in.

#include "pkg/errors/chain.h"
#include "pkg/types/conditions.h"
#include "pkg/types/reference.h"

namespace vorlane::types {

std::string VersionPinError::Text() const {
  return errors::ComposeMessage(ErrMalformedVersionPin(), Values(), kPinRemedy);
}

}  // namespace vorlane::types
