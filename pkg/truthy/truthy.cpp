#include "pkg/truthy/truthy.h"

#include "platform/base/strconv.h"
#include "platform/base/strings.h"

namespace vorlane::truthy {

bool Bool(std::string_view text) {
  std::string_view t = strings::TrimSpace(text);
  if (t.empty()) return false;
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  auto number = strconv::ParseFloat(t, 64);
  if (!number) return true;
  return *number != 0;
}

}  // namespace vorlane::truthy
