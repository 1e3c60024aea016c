#include "pkg/types/conditions.h"

namespace vorlane::types {

const ConditionRow kConditionRows[15] = {
    {"artifact-entry-shape", "E0188", "artifacts entry: shape must be a string scalar or {$import: <local-path>}", 1,
     ""},
    {"artifact-library-entry-shape", "E0189", "artifactlibrary: entry must be a mapping of filename to a string body",
     1, ""},
    {"library-reference-whitespace", "E0295",
     "library reference: a reference to a library entry carries no whitespace or line break", 3,
     "Two moments evaluate the rule. A catalog entity's read evaluates it as each authored $import: target is decoded, "
     "where the line the author wrote is still known; and the closure walk evaluates it over a $ref: or $import: "
     "value met while pinning what a Release reaches, which is the arm that reaches a reference lifted out of a "
     "library entry's own body during transitive descent. What decides it is whitespace anywhere in the reference "
     "text, which no part of a reference admits. The read decodes a document before anything compiles it, and the "
     "walk reads a reference to decide what to fetch rather than to compile it, so no declared stage of a "
     "compilation holds the value either moment judges."},
    {"mapping-entry-not-scalar", "E0191", "mappinglibrary: entry body must be a string scalar", 1, ""},
    {"document-nesting-depth-exceeded", "E0192", "a document nests too many levels deep", 4,
     "A document's nested-object recursion exceeded the bound the decoder applies to keep pathological input off "
     "the call stack. The bound belongs to the decoder and is applied while the document is being read, so what it "
     "reports is a decode that was stopped."},
    {"parameters-shape", "E0193", "parameters: shape must be an inline object or {$import: <local-path>}", 1, ""},
    {"well-known-annotation-scope", "E0198",
     "wellKnownAnnotations: a key is declared at a scope the provider's contract does not render", 1, ""},
    {"template-not-found", "E0194", "schemalibrary: template not found", 1, ""},
    {"template-param-missing", "E0195", "schemalibrary: template parameter missing", 1, ""},
    {"template-param-type-mismatch", "E0196", "schemalibrary: template parameter type mismatch", 1, ""},
    {"forbidden-keyword", "E0190", "schemalibrary: forbidden JSON Schema keyword", 1, ""},
    {"values-mapping-shape", "E0197",
     "valuesmapping: shape must be a string scalar or {$import: <path-or-library-identity>}", 1, ""},
    {"malformed-version-pin", "E0311", "reference carries a malformed version pin", 1, ""},
    {"workload-template-shape", "E0200",
     "workload: shape must be a string scalar or {$import: <path-or-library-identity>}", 1, ""},
    {"workload-entry-not-scalar", "E0199", "workloadlibrary: entry body must be a string scalar", 1, ""},
};

}  // namespace vorlane::types
