// The hcl parser plug-in: files of HCL's native syntax (the .tf format) as their tree.
#include "guests/kit/kit.h"
#include "guests/parser/common/guest.h"
#include "guests/parser/hcl/hcltree.h"

VORLANE_EXPORT(describe) {
  return vorlane::parser::Describe(
      "hcl", "Parses one file of HCL's native syntax into its body in HCL's JSON-syntax form: blocks nested by "
             "type and labels, literals as JSON values, other expressions as \"${...}\" strings.");
}

VORLANE_EXPORT(parse) { return vorlane::parser::Parse("hcl", false, &vorlane::parser::ParseHCL); }
