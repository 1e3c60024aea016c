#pragma once

// The document envelope: the one door through which a YAML document of a known kind is checked
// before anything decodes it into a typed record. It parses the document (falling back to a node
// reading where a plain parse gives up, as on a template expression written as a key), turns it
// into the plain JSON-shaped value the schema validator reads, refuses retired API and plug-in
// ABI versions with an exact remedy, validates the value against the kind's embedded schema
// (one validator per kind and withholding reason, built once and kept), checks that a recipe's
// pipeline step ids are unique, and reports every finding with its line and column.
//
// Every failure matches entity-envelope-invalid (E0215).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/compiler_error.h"
#include "pkg/errors/condition.h"
#include "pkg/types/any.h"
#include "pkg/validator/jsonschema/validator.h"
#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::validator::envelope {

// Registers retired-api-version (E0373), entity-envelope-invalid (E0215) and
// duplicate-pipeline-step-id (E0370), and fills the kinds and retired-field tables; part of the
// start-up list, after pluginabi and the schema validator.
void Init();

const errors::Identity& ErrEntityEnvelope();
const errors::Identity& ErrDuplicatePipelineStepID();
const errors::Identity& ErrRetiredAPIVersion();

// A document kind, as written in a document's kind key.
using Kind = std::string;

// Stands in for a withheld value in every message.
inline constexpr std::string_view kRedacted = "<redacted>";

using Finding = jsonschema::Finding;

struct errorAccess;

// A refused document: the kind, the path, every finding and where each was found.
class Error final : public ErrorNode {
 public:
  Error(envelope::Kind kind, std::string path, std::vector<Finding> findings)
      : Kind(std::move(kind)), Path(std::move(path)), Findings(std::move(findings)) {}

  // "document envelope validation failed (Kind, at path)", at most four findings with their
  // line and column, then the remedy.
  std::string Text() const override;
  // The condition, or entity-envelope-invalid when the refusal carries none.
  Unwrapped Unwrap() const override;
  // A refusal with a condition of its own also counts as entity-envelope-invalid.
  bool Is(const vorlane::Error& target) const override;

  // The condition of a refusal that is not a plain schema failure; entity-envelope-invalid
  // otherwise.
  vorlane::Error Condition() const;
  // The kind's schema would refuse the document as well: a plain schema failure, the empty
  // document or a retired version (not a repeated step id).
  bool SchemaRefuses() const;

  envelope::Kind Kind;
  std::string Path;               // as the caller gave it; may be empty
  std::vector<Finding> Findings;  // never empty, in report order
  // By field path: the path's place in the document (File the Path, 1-based line and column,
  // the column in characters). Absent when the document could not be placed.
  std::optional<std::map<std::string, errors::SourceLocation>> Positions;

 private:
  friend struct errorAccess;
  vorlane::Error condition;  // absent for schema findings and the empty document
  std::string advice;        // the remedy that goes with condition
};

// The kinds with an embedded schema, sorted bytewise.
std::vector<Kind> Kinds();

struct Validated {
  types::Any Value;    // the normalised document; absent when it did not parse or is empty
  vorlane::Error Err;  // absent on success; an envelope Error, or another failure of the envelope
  // The parsed node tree, for a caller that decodes the same bytes into a record next; absent
  // when the bytes did not parse.
  yaml::NodePtr Document;
};

// The most bytes one authored document of the kind may hold; a longer one is refused before it
// is parsed, since its node tree and decoded values take some hundreds of times its size. The
// workspace configuration, an entity's entity.lock and plugins-trust.yaml take 1 MiB, a
// Release's lockfile (written by a pull, one row per locked entity) 8 MiB, every other kind
// (the entity documents) 4 MiB, as much as a pulled plug-in entity may hold.
size_t MaxDocumentBytes(std::string_view kind);
// "envelope: <path> holds N bytes, past the cap of M bytes on one <kind> document" when the
// bytes pass the kind's cap; else nothing.
vorlane::Error CheckDocumentSize(std::string_view kind, std::string_view bytes, std::string_view path);

// Runs the whole check: the size cap, then a key written twice anywhere (refused with the record
// decoders' "mapping key ... already defined"), then the schema. The value comes back with a
// refusal so that callers can read it even when the document is refused.
Validated ValidateBytes(std::string_view kind, std::string_view bytes, std::string_view path);
// The same with every value withheld from the messages, the reason following each.
Validated ValidateBytesWithholdingEvery(std::string_view kind, std::string_view bytes, std::string_view path,
                                        std::string_view reason);

// The findings of a decoded, normalised value against the kind's schema (empty when it
// conforms), or an error when no validator could be built or run.
Result<std::vector<Finding>> ValidateInstance(std::string_view kind, const types::Any& value);
Result<std::vector<Finding>> ValidateInstanceWithholdingEvery(std::string_view kind, const types::Any& value,
                                                              std::string_view reason);

// The document's node tree, ready to be decoded into a typed record: an anchor aliased inside
// its own content is refused, and every mapping key that is not a scalar (a template
// expression written as a key) is replaced by the text "{{template-key-N}}".
Result<yaml::NodePtr> ParseDecodable(std::string_view bytes, std::string_view path);

// The JSON-shaped copy of a decoded YAML value: points in time become RFC 3339 text with whole
// seconds; maps are copied with their values normalised (their keys are text already).
types::Any NormaliseYAML(const types::Any& value);

}  // namespace vorlane::validator::envelope
