#pragma once

// The draft 2020-12 evaluator: resolve a schema record once (identifiers, anchors, references,
// embedded resources, other documents through a loader), then validate any number of values
// against it, from any number of threads. A validation's work is bounded by a step budget and
// stops when its context ends; the results of a referenced definition are kept per instance value
// within one validation, so schemas that reach one definition by many paths stay linear.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/value.h"
#include "platform/os/context.h"
#include "platform/regex/regex.h"
#include "platform/jsonschema/schema.h"
#include "platform/jsonschema/view.h"

namespace vorlane::jsonschema {

// The identifier of the draft's meta-schema.
inline constexpr std::string_view kDraft202012 = "https://json-schema.org/draft/2020-12/schema";

// A keyword the caller evaluates. Compile sees the keyword's value once, at resolution; the check
// it returns sees each instance and answers a failure message (without the keyword) or nothing.
struct KeywordHook {
  using Check = std::function<std::optional<std::string>(Value instance)>;
  std::string Name;
  std::function<Result<Check>(const json::Value& keywordValue)> Compile;
};

struct Options {
  // The base URI of a root schema without $id.
  std::string BaseURI = "urn:vorlane:schema";
  // Every reference must name a schema of the root document; the meta-schemas and the loader
  // are not consulted.
  bool LocalOnly = false;
  // Fetches another document by its absolute URI (fragment removed). Absent: only the root
  // document and the embedded meta-schemas are known.
  std::function<Result<json::Value>(std::string_view uri)> Loader;
  // format checks failures instead of recording annotations.
  bool AssertFormats = false;
  std::vector<KeywordHook> Keywords;
};

// One node of the full error tree.
struct Failure {
  std::vector<std::string> InstanceLocation;  // tokens: member names and decimal indexes
  std::string KeywordLocation;                // JSON Pointer along the evaluation path, through references
  std::string AbsoluteKeywordLocation;        // URI "#" JSON Pointer of the keyword in its document
  std::string SchemaLocation;                 // URI "#" JSON Pointer of the schema holding the keyword
  std::vector<std::string> KeywordPath;       // the failing keyword ("type"); empty for a group
  std::string Message;                        // English, without the keyword
  std::vector<std::string> Properties;        // the refused names, for additionalProperties and unevaluatedProperties
  std::vector<Failure> Causes;

  std::string InstancePointer() const;  // the instance location as a JSON Pointer
};

// The fail-fast failure: its text is the location chain and the message proper,
// "validating root: validating /properties/a: type: got string, want integer".
class ValidationError final : public ErrorNode {
 public:
  ValidationError(std::vector<std::string> locations, std::string keyword, std::string message)
      : Locations(std::move(locations)), Keyword(std::move(keyword)), Message(std::move(message)) {}
  std::string Text() const override;
  std::vector<std::string> Locations;  // outermost first; "root" or a JSON Pointer
  std::string Keyword;
  std::string Message;
};

// The full failure: the root of the error tree.
class TreeError final : public ErrorNode {
 public:
  explicit TreeError(Failure root) : Root(std::move(root)) {}
  // "jsonschema: validation failed" and one line per leaf: "- at '/a': type: got ...".
  std::string Text() const override;
  Failure Root;
};

// A schema that breaks its meta-schema; Err is the TreeError of that validation.
class MetaSchemaError final : public ErrorNode {
 public:
  explicit MetaSchemaError(Error err) : Err(std::move(err)) {}
  std::string Text() const override { return "jsonschema: schema does not conform to its meta-schema: " + Err.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  Error Err;
};

struct Compiled;

// The most sub-schema evaluations one validation takes by default.
inline constexpr uint64_t kDefaultMaxSteps = 100'000'000;

// Bounds on the work of one validation.
struct Limits {
  uint64_t MaxSteps = kDefaultMaxSteps;  // sub-schema evaluations; past them the validation fails
};

class Resolved {
 public:
  // Empty on success; a ValidationError for the first failure in keyword order; another error
  // when evaluation itself cannot go on (nesting too deep, a pattern that does not compile, the
  // step budget spent, the context ended: that error wraps the context's).
  Error Validate(const os::Context& ctx, Value instance, const Limits& limits = {}) const;
  Error Validate(Value instance) const;
  Error Validate(const json::Value& instance) const;
  // Empty on success; a TreeError holding every failure; another error as above.
  Error ValidateTree(const os::Context& ctx, Value instance, const Limits& limits = {}) const;
  Error ValidateTree(Value instance) const;
  Error ValidateTree(const json::Value& instance) const;

  const Schema& Root() const;

 private:
  friend Result<Resolved> Resolve(const Schema&, const Options&);
  std::shared_ptr<const Compiled> c_;
};

// Resolves a copy of the schema.
Result<Resolved> Resolve(const Schema& root, const Options& options = {});

// Validates a schema document against the meta-schema its $schema names (draft 2020-12 when
// absent); a failure is a MetaSchemaError.
Error CheckMetaSchema(const json::Value& schemaDocument, const Options& options = {});

// Parses, checks against the meta-schema, reads and resolves.
Result<Resolved> Compile(std::string_view schemaJSON, const Options& options = {});

// Compiles a pattern as the evaluator reads `pattern` and `patternProperties`: ECMA-262 syntax,
// rewritten where RE2 reads it differently. The error is the regular-expression compiler's.
Result<regex::Regexp> CompilePattern(std::string_view pattern);

// The embedded meta-schema or vocabulary document for a URI, or nullptr.
const json::Value* MetaSchema(std::string_view uri);

// The adapter of json::Value to the view.
const ValueAdapter& JSONAdapter();
inline Value View(const json::Value& v) { return Value(&JSONAdapter(), &v); }

}  // namespace vorlane::jsonschema
