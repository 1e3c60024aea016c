#pragma once

// The template dialect of authored templates: the function sets handed to the template engine,
// the strict index that refuses a map key the map does not hold, the dialect's own functions and
// the phrases the locals checks compose their messages from. The comparisons are in compare.h,
// the analyses of a template's reads in rootrefs.h and census.h.

#include <span>
#include <string>
#include <string_view>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/template/func.h"

namespace vorlane::gotmpl {

// Registers index-of-absent-map-key (E0327), locals-forward-reference (E0042),
// locals-unknown-reference (E0043) and absent-path-read-and-iterated (E0369); part of the
// start-up list.
void Init();

const errors::Identity& ErrIndexOfAbsentMapKey();
const errors::Identity& ErrLocalsForwardReference();
const errors::Identity& ErrLocalsUnknownReference();
const errors::Identity& ErrAbsentPathReadAndIterated();

// An index of a map with a key it does not hold. Its text is the condition's message, the key in
// parentheses and the remedy; it unwraps to the condition.
class absentMapKeyError final : public ErrorNode {
 public:
  explicit absentMapKeyError(std::string keyText) : key(std::move(keyText)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  std::string key;  // a text key quoted, any other key in its printed form
};

// The engine's index, except that an absent map key fails with an absentMapKeyError.
tmpl::Func StrictIndex();

// Fresh sets, owned by the caller, who may add to them before handing them to the engine (where
// they take the place of built-ins of the same names).
//
// The engine built-ins the dialect replaces: index.
tmpl::FuncMap BuiltinReplacements();
// The dialect's own functions: optional, capitalizedWords, and the strict index.
tmpl::FuncMap Helpers();
// The extended library's whole set with Helpers laid over it; the library's slice takes the
// built-in's place. The comparisons are not in it (AssertionComparisons in compare.h).
tmpl::FuncMap FuncMap();

// The phrases of the locals checks' messages.
//
// The remedy for a locals entry that reads key, defined later (or key itself).
std::string LocalsForwardRemedy(std::string_view key, std::string_view entry);
// Where the locals block defines key, seen from entry.
std::string LocalsForwardPosition(std::string_view key, std::string_view entry);
// The keys resolved so far, or that none is.
std::string LocalsReadablePhrase(std::span<const std::string> resolved);
// The declared keys, or "none".
std::string LocalsDeclaredList(std::span<const std::string> declared);
// "it declares " and the declared keys, or that none is declared.
std::string LocalsDeclaredPhrase(std::span<const std::string> declared);

}  // namespace vorlane::gotmpl
