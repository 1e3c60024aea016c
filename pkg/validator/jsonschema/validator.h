#pragma once

// The schema validator's public face: a Validator checks a decoded document against one draft
// 2020-12 schema with the system's own keywords and answers a Report of Findings, each naming
// the field at fault in plain words.

#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "pkg/types/any.h"
#include "platform/base/error.h"
#include "platform/jsonschema/schema.h"

namespace vorlane::validator::jsonschema {

// Registers schema-not-resolvable (E0218) and schema-extension-evaluation-failed (E0216) and
// builds the predicate function table; part of the start-up list.
void Init();

// What a validation reads besides the value.
struct Context {
  // What the predicate templates read through param and parameters.
  types::PlainMap Parameters;
  // The value around the validated one, as some callers supply it; validation does not read it.
  types::Any Surround;
  // No predicate is evaluated, and every finding at or below a conditional position is dropped.
  bool SkipPredicates = false;
};

struct findingAccess;

struct Finding {
  Finding() = default;
  Finding(std::string fieldPath, std::string keyword, std::string message)
      : FieldPath(std::move(fieldPath)), Keyword(std::move(keyword)), Message(std::move(message)) {}

  // Property names from the root joined by "."; an array element as [i] after the array's path;
  // empty for the root.
  std::string FieldPath;
  // The schema keyword, or a composed one ("allOf/branch[1]/required").
  std::string Keyword;
  std::string Message;

  friend bool operator==(const Finding&, const Finding&) = default;

 private:
  friend struct findingAccess;
  // The message was replaced by its withheld form; no later pass rewrites it.
  bool withheld = false;
};

struct Report {
  std::vector<Finding> Findings;
};

class Validator {
 public:
  virtual ~Validator() = default;
  // A sorted report; an error only when a predicate template cannot be evaluated.
  virtual Result<Report> Validate(const types::Any& value, const Context* context) const = 0;
};

// The error of construction and of predicate evaluation: the condition's message, then the
// present parts in parentheses ("at " path, "keyword " quoted keyword, message).
class AdapterError final : public ErrorNode {
 public:
  AdapterError(std::string path, std::string keyword, std::string message, Error err)
      : Path(std::move(path)), Keyword(std::move(keyword)), Message(std::move(message)), Err(std::move(err)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }

  std::string Path;     // the dotted path of the schema position; empty for the root
  std::string Keyword;  // may be empty
  std::string Message;  // may be empty
  Error Err;            // schema-not-resolvable or schema-extension-evaluation-failed
};

// Construction options.
struct options {
  bool withholdSensitive = false;
  std::string withholdEvery;  // the reason shown; empty means off
};
using Option = std::function<void(options&)>;

// Findings about values the schema declares sensitive never quote the value.
Option WithholdSensitiveValues();
// No finding quotes any value; reason follows each withheld message.
Option WithholdEveryValue(std::string reason);

// Builds a validator for a schema record; a null schema is refused ("schema is nil"). Refuses
// unsupported formats, templates that are not text or do not parse, a root that does not
// resolve and patternProperties keys that do not compile, each as an AdapterError. The validator
// is only read afterwards and may serve several validations at once.
Result<std::shared_ptr<const Validator>> New(const ::vorlane::jsonschema::Schema* schema,
                                             const std::vector<Option>& options = {});

// A validator for an object that holds a value under name, from the property's schema (written as
// a schema of its own) and the schema around it (absent when there is none): the definitions of
// both sides are hoisted to the root, the property schema's own pointers re-rooted below the
// property. No property is required.
Result<std::shared_ptr<const Validator>> NewUnderProperty(std::string_view name, const types::Any& propertySchema,
                                                          const types::Any& enclosing);

// Refuses an authored schema that names a format no validator checks, except in the parts stamped
// with x-vorlane-source (those came from a library).
Error RefuseUnsupportedAuthoredFormats(const types::PlainMap& schema);

}  // namespace vorlane::validator::jsonschema
