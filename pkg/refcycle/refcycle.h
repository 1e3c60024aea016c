#pragma once

// The reference-cycle condition, and the check made wherever a $ref or $import is expanded that
// the reference is not already being expanded further up.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"

namespace vorlane::refcycle {

// Registers reference-cycle (E0146); part of the start-up list.
void Init();

const errors::Identity& ErrReferenceCycle();

// Empty when key is not in the chain of keys in flight (exact byte comparison); otherwise an
// error wrapping reference-cycle that lists the whole chain followed by key:
// "circular reference expansion: a -> b -> a".
Error Check(const std::vector<std::string>& chain, std::string_view key);

// A new chain: a copy of chain with key appended, for the next level of the expansion.
std::vector<std::string> Push(const std::vector<std::string>& chain, std::string_view key);

}  // namespace vorlane::refcycle
