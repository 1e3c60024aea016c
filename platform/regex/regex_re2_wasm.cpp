// Guests carry no regular-expression engine: every pattern is refused with a plain reason.

#include "platform/regex/regex.h"

namespace vorlane::regex {

Result<std::shared_ptr<const Engine>> CompileEngine(std::string_view) {
  return std::unexpected(New("regexp: regular expressions are not available in this build"));
}

bool EngineAvailable() { return false; }

}  // namespace vorlane::regex
