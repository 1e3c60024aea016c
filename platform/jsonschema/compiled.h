#pragma once

// The resolved form the evaluator walks: one Node per sub-schema, references bound to their
// targets, numbers parsed, patterns compiled on first use. Built once by Resolve, then only read
// (the lazy patterns are compiled under a once-flag each, so concurrent validations are safe).

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/jsonschema/decimal.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/regex/regex.h"

namespace vorlane::jsonschema {

// An ECMA-262 pattern of the simple kind schemas mostly hold, answered over ASCII texts by a
// position automaton of at most 64 positions run as bit sets (no engine, no allocation).
class AsciiMatcher {
 public:
  // nullptr when the pattern is outside the form.
  static std::unique_ptr<AsciiMatcher> Build(std::string_view pattern);
  // 1 or 0; -1 when the answer depends on a byte past ASCII (the engine decides).
  int Match(std::string_view text) const;

 private:
  int matchSets(std::string_view text) const;
  void buildTable();

  uint64_t masks_[128] = {};  // per byte, the positions that accept it
  uint64_t follow_[64] = {};
  uint64_t first_ = 0, last_ = 0;
  bool nullable_ = false, anchorStart_ = false, anchorEnd_ = false;
  // The automaton made deterministic when it has few states: per state and byte the next state,
  // or one of the kDecided codes; empty when it has too many.
  std::vector<uint8_t> table_;
  std::vector<uint8_t> accepting_;
};

class LazyRegex {
 public:
  explicit LazyRegex(std::string source) : source_(std::move(source)) {}
  // The compiled pattern, or nullptr with err set.
  const regex::Regexp* Get(Error& err) const;
  const std::string& Source() const { return source_; }
  // Whether text matches; with err set when the pattern does not compile.
  bool Match(std::string_view text, Error& err) const {
    if (const AsciiMatcher* fast = Fast()) {
      const int r = fast->Match(text);
      if (r >= 0) return r == 1;
    }
    const regex::Regexp* re = Get(err);
    return re != nullptr && re->MatchString(text);
  }

 private:
  // The automaton, built on the first match: most patterns of a resolved schema are never used.
  const AsciiMatcher* Fast() const {
    if (!fastReady_.load(std::memory_order_acquire)) {
      std::call_once(fastOnce_, [this] {
        fast_ = AsciiMatcher::Build(source_);
        fastReady_.store(true, std::memory_order_release);
      });
    }
    return fast_.get();
  }

  std::string source_;
  mutable std::atomic<bool> fastReady_{false};
  mutable std::once_flag fastOnce_;
  mutable std::unique_ptr<const AsciiMatcher> fast_;
  // Set once the pattern is compiled, so a match skips the once-flag (a thread-local lookup).
  mutable std::atomic<bool> ready_{false};
  mutable std::once_flag once_;
  mutable std::optional<regex::Regexp> re_;
  mutable Error err_;
};

struct Vocabularies {
  bool applicator = true, unevaluated = true, validation = true, formatAssertion = false;
};

enum TypeBit : uint8_t {
  kTypeNull = 1,
  kTypeBoolean = 2,
  kTypeInteger = 4,
  kTypeNumber = 8,
  kTypeString = 16,
  kTypeArray = 32,
  kTypeObject = 64,
};

struct Resource;
struct Document;

// Equality of two short texts without a library call: names and enum members are mostly a few
// bytes.
inline bool sameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  // Two loads from each end, overlapping, settle any length up to twice the load.
  auto two = [&]<class W>(size_t at) {
    W p0, q0, p1, q1;
    std::memcpy(&p0, x + at, sizeof(W));
    std::memcpy(&q0, y + at, sizeof(W));
    std::memcpy(&p1, x + n - sizeof(W), sizeof(W));
    std::memcpy(&q1, y + n - sizeof(W), sizeof(W));
    return p0 == q0 && p1 == q1;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (!two.template operator()<uint64_t>(i)) return false;
    }
    return two.template operator()<uint64_t>(n - 8);
  }
  if (n >= 4) return two.template operator()<uint32_t>(0);
  if (n >= 2) return two.template operator()<uint16_t>(0);
  return n == 0 || x[0] == y[0];
}

// Which keyword groups a node holds, so evaluation reads only the parts it needs.
enum NodeFlag : uint32_t {
  kHasRef = 1u << 0,
  kHasDynamicRef = 1u << 1,
  kHasType = 1u << 2,
  kHasEnumConst = 1u << 3,
  kHasNumeric = 1u << 4,
  kHasString = 1u << 5,
  kHasArrayChecks = 1u << 6,
  kHasObjectChecks = 1u << 7,
  kHasFormat = 1u << 8,
  kHasArrayApplicators = 1u << 9,
  kHasObjectApplicators = 1u << 10,
  kHasCompositions = 1u << 11,
  kHasHooks = 1u << 12,
  kHasUnevaluated = 1u << 13,
};

struct Node {
  // What every evaluation reads first, kept together.
  uint32_t flags = 0;  // NodeFlag bits, vocabularies applied
  bool pureRef = false;  // nothing but a $ref inside its parent's resource: evaluated as its target
  bool alwaysTrue = false;
  bool alwaysFalse = false;
  bool tracks = false;  // has unevaluated keywords, so collects what its applicators evaluated
  bool scoped = false;   // can reach a dynamic reference, so its result depends on the dynamic scope
  bool memoise = false;  // a reference's target whose results are kept per instance within one validation
  bool leaf = false;     // validation keywords only: reaches no other schema, collects no annotations
  uint8_t types = 0;    // TypeBit mask; 0: no type keyword
  bool numeric = false;      // some numeric keyword is present
  bool smallBounds = false;  // every present numeric keyword is an integer of at most 18 digits
  bool enumStrings = false;  // every enum member (or the const) is a text, held in strings
  bool assertFormat = false;
  bool uniqueItems = false;
  const Node* ref = nullptr;
  Resource* res = nullptr;
  const Schema* s = nullptr;
  // Counts of the validation keywords; -1 when absent.
  int64_t minLength = -1, maxLength = -1, minItems = -1, maxItems = -1, minProperties = -1, maxProperties = -1;
  int64_t multipleOfI = 0, minimumI = 0, maximumI = 0, exclusiveMinimumI = 0, exclusiveMaximumI = 0;
  const LazyRegex* pattern = nullptr;
  std::vector<std::string_view> strings;
  std::vector<std::string_view> required;

  Document* doc = nullptr;
  std::string ptr;  // JSON Pointer from the document's root
  std::string loc;  // for the location chain: "root", a pointer, or URI#pointer in another document
  std::string abs;  // URI#pointer
  Vocabularies vocab;
  const Node* dynRef = nullptr;
  std::string dynName;  // set when dynRef is dynamic
  std::optional<Decimal> multipleOf, minimum, maximum, exclusiveMinimum, exclusiveMaximum;

  std::vector<const Node*> prefixItems, allOf, anyOf, oneOf;
  const Node* items = nullptr;
  const Node* additionalItems = nullptr;
  bool legacyItems = false;  // prefixItems holds the array form of items
  const Node* contains = nullptr;
  const Node* additionalProperties = nullptr;
  const Node* propertyNames = nullptr;
  const Node* notNode = nullptr;
  const Node* ifNode = nullptr;
  const Node* thenNode = nullptr;
  const Node* elseNode = nullptr;
  const Node* unevaluatedItems = nullptr;
  const Node* unevaluatedProperties = nullptr;
  std::vector<std::pair<std::string_view, const Node*>> properties;  // sorted by name
  std::vector<std::pair<const LazyRegex*, const Node*>> patternProperties;
  std::vector<std::pair<std::string_view, const Node*>> dependentSchemas;  // also the older dependencies
  std::vector<std::pair<std::string_view, const std::vector<std::string>*>> dependentRequired;
  std::vector<std::pair<std::string, KeywordHook::Check>> hooks;

  // properties as a table the instance's member names hit directly: open addressing over a
  // hash of the name's length and three of its bytes; its size a power of two, empty when there
  // are no properties. req numbers the names required too.
  struct PropSlot {
    std::string_view name;
    const Node* node = nullptr;
    int req = -1;
  };
  std::vector<PropSlot> propTable;
  // When every required name is a declared property (at most 64): their bits, so one pass over
  // the members settles required.
  bool requiredInTable = false;
  uint64_t requiredAll = 0;

  static size_t PropHash(std::string_view k) {
    uint64_t h = k.size();
    if (!k.empty()) {
      h = h * 131 + static_cast<unsigned char>(k[0]);
      h = h * 131 + static_cast<unsigned char>(k[k.size() / 2]);
      h = h * 131 + static_cast<unsigned char>(k.back());
    }
    return static_cast<size_t>((h * 0x9e3779b97f4a7c15ULL) >> 40);
  }
  const PropSlot* Slot(std::string_view name) const {
    if (propTable.empty()) return nullptr;
    const size_t mask = propTable.size() - 1;
    for (size_t i = PropHash(name) & mask;; i = (i + 1) & mask) {
      const PropSlot& p = propTable[i];
      if (p.node == nullptr) return nullptr;
      if (sameText(p.name, name)) return &p;
    }
  }
  const Node* Property(std::string_view name) const {
    const PropSlot* p = Slot(name);
    return p == nullptr ? nullptr : p->node;
  }
  void BuildPropertyTable();
};

struct Resource {
  std::string base;
  Node* root = nullptr;
  std::map<std::string, Node*, std::less<>> anchors;
  std::map<std::string, Node*, std::less<>> dynamicAnchors;
};

struct Document {
  std::string uri;
  bool main = false;
  std::unordered_map<std::string, Node*> byPointer;
};

struct Compiled {
  Options options;
  std::deque<Schema> schemas;  // [0] is the root's copy; then loaded documents and read extras
  std::deque<Node> nodes;
  std::deque<Resource> resources;
  std::deque<Document> documents;
  std::deque<LazyRegex> regexes;
  std::map<std::string, Resource*, std::less<>> byURI;
  const Node* root = nullptr;
};

// Nesting of evaluation beyond this is refused as an error rather than risking the stack.
inline constexpr int kMaxEvalDepth = 400;

bool CheckFormat(std::string_view format, std::string_view text);
// An ECMA-262 pattern in the RE2 syntax that matches the same.
std::string TranslatePattern(std::string_view pattern);

}  // namespace vorlane::jsonschema
