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
#include <unordered_map>
#include <utility>
#include <vector>

#include "pkg/errors/condition.h"
#include "pkg/types/any_schema.h"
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

// The evaluator options every position and branch is resolved with: references only within
// the schema, formats left to the adapter.
lib::Options resolveOptions();

// Indexed positions and branches one schema may expand to through its definitions; past it the
// build is refused rather than copying definitions without end.
inline constexpr size_t kMaxIndexEntries = 10000;

// New with the bound on indexed positions and branches given.
Result<std::shared_ptr<const Validator>> newValidator(const lib::Schema* schema, const std::vector<Option>& options,
                                                      size_t indexLimit);

// The validator's state: built once, then only read. Maps are keyed by dotted instance paths.
class schemaAdapter final : public Validator {
 public:
  Result<Report> Validate(const types::Any& value, const Context* context) const override;

  // --- Building ---
  // The collection walk of the system's own keywords.
  Error walk(const lib::Schema& schema, std::vector<std::string>& path);
  // The definition a reference names ("#/$defs/..." or "#/definitions/..."), or nothing.
  const lib::Schema* definitionReferred(std::string_view reference) const;
  Error collectWhenNode(const lib::Schema& schema, const std::vector<std::string>& path, const json::Value& value);
  Error collectValidateNode(const lib::Schema& schema, const std::vector<std::string>& path,
                            const json::Value& value);
  // The index of one position and everything below it.
  Error indexSubSchemas(const lib::Schema* schema, const std::string& path, const lib::SchemaMap& defs,
                        const std::string& pointer, bool isRoot);
  branchRef buildBranchIndex(const lib::Schema* schema, const lib::SchemaMap& defs, const std::string& name);
  std::optional<positionKeywords> buildPositionKeywords(const lib::Schema* schema, const lib::SchemaMap& defs,
                                                        const std::string& name);
  std::optional<tailConstraint> buildTailConstraint(const lib::Schema* schema, const lib::SchemaMap& defs,
                                                    const std::string& name);
  // lib::Resolve with resolveOptions, once per distinct record: a definition reached by many paths
  // is resolved once, and the Resolved (immutable) shared by every position and branch.
  Result<lib::Resolved> resolveOnce(const lib::Schema& schema);

  // --- Validating ---
  // The evaluator's verdict on the keywords local to one position.
  Error validateOwnKeywords(const std::string& path, lib::Value value) const;
  const lib::Resolved* ownSchema(const std::string& path) const;
  void deterministicWalk(lib::Value value, const std::string& path, Report& report) const;
  Report walkBranch(const branchIndex* branch, lib::Value value, const std::string& path) const;
  Report walkBranchPosition(const branchIndex* branch, lib::Value value, const std::string& path) const;
  void evaluateOneOf(const std::vector<branchRef>& branches, lib::Value value, const std::string& path,
                     Report& report) const;
  void evaluateAllOf(const std::vector<branchRef>& branches, lib::Value value, const std::string& path,
                     Report& report) const;
  void evaluateAnyOf(const std::vector<branchRef>& branches, lib::Value value, const std::string& path,
                     Report& report) const;
  void evaluateNot(const branchIndex* branch, lib::Value value, const std::string& path, Report& report) const;

  void walkPositionKeywords(const positionKeywords* keywords, lib::Value value, const std::string& path,
                            Report& report) const;
  void walkArrayKeywords(const positionKeywords& keywords, lib::Value list, const std::string& path,
                         Report& report) const;
  void walkContains(const positionKeywords& keywords, lib::Value list, const std::string& path, Report& report) const;
  void walkKeyKeywords(const positionKeywords& keywords, lib::Value object, const std::string& path,
                       Report& report) const;
  void walkConditional(const conditionalBranches& branches, lib::Value value, const std::string& path,
                       Report& report) const;
  void reportUnmatchedKeys(const positionKeywords* keywords, const std::vector<std::string_view>& keys,
                           lib::Value object, const std::string& path, Report& report) const;
  void reportRefusedKeys(const positionKeywords& keywords, const std::vector<std::string_view>& keys,
                         std::string_view keyword, const std::string& path, Report& report) const;

  // Formats.
  void checkFormatAt(const std::string& path, lib::Value value, Report& report, const std::string& definition) const;
  void checkBranchFormat(const branchIndex& branch, lib::Value value, const std::string& path, Report& report) const;
  void sweepSchema(const lib::Schema* schema, lib::Value value, const std::string& path,
                   const std::string& definition, Report& report) const;
  void sweepRegions(const std::vector<lib::Schema>& regions, lib::Value value, const std::string& path,
                    Report& report, const std::string& definition) const;
  struct sweepKey {
    const lib::Schema* schema;
    std::string path;
    bool sensitive;
    friend auto operator<=>(const sweepKey&, const sweepKey&) = default;
  };
  void sweepFormats(const lib::Schema* schema, lib::Value value, const std::string& path,
                    const std::string& definition, Report& report, std::set<sweepKey>& visited,
                    bool inheritedSensitive) const;

  // The conditional and predicate nodes against the instance; an AdapterError when a template
  // cannot be evaluated.
  Error predicatePhase(const types::Any& instance, lib::Value root, const types::AnySchemaView& view,
                       Report& report, const Context* context) const;

  // Findings for the positions the evaluator could not resolve on their own, taken from a
  // validation of the whole value with the root schema; at most one.
  void checkUnresolvedPositions(lib::Value value, Report& report) const;
  // An unresolved position entered through the whole root schema, so that its references into
  // the root resolve as they do there; absent when even that does not resolve.
  std::optional<lib::Resolved> resolveInRoot(const std::string& pointer) const;
  // The finding of a position validated through resolveInRoot; nothing when the value conforms.
  void checkInRoot(const lib::Resolved& inRoot, const unresolvedPosition& position, lib::Value value,
                   Report& report) const;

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
  // By instance path: the unresolved positions resolveInRoot could resolve, each validated on its
  // own so that a failure elsewhere in the document hides none of them.
  std::map<std::string, std::pair<unresolvedPosition, lib::Resolved>> unresolvedInRoot;
  bool withholdSensitive = false;
  std::string withholdEvery;
  std::map<std::string, lib::Schema> sensitive;
  int sensitiveDepth = 0;
  // The resolutions made so far, by a hash of the record; only while building.
  struct resolution {
    lib::Schema schema;
    Result<lib::Resolved> resolved;
  };
  std::unordered_map<size_t, std::vector<resolution>> resolutions;
  // Per definition (held, so its address stays its own): whether it stands alone, and the
  // definitions its references name. Per set of standalone definitions: whether they resolve.
  struct definitionFacts {
    lib::Box<lib::Schema> held;
    bool standalone = false;  // no identifier, anchor or $schema; references only "#/$defs/<name>"
    bool foreignReference = false;  // a reference in another form than "#..."
    std::set<std::string> names;
  };
  std::map<const lib::Schema*, definitionFacts> definitionFactsByAddress;
  struct definitionsPlan {
    std::set<std::string> standalone;  // empty when the standalone ones do not resolve on their own
  };
  std::map<std::vector<std::pair<std::string, const lib::Schema*>>, definitionsPlan> definitionPlans;
  const definitionFacts& factsOf(const lib::Box<lib::Schema>& definition);
  const definitionsPlan& planFor(const lib::SchemaMap& defs);
  // The record with the standalone definitions no reference reaches left out, or nothing when
  // that cannot be shown to resolve alike.
  std::optional<lib::Schema> withoutUnreachedDefinitions(const lib::Schema& schema);
  // Positions and branches indexed, and schemas walked for own keywords, so far; the definitions
  // the collection walk is inside of; only while building.
  size_t indexEntries = 0;
  size_t walkEntries = 0;
  std::set<const lib::Schema*> following;
  size_t indexLimit = kMaxIndexEntries;
  bool indexCapped = false;
};

// A predicate's truth: the template run on a clone with param and parameters bound.
Result<bool> evaluateTemplate(const tmpl::Template& tpl, const types::Any* data, const types::PlainMap* parameters);

// --- Formats ---

Error refuseUnsupportedFormats(const lib::Schema& schema, bool authored);
struct unsupportedFormat {
  std::string pointer, definition, format;
};
std::optional<unsupportedFormat> firstUnsupportedFormat(const lib::Schema* schema, const std::string& pointer,
                                                        const std::string& definition, bool authored);
std::vector<lib::Schema> libraryRegions(const schemaAdapter& adapter, const lib::Schema* schema);
std::optional<Finding> formatFinding(std::string_view format, lib::Value value, const std::string& fieldPath,
                                     const std::string& definition);
// Appends the finding unless the report holds an equal one.
void addUnique(Report& report, Finding finding);

// --- Construction under a property ---

const types::Any* mergeDefinitional(const types::Any* enclosing, const types::Any* property, types::Any& merged);
Error rootPointersAtProperty(lib::Schema& built, std::string_view name, const types::Any& propertySchema);
Error rootPointersIn(lib::Schema& schema, const lib::Schema& root, std::string_view name, const std::string& prefix);
std::optional<std::string> pointerRootedAt(std::string_view reference, std::string_view prefix);

// The child path of name below path.
std::string childPath(const std::string& path, std::string_view name);
// A copy of schema whose $defs holds the inherited definitions, then its own.
lib::Schema withDefinitions(const lib::Schema& schema, const lib::SchemaMap& defs);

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
// Every sub-schema of the record in the order subSchemas lists them; written through (a shared
// one is copied first) when the record is not const.
template <class S, class F>
void forEachSubSchema(S& s, const F& visit) {
  auto one = [&](auto& b) {
    if (b) visit(*b);
  };
  auto list = [&](auto& l) {
    for (auto& member : l) visit(member);
  };
  auto map = [&](auto& m) {
    for (auto& [key, b] : m) one(b);
  };
  map(s.Defs);
  map(s.Definitions);
  map(s.DependencySchemas);
  list(s.PrefixItems);
  one(s.Items);
  list(s.ItemsArray);
  one(s.AdditionalItems);
  one(s.Contains);
  one(s.UnevaluatedItems);
  map(s.Properties);
  map(s.PatternProperties);
  one(s.AdditionalProperties);
  one(s.PropertyNames);
  one(s.UnevaluatedProperties);
  list(s.AllOf);
  list(s.AnyOf);
  list(s.OneOf);
  one(s.Not);
  one(s.If);
  one(s.Then);
  one(s.Else);
  map(s.DependentSchemas);
  one(s.ContentSchema);
}


// A copy that shares no sub-schema with the original: the format sweep tells schemas apart by
// address, so the schemas it starts from are kept apart from the root and from each other.
lib::Schema unsharedCopy(const lib::Schema& schema);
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
