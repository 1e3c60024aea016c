#pragma once

// The registry of facts the agreement tests read: one entry per row of views.def, in its order,
// with a call of the fact on a view with empty arguments.

#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/constraint/views.h"

// The generated bodies only pass a call on, stop the program or drop an answer; instrumenting the
// two thousand of them for the sanitizers would cost minutes of build and check nothing.
#define VORLANE_CF_PLAIN __attribute__((no_sanitize("address", "undefined")))

namespace vorlane::compiler::constraint {

struct factArgument {
  std::string name;
  std::string type;
};

struct factEntry {
  // "NormalizedView" and "Normalized".
  std::string view;
  std::string_view layer;
  std::string_view fact;
  std::vector<factArgument> arguments;
  std::string_view result;
  // The kind that carries a document fact; empty for the other layers.
  std::string_view kind;
  // Where a catalog fact is read from; empty for the other layers.
  std::string_view readFrom;
  std::string_view meaning;
  std::string kebab;
  // What a base that refuses the fact stops with; empty for the facts no base refuses.
  std::string refusal;
  // Asks the fact with empty arguments and drops the answer; stops the program when the view is
  // not of the fact's layer.
  void (*call)(const DocumentView& view);
};

std::vector<factEntry> factRegistry();

// The fact's name in lower case with a hyphen before each capital letter after the first.
std::string factKebabName(std::string_view fact);

// The refusal of a document fact (kind given) or of a catalog fact (read-from text given).
std::string factRefusal(std::string_view fact, std::string_view kind, std::string_view readFrom);

}  // namespace vorlane::compiler::constraint
