#include "platform/base/fmt.h"
#include "platform/semver/semver.h"

namespace vorlane::semver {

Result<Constraints> ParseCaret(std::string_view text) {
  if (text.empty() || text.front() != '^') return std::unexpected(Errorf("caret pin %q: does not begin with ^", text));
  // The lenient version form is exactly what may follow: it has no wildcard, blank or separator.
  if (auto v = Version::Parse(text.substr(1)); !v) {
    return std::unexpected(Errorf("caret pin %q: the text after ^ is not a version: %w", text, v.error()));
  }
  return Constraints::Parse(text);
}

}  // namespace vorlane::semver
