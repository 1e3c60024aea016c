// The json parser plug-in: RFC 8259 documents as their canonical tree.
#include "guests/kit/kit.h"
#include "guests/parser/common/guest.h"
#include "guests/parser/json/jsontree.h"

VORLANE_EXPORT(describe) {
  return vorlane::parser::Describe(
      "json", "Parses one RFC 8259 JSON value into its tree, member order and number text as written.");
}

VORLANE_EXPORT(parse) { return vorlane::parser::Parse("json", false, &vorlane::parser::ParseJSON); }
