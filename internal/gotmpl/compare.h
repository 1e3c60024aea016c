#pragma once

// The strict comparisons of the template dialect: numbers compare by exact value whatever their
// width or form, text by its bytes, true/false values by truth; comparing across shapes, or
// comparing lists and maps at all, is refused in words an author reads.

#include <optional>

#include "platform/base/error.h"
#include "platform/template/func.h"
#include "platform/template/value.h"

namespace vorlane::gotmpl {

// The order of two numbers of the engine's view (integers, floating-point values, json.Number
// text): -1, 0 or 1, by exact value; when either does not convert (a NaN, an infinity, text that
// is not decimal notation) by their double values; nullopt when those are unordered (a NaN), and
// when either is not a number.
std::optional<int> OrderNumbers(const tmpl::Value& a, const tmpl::Value& b);

// Whether a equals b, or the refusal: "no value" equals only "no value", numbers by OrderNumbers,
// text and true/false values by value; other shapes, lists and maps are refused.
Result<bool> Equal(const tmpl::Value& a, const tmpl::Value& b);

// A fresh set of the six comparisons: eq, ne, lt, le, gt, ge.
tmpl::FuncMap AssertionComparisons();

}  // namespace vorlane::gotmpl
