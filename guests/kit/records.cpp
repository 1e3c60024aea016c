#include "guests/kit/records.h"

#include "platform/base/fmt.h"

namespace vorlane::kit::detail {

Error failWith(std::string_view prefix, const Error& err) {
  Error wrapped = Errorf("%s: %w", prefix, err);
  SetError(wrapped.Text());
  return wrapped;
}

}  // namespace vorlane::kit::detail
