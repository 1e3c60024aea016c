#pragma once

// The values of a patched document: objects as ordered maps, and the helpers the operations
// share (object view, deep copy, exact equality).

#include <optional>

#include "internal/compiler/jsonpatch/jsonpatch.h"
#include "internal/gotmpl/exactnumber.h"
#include "pkg/types/any.h"

namespace vorlane::compiler::jsonpatch {

// The value as an object of the document, when it is one. An object without member order (one
// that came in an operation's value) becomes an ordered map in place, its members in ascending
// byte order of their names; an absent map reference becomes an empty map.
Document* asOrderedMap(types::Any& v);

// The exact value of a number of any form; none for a NaN, an infinity and anything else.
std::optional<gotmpl::ExactNumber> toRat(const types::Any& v);

// JSON equality: numbers by exact value, objects whatever their member order, lists by
// position, scalars of the same kind by value.
bool deepEqual(const types::Any& a, const types::Any& b);

// A copy sharing nothing that can change: objects become new ordered maps (ordered ones in their
// order, unordered ones in ascending byte order of their names), lists new lists.
types::Any deepCopy(const types::Any& v);

}  // namespace vorlane::compiler::jsonpatch
