// The jsonc parser plug-in: JSON with comments and trailing commas as the json parser's tree.
#include "guests/kit/kit.h"
#include "guests/parser/common/guest.h"
#include "guests/parser/json/jsontree.h"

VORLANE_EXPORT(describe) {
  return vorlane::parser::Describe("jsonc",
                                   "Parses one JSON value with // and /* */ comments and trailing commas into the json "
                                   "parser's tree of the same text without them.");
}

VORLANE_EXPORT(parse) { return vorlane::parser::Parse("jsonc", false, &vorlane::parser::ParseJSONC); }
