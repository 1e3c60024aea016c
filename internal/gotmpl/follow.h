#pragma once

// How the dialect's functions reach the value an argument stands for (internal).

#include <optional>

#include "platform/template/value.h"

namespace vorlane::gotmpl::detail {

// The value behind boxes and references; nullopt when one of them is null (a nil interface, a
// null pointer).
std::optional<tmpl::Value> Followed(const tmpl::Value& in);

}  // namespace vorlane::gotmpl::detail
