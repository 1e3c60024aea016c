#pragma once

// What a template reads of its data, judged from its parse tree without running it: the root
// references (paths from the root data, whether a range iterates them and whether a top-level
// action prints them), the keys read under one root key, and the seeding of absent leaves just
// before a template runs with missing keys read as zero. The analyses are conservative: what they
// cannot follow to a path from the root they leave out, and they never fail.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/types/any.h"
#include "platform/base/error.h"
#include "platform/template/node.h"

namespace vorlane::gotmpl {

// A parsed template; its Root is the root node list. It keeps the text its nodes borrow.
using ParsedTree = std::shared_ptr<const tmpl::Tree>;

// Parses text as the template "root-walk" with the given delimiters (empty ones stand for "{{"
// and "}}") and the names of FuncMap; the engine's parse failure comes back as it words it.
Result<ParsedTree> ParseTree(std::string_view text, std::string_view left, std::string_view right);

// Visits every pipeline in document order with whether the dot is still the root data (it is not
// inside with and range bodies); parenthesised pipelines are visited as pipelines of their own.
// Templates defined under other names are not visited.
void WalkPipelines(const tmpl::Node& node, const std::function<void(const tmpl::PipeNode&, bool dotIsRoot)>& visit);

// One path of the data a template reads.
struct RootRef {
  std::vector<std::string> Segs;  // from the root data; at least one, the first not empty
  std::string Path;               // as first met: ".values.a", or "$.values.a" through $
  bool Iterated = false;          // some occurrence stands in the pipeline of a range
  bool Printed = false;           // some top-level action prints the value at the path
  friend bool operator==(const RootRef&, const RootRef&) = default;
};

// The template's root references in order of first appearance.
std::vector<RootRef> CollectRootRefs(const tmpl::Node& node);

// The keys a template reads under one root key, in order of first appearance without repeats.
// Complete is false when they cannot be enumerated: the template reads the whole data, or the
// root key itself.
struct KeysRead {
  std::vector<std::string> Keys;
  bool Complete = false;
};
// Empty text reads no keys, completely; a parse failure is returned.
Result<KeysRead> RootKeysRead(std::string_view text, std::string_view left, std::string_view right,
                              std::string_view rootKey);

enum RootKeyClass : int {
  RootKeyOK = 0,       // no reference under the root key to a key outside the readable list
  RootKeyForward = 1,  // the first such key is declared later
  RootKeyUnknown = 2,  // the first such key is declared nowhere
};
struct RootKeyReference {
  RootKeyClass Class = RootKeyOK;
  std::string Path;  // the printed path of the reference
  std::string Key;   // its key under the root key
  friend bool operator==(const RootKeyReference&, const RootKeyReference&) = default;
};
// The first reference under the root key whose key is not readable so far. Empty or unparsable
// text is RootKeyOK (its parse failure is the caller's to report).
RootKeyReference ClassifyRootKeyReference(std::string_view text, std::string_view left, std::string_view right,
                                          std::string_view rootKey, std::span<const std::string> readable,
                                          std::span<const std::string> later);

// A path a template both prints and iterates while the data holds nothing there. Its text is the
// condition's message, the path in parentheses and the remedy; it unwraps to the condition.
class absentPathReadAndIteratedError final : public ErrorNode {
 public:
  explicit absentPathReadAndIteratedError(std::string printedPath) : path(std::move(printedPath)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  std::string path;
};

// Before a run with missing keys read as zero: refuses the first reference that is printed and
// iterated while the data holds nothing at its path (and then changes nothing); otherwise sets
// every absent leaf a non-iterated reference reads to empty text, in place, beneath maps that
// exist (no map is created). A one-segment root key is seeded when it is present with an absent
// value, or absent and admitted. Data that is not a map is left alone.
Error SeedAbsentLeafKeys(types::Any& data, std::span<const RootRef> refs, std::span<const std::string> admitted);
Error SeedAbsentLeafKeys(types::PlainMap& data, std::span<const RootRef> refs, std::span<const std::string> admitted);

}  // namespace vorlane::gotmpl
