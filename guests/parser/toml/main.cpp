// The toml parser plug-in: TOML 1.0.0 documents as their tree.
#include "guests/kit/kit.h"
#include "guests/parser/common/guest.h"
#include "guests/parser/toml/tomltree.h"

VORLANE_EXPORT(describe) {
  return vorlane::parser::Describe(
      "toml", "Parses one TOML 1.0.0 document into its tree: tables as objects in order of definition, integers as "
              "decimal numbers, date-times as strings.");
}

VORLANE_EXPORT(parse) { return vorlane::parser::Parse("toml", false, &vorlane::parser::ParseTOML); }
