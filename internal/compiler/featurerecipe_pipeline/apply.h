#pragma once

// Patches addressed by scope and unit key, applied to a document set one operation at a time
// through the stock applier, and the contract of the codecs that carve emitted files into units
// and put them back together.

#include <string>
#include <string_view>
#include <vector>

#include "internal/compiler/featurerecipe_pipeline/records.h"
#include "pkg/abi/codec.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::compiler::featurerecipe_pipeline {

// Applies each operation in order to the unit it addresses, in place; the unit keeps its place
// and only its tree changes. The first failure stops the run (the operations before it stay
// applied): an unknown scope or a rejected operation is E0010, an absent unit E0011, a unit
// without a tree E0012.
Error ApplyPatches(DocumentSet& set, const std::vector<JSONPatchOp>& ops);

// The map of the scope: "own" or "host", exactly; anything else is E0010.
Result<types::OrderedMap<Unit>*> scopeRoot(DocumentSet& set, std::string_view scope);

// Applies operations to one unit's tree (JSON text): the tree is read strictly into an ordered
// map (member order kept, a member written twice refused, numbers as their text), patched, and
// written back compact. Scope and Key of the operations are not looked at. Holds no state.
struct StockApplier {
  Result<std::string> Apply(std::string_view tree, const std::vector<JSONPatchOp>& ops) const;
};

// What a codec receives for each unit operations touched: its tree as carved and the operations
// applied to it, in order.
struct PatchedUnit {
  std::string Token;
  abi::RawJSON Tree;
  std::vector<JSONPatchOp> Ops;
  friend bool operator==(const PatchedUnit&, const PatchedUnit&) = default;
};

struct Reassembled {
  ::vorlane::Bytes Content;
  std::vector<std::string> Warnings;
};

// Carves an emitted file into units and rebuilds it from the patched ones.
class Codec {
 public:
  virtual ~Codec() = default;
  // The file's new content from its content, the units Segment carved and the patched units.
  virtual Result<Reassembled> Reassemble(std::string_view name, std::span<const uint8_t> content,
                                         const std::vector<Unit>& units, const std::vector<PatchedUnit>& patched) = 0;
  // The file's units, each with a token unique within the set, its bytes, its media type and,
  // when the codec can give one, its tree.
  virtual Result<std::vector<Unit>> Segment(std::string_view name, std::span<const uint8_t> content) = 0;
};

}  // namespace vorlane::compiler::featurerecipe_pipeline

namespace vorlane::record {

template <>
struct Fields<compiler::featurerecipe_pipeline::PatchedUnit> {
  using Convention = abi::Convention;
  using R = compiler::featurerecipe_pipeline::PatchedUnit;
  static constexpr auto list = fields(field("token", &R::Token), field("tree", &R::Tree),
                                      field("ops", &R::Ops, omitempty));
};

}  // namespace vorlane::record
