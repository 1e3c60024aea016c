#pragma once

// The template dialect of authored templates: the function sets handed to the template engine and
// the strict index that refuses a map key the map does not hold.

#include <string>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/template/func.h"

namespace vorlane::gotmpl {

// Registers index-of-absent-map-key (E0327); part of the start-up list.
void Init();

const errors::Identity& ErrIndexOfAbsentMapKey();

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

// A fresh set holding the engine built-ins the dialect replaces: index.
tmpl::FuncMap BuiltinReplacements();

}  // namespace vorlane::gotmpl
