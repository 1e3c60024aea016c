#pragma once

// JSON Patch (RFC 6902) addressed by JSON Pointer (RFC 6901) over a document held as an ordered
// map, changed in place with the member order of every object kept: a new member goes to the end
// of its object, a replaced one stays where it was. Whole-document operations change the members
// of the same root map, so references to it stay valid. Objects that arrive inside an
// operation's value carry no order of their own and enter the document with their members in
// ascending byte order of their names. Numbers compare by exact value (1, 1.0, 1e0 and "1.00"
// are one number). A failing operation stops the run; the ones before it stay applied.

#include <string>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/error.h"

namespace vorlane::compiler::jsonpatch {

// Registers patch-test-operation-failed (E0016); part of the start-up list.
void Init();

// patch-test-operation-failed (E0016): a test operation did not match.
const errors::Identity& ErrTestFailed();

using Document = types::OrderedMap<types::Any>;

// One operation. Value serves add, replace and test (absent reads as JSON null); From serves
// move and copy.
struct Op {
  std::string Op;
  std::string Path;
  types::Any Value;
  std::string From;
};

// Applies the operations in order to doc. The first failure is
// "jsonpatch: op <index> (<name> <path>): <cause>".
Error Apply(Document* doc, const std::vector<jsonpatch::Op>& ops);

}  // namespace vorlane::compiler::jsonpatch
