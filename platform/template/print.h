#pragma once

// Values through Go's fmt: what print, printf, println and the printing of actions produce.

#include <span>
#include <string>
#include <string_view>

#include "platform/template/value.h"

namespace vorlane::tmpl {

// fmt.Sprint, fmt.Sprintln and fmt.Sprintf over values (a nil interface prints "<nil>").
std::string Sprint(std::span<const Value> args);
std::string Sprintln(std::span<const Value> args);
std::string SprintfValues(std::string_view format, std::span<const Value> args);

}  // namespace vorlane::tmpl
