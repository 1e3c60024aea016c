// The yaml parser plug-in: YAML 1.2 streams as their canonical tree.
#include "guests/kit/kit.h"
#include "guests/parser/common/guest.h"
#include "guests/parser/yaml/yamltree.h"

VORLANE_EXPORT(describe) {
  return vorlane::parser::Describe(
      "yaml",
      "Parses a YAML 1.2 document (or every document, with \"documents\": \"all\") into its tree, mapping order "
      "kept; spans give where each node starts and end where they start.");
}

VORLANE_EXPORT(parse) { return vorlane::parser::Parse("yaml", true, &vorlane::parser::ParseYAML); }
