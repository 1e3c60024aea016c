#pragma once

// Inside the validator: the adapter's state and indexes, and the pieces between the evaluator and
// the walk (schema navigation, finding messages, pruning, withholding).

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/validator/jsonschema/validator.h"
#include "platform/json/value.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/regex/regex.h"
#include "platform/template/template.h"

namespace vorlane::validator::jsonschema {

// Inside this namespace `jsonschema::` is the package itself; the evaluator is `lib::`.
namespace lib = ::vorlane::jsonschema;

// The two conditions, registered by Init.
const errors::Identity& errSchemaResolve();
const errors::Identity& errExtensionEval();

// The function set every x-vorlane-when and x-vorlane-validate template is parsed with: the
// library's functions that read nothing but their arguments, the placeholders param and
// parameters, and the strict index. Built by Init.
const tmpl::FuncMap& predicateFuncs();

// The package's access to a finding's withheld mark.
struct findingAccess {
  static bool withheld(const Finding& f) { return f.withheld; }
  static void markWithheld(Finding& f) { f.withheld = true; }
};

// Orders the findings by field path, keyword and message (bytes); equal ones keep their order.
void sort(Report& report);

// --- The index (filled when the validator is built) ---

struct branchIndex;
using branchRef = std::shared_ptr<const branchIndex>;

struct patternEntry {
  regex::Regexp pattern;
  branchRef branch;
};

struct dependentEntry {
  std::string triggerKey;
  branchRef branch;
};

struct tailConstraint {
  bool closed = false;  // the keyword is the closed form
  branchRef branch;     // otherwise
};

struct conditionalBranches {
  branchRef ifBranch, thenBranch, elseBranch;
};

struct positionKeywords {
  std::vector<branchRef> prefixItems;
  branchRef items;
  branchRef contains;
  std::optional<int64_t> minContains, maxContains;
  branchRef propertyNames;
  std::optional<int64_t> minProperties, maxProperties;
  bool closed = false;  // additionalProperties is the schema false
  std::optional<conditionalBranches> conditional;
  std::optional<tailConstraint> unevaluatedProperties, unevaluatedItems;
  std::string definition;

  bool isEmpty() const {
    return prefixItems.empty() && !items && !contains && !propertyNames && !minProperties && !maxProperties &&
           !conditional && !unevaluatedProperties && !unevaluatedItems && !closed;
  }
};

// A self-contained index of one branch; the maps of its own level hold at most one entry, under
// the empty path, so one walk serves positions and branches alike.
struct branchIndex {
  std::optional<lib::Resolved> resolved;  // a leaf: the evaluator judges the whole branch
  std::string definition;
  std::string description;
  std::optional<lib::Resolved> ownPruned;  // a composite branch's own keywords
  std::map<std::string, branchRef> subBranches;
  std::map<std::string, std::vector<std::string>> required;
  std::map<std::string, branchRef> additionalPropsBranch;
  std::map<std::string, std::vector<branchRef>> oneOfBranches, allOfBranches, anyOfBranches;
  std::map<std::string, branchRef> notIndexes;
  std::map<std::string, std::vector<patternEntry>> patternPropsResolved;
  std::map<std::string, std::vector<dependentEntry>> dependentSchemas;
  std::optional<positionKeywords> keywords;
  std::string format;
  std::vector<lib::Schema> regions;
  std::optional<lib::Schema> sensitive;
};

struct whenNode {
  std::vector<std::string> instancePath;
  std::shared_ptr<const tmpl::Template> tpl;
  std::optional<lib::Resolved> thenResolved, elseResolved;
  std::optional<lib::Schema> elseSchema;
};

struct validateNode {
  std::vector<std::string> instancePath;
  std::shared_ptr<const tmpl::Template> tpl;
  std::string message;
};

// A position below the root whose schema the evaluator cannot resolve on its own.
struct unresolvedPosition {
  std::string instancePath;
  std::string pointer;  // of the position's schema in the root schema
};

class schemaAdapter;

// Lowers the sensitive depth again when the position or branch is left.
class [[nodiscard]] sensitiveLeave {
 public:
  sensitiveLeave() = default;
  explicit sensitiveLeave(int* depth) : depth_(depth) {}
  sensitiveLeave(sensitiveLeave&& o) noexcept : depth_(std::exchange(o.depth_, nullptr)) {}
  sensitiveLeave& operator=(sensitiveLeave&&) = delete;
  ~sensitiveLeave() {
    if (depth_ != nullptr) --*depth_;
  }

 private:
  int* depth_ = nullptr;
};

// The validator's state: built once, then only read. Maps are keyed by dotted instance paths.
class schemaAdapter final : public Validator {
 public:
  Result<Report> Validate(const types::Any& value, const Context* context) const override;

  // Findings for the positions the evaluator could not resolve on their own, taken from a
  // validation of the whole value with the root schema; at most one.
  void checkUnresolvedPositions(lib::Value value, Report& report) const;

  // One evaluator failure as one finding, withheld where the schema declares it sensitive.
  Finding libraryFinding(const Error& libraryError, const lib::Resolved* resolved, lib::Value value,
                         const std::string& path, const std::string& definition) const;

  // While indexing: when a schema declares sensitivity, everything reached until the step is
  // left lies inside the declaration.
  sensitiveLeave enterSensitive(std::initializer_list<const lib::Schema*> schemas);

  Finding withheldFindingAt(const lib::Schema* schema, const std::string& definition, bool sensitive,
                            const Finding& finding) const;
  void withholdIndexed(Report& report) const;
  void withholdEveryRemaining(Report& report) const;

  std::map<std::string, lib::Resolved> subResolved;
  std::map<std::string, lib::Resolved> subPruned;
  std::map<std::string, std::string> subDefinition;
  std::map<std::string, std::vector<std::string>> required;
  std::vector<whenNode> whenNodes;
  std::vector<validateNode> validateNodes;
  lib::SchemaMap rootDefs;
  std::vector<unresolvedPosition> unresolved;  // by pointer
  std::map<std::string, branchRef> additionalPropsBranch;
  std::map<std::string, std::vector<branchRef>> oneOfBranches, allOfBranches, anyOfBranches;
  std::map<std::string, branchRef> notIndexes;
  std::map<std::string, std::vector<patternEntry>> patternPropsResolved;
  std::set<std::string> expanding;
  std::map<std::string, std::vector<dependentEntry>> dependentSchemas;
  std::map<std::string, positionKeywords> keywords;
  std::optional<lib::Schema> root;
  std::map<std::string, std::string> formats;
  std::map<std::string, std::vector<lib::Schema>> regions;
  std::map<std::string, lib::Schema> unresolvedNodes;
  bool withholdSensitive = false;
  std::string withholdEvery;
  std::map<std::string, lib::Schema> sensitive;
  int sensitiveDepth = 0;
};

// --- Schema navigation ---

// The schema-valued keyword fields of the record, in the order subSchemas lists them.
enum class keywordField : uint8_t {
  kDefs, kDefinitions, kDependencies, kPrefixItems, kItems, kItemsArray, kAdditionalItems, kContains,
  kUnevaluatedItems, kProperties, kPatternProperties, kAdditionalProperties, kPropertyNames,
  kUnevaluatedProperties, kAllOf, kAnyOf, kOneOf, kNot, kIf, kThen, kElse, kDependentSchemas, kContentSchema,
};

struct subSchema {
  std::string segment;  // "not", "allOf/1", "properties/a~1b"
  const lib::Schema* schema = nullptr;
  std::string definition;  // the key of a $defs or definitions entry
};

std::string_view schemaKeyword(keywordField field);
std::vector<subSchema> subSchemas(const lib::Schema& schema);
std::string escapePointerSegment(std::string_view text);
const lib::Schema* schemaAtPointer(const lib::Schema& schema, std::string_view pointer);
const lib::Schema* referenceTarget(const schemaAdapter& adapter, std::string_view reference,
                                   const lib::SchemaMap& defs);
bool isTrueSchema(const lib::Schema* schema);

// --- Finding messages ---

// "against /$defs/" name ": " in front of message (message alone for an empty name).
std::string definitionPrefixed(const std::string& definition, std::string message);

struct containerRendering {
  std::string text;
  std::string jsonType;
};

std::string findingMessage(const Error& libraryError, lib::Value value, const std::string& definition);
std::string stripLocationChain(std::string_view text);
std::string sanitizeMessage(std::string text, lib::Value value);
std::vector<containerRendering> containerRenderings(lib::Value value);
void collectContainerRenderings(lib::Value value, std::vector<containerRendering>& list);
std::vector<std::string> schemaLocations(const Error& libraryError);
std::string instancePathFromPointer(std::string_view pointer);
std::vector<Finding> filterOutPath(const std::vector<Finding>& findings, std::string_view path);
void libraryErrorToFindingsWithPathPrefix(Report& report, const Error& libraryError, const std::string& prefix,
                                          lib::Value value);
std::string extractPath(const Error& libraryError);
// Whether a field path is the path itself or lies below it ("a" holds a, a.b and a[0]).
bool atOrBelow(std::string_view fieldPath, std::string_view path);

// --- Pruning, reference substitution ---

Error unreadableSchemaError(const Error& decodingError);
std::string childPointer(std::string_view parent, std::string_view name);
bool isClosedForm(const lib::Schema* schema);

struct pruneFlags {
  bool required = false, allOf = false, anyOf = false, oneOf = false, notBranch = false, dependentSchemas = false;
};
std::optional<lib::Schema> pruneOwnKeywords(const lib::Schema* schema, pruneFlags drop,
                                            const positionKeywords* keywords);
void pruneWalkedKeywords(lib::Schema& copy, const positionKeywords* keywords);

bool refOnly(const lib::Schema* schema);
std::optional<std::pair<std::string, const lib::Schema*>> localDefsTarget(std::string_view reference,
                                                                          const lib::SchemaMap* definitions);
struct substitution {
  std::string name;
  lib::Schema schema;
  bool substituted = false;
};
substitution substituteRefOnly(const lib::Schema& schema);
std::string locationBeforeMove(const std::vector<std::string>& locations, std::string_view pointer);
// The order the unresolved positions are tried in: by pointer, ascending bytes.
void sortUnresolved(std::vector<unresolvedPosition>& positions);

// --- Sensitive values ---

inline constexpr std::string_view kSensitiveReason = " (the value is withheld because the schema declares it sensitive)";
inline constexpr std::string_view kRedacted = "<redacted>";

bool declaresSensitive(const lib::Schema* schema);
bool isShapeOnlyKeyword(std::string_view keyword);
Finding withheldFinding(const lib::Schema* schema, const std::string& definition, std::string_view reason,
                        const Finding& finding);
struct refusal {
  std::string keyword;
  std::string constraint;
};
std::optional<refusal> refusedConstraint(const lib::Schema* schema, const std::string& definition,
                                         const Finding& finding);
std::optional<std::map<std::string, json::Value>> schemaKeywords(const lib::Schema* schema);
std::optional<std::string> constraintOf(const std::map<std::string, json::Value>& keywords, std::string_view keyword);
void withhold(std::vector<Finding>& findings, std::string_view path, const lib::Schema* schema,
              const std::string& definition);
void withholdBesideWithheld(std::vector<Finding>& findings);
// The schema at the deepest location, and whether any schema on the way declares sensitivity.
std::pair<const lib::Schema*, bool> chainDeclaresSensitive(const lib::Schema& schema,
                                                          const std::vector<std::string>& locations);

}  // namespace vorlane::validator::jsonschema
