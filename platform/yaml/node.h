#pragma once

// The YAML node tree, in the model of Go's gopkg.in/yaml.v3: kinds, style flags, short tags,
// anchors and aliases, comments, 1-based line and column (column counted in characters).
// Nodes are made by the parser (parse.h) or by hand; tags resolve as in resolve.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlane::yaml {

enum class Kind : uint32_t {
  kZero = 0,  // the zero node: no content at all
  kDocument = 1 << 0,
  kSequence = 1 << 1,
  kMapping = 1 << 2,
  kScalar = 1 << 3,
  kAlias = 1 << 4,
};

// Style flags; several may be set.
enum class Style : uint32_t {
  kNone = 0,
  kTagged = 1 << 0,
  kDoubleQuoted = 1 << 1,
  kSingleQuoted = 1 << 2,
  kLiteral = 1 << 3,
  kFolded = 1 << 4,
  kFlow = 1 << 5,
};
constexpr Style operator|(Style a, Style b) { return Style(uint32_t(a) | uint32_t(b)); }
constexpr Style operator&(Style a, Style b) { return Style(uint32_t(a) & uint32_t(b)); }
constexpr bool Has(Style set, Style flag) { return (uint32_t(set) & uint32_t(flag)) != 0; }

class Node;
// A document owns its nodes through shared handles; copies of a tree may share children.
using NodePtr = std::shared_ptr<Node>;

class Node {
 public:
  Node() : id_(nextId()) {}
  // A copy is a different node (identity is never copied) with the same fields and the same
  // (shared) children; release hooks are not copied.
  Node(const Node& other);
  Node& operator=(const Node& other);
  ~Node();

  Kind kind = Kind::kZero;
  Style style = Style::kNone;
  std::string tag;     // the short tag ("!!str", "!!map", "!local") once resolved
  std::string value;   // a scalar's text, an alias's anchor name
  std::string anchor;  // the anchor this node declares, empty when none
  // An alias's target. Not owned: the target belongs to its document, and an alias may point at
  // one of its own ancestors without making an ownership cycle.
  Node* alias = nullptr;
  // Children in document order; a mapping's keys and values alternate.
  std::vector<NodePtr> content;
  std::string headComment;
  std::string lineComment;
  std::string footComment;
  int line = 0;    // 1-based; 0 when unknown
  int column = 0;  // 1-based, in characters; 0 when unknown

  // Identity: unique for the life of the process, never reused for a later node.
  uint64_t Id() const { return id_; }

  // Runs hook when this node is released (its last handle dropped).
  void OnRelease(std::function<void()> hook);

  // Whether every field is at its zero value (no kind, text, children, comments or position).
  bool IsZero() const;

  // The short tag this node stands for, also when none is written: a quoted or block scalar is
  // "!!str", an untagged plain scalar resolves by its text, a collection is "!!map" or "!!seq",
  // an alias answers for its target, and the zero node is "!!null".
  std::string ShortTag() const;
  // ShortTag in its long form ("tag:yaml.org,2002:str"); local tags unchanged.
  std::string LongTag() const;
  // A scalar the reader takes as text whatever its value: tagged "!!str", or quoted or block
  // style without a tag.
  bool IndicatedString() const;

 private:
  static uint64_t nextId();
  void runReleaseHooks();
  uint64_t id_;
  // Allocated by the first hook: few nodes have one, and every node of a large tree counts.
  std::unique_ptr<std::vector<std::function<void()>>> releaseHooks_;
};

}  // namespace vorlane::yaml
