#pragma once

// Schema merging under extends: the schemas of a Feature's extends chain folded into one
// effective schema, the root ancestor first. The child's value of a keyword replaces the
// parent's, except for the keywords that accumulate and the sub-schemas merged in turn; where a
// child widens or changes its parent's constraint the keyword is reported beside the result,
// never refused. The result records, in the extra keyword `__source_origin` of each node, which
// member's source set each of its keywords.

#include <map>
#include <string>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/jsonschema/schema.h"

namespace vorlane::validator::merger {

// The evaluator's records; inside the validator packages `jsonschema::` names the validator.
namespace lib = ::vorlane::jsonschema;

// Registers schema-merge-input-invalid (E0221); part of the start-up list.
void Init();
const errors::Identity& ErrSchemaMergeInputInvalid();

// One keyword on which a child widens or changes its parent.
struct NarrowingViolation {
  std::string FieldPath;  // merge path of the compared node; empty at the root
  std::string Keyword;    // "types" for the list form of type
  std::string Detail;
  std::string ParentSource;
  std::string ChildSource;
  friend bool operator==(const NarrowingViolation&, const NarrowingViolation&) = default;
  friend auto operator<=>(const NarrowingViolation&, const NarrowingViolation&) = default;
};

// A chain member, or a merge result. (The record is `Record`: a member cannot share its class's
// name.)
struct Schema {
  lib::Box<lib::Schema> Record;  // absent only in malformed input
  std::string Source;
  std::vector<NarrowingViolation> NarrowingViolations;  // filled only on a merge result
};

// A merge refused because its input is malformed.
class MergeError final : public ErrorNode {
 public:
  MergeError(std::string path, std::string source, std::string detail, Error err)
      : Path(std::move(path)), Source(std::move(source)), Detail(std::move(detail)), Err(std::move(err)) {}
  // The condition's message and the present parts in parentheses.
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Path;
  std::string Source;
  std::string Detail;
  Error Err;
};

// Folds the chain, root ancestor first. The members are left as they were.
Result<Schema> Merge(const std::vector<const Schema*>& chain);

// ---- The steps, for the package's tests ----

// Merge path -> provenance key -> the source that last set it.
using provenanceMap = std::map<std::string, std::map<std::string, std::string>>;

std::string joinPath(const std::string& path, const std::string& segment);

std::vector<NarrowingViolation> detectNarrowing(const Schema& parent, const Schema& child, const std::string& path,
                                                const provenanceMap& provenance);
bool enumIsSubset(const std::vector<json::Value>& values, const std::vector<json::Value>& allowed);
void seedInnerProvenance(const lib::Schema* schema, const std::string& path, const std::string& source,
                         provenanceMap& provenance);
void applyProvenance(lib::Schema* schema, const std::string& path, const provenanceMap& provenance);

}  // namespace vorlane::validator::merger
