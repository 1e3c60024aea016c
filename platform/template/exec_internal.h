#pragma once

// Go's reflection rules that execution and the built-ins share (internal).

#include <utility>

#include "platform/template/value.h"

namespace vorlane::tmpl::detail {

// reflect.Zero: the zero value of a type (a nil interface, list or map for those).
Value Zero(const Type* t);
// Whether an untyped nil can be assigned to the type.
bool CanBeNil(const Type* t);
// Whether the value can be passed where t is declared.
bool AssignableTo(const Value& v, const Type* t);
// The truth of if and with, and whether the value has one.
std::pair<bool, bool> IsTrue(const Value& v);
// The value inside an interface: no value for a nil one.
Value IndirectInterface(const Value& v);

}  // namespace vorlane::tmpl::detail
