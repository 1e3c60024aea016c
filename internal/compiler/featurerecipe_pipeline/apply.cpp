#include "internal/compiler/featurerecipe_pipeline/apply.h"

#include "internal/compiler/featurerecipe_pipeline/conditions.h"
#include "internal/compiler/jsonpatch/jsonpatch.h"
#include "platform/base/fmt.h"

namespace vorlane::compiler::featurerecipe_pipeline {

Result<types::OrderedMap<Unit>*> scopeRoot(DocumentSet& set, std::string_view scope) {
  if (scope == kScopeOwn) return &set.Own;
  if (scope == kScopeHost) return &set.Host;
  return std::unexpected(Errorf("%w: unknown patch scope %q", Error(ErrPipelineStepFailed()), scope));
}

Error ApplyPatches(DocumentSet& set, const std::vector<JSONPatchOp>& ops) {
  const StockApplier applier;
  for (const JSONPatchOp& op : ops) {
    auto root = scopeRoot(set, op.Scope);
    if (!root) return root.error();
    Unit* unit = (*root)->Find(op.Key);
    if (unit == nullptr) return Errorf("%w: scope %q key %q", Error(ErrPipelineTargetAbsent()), op.Scope, op.Key);
    if (!unit->Structured()) return Errorf("%w: scope %q key %q", Error(ErrPipelineTargetOpaque()), op.Scope, op.Key);
    auto tree = applier.Apply(unit->Tree.Text, {op});
    if (!tree) return Errorf("%w: scope %q key %q: %w", Error(ErrPipelineStepFailed()), op.Scope, op.Key, tree.error());
    unit->Tree.Text = std::move(*tree);
  }
  return nullptr;
}

Result<std::string> StockApplier::Apply(std::string_view tree, const std::vector<JSONPatchOp>& ops) const {
  jsonpatch::Document doc;
  if (Error err = doc.UnmarshalJSON(tree)) return std::unexpected(Errorf("apply: parse tree: %w", err));
  std::vector<jsonpatch::Op> patch;
  patch.reserve(ops.size());
  for (const JSONPatchOp& op : ops) patch.push_back({op.Op, op.Path, op.Value.Value, op.From});
  if (Error err = jsonpatch::Apply(&doc, patch)) return std::unexpected(err);
  auto out = doc.MarshalJSON();
  if (!out) return std::unexpected(Errorf("apply: re-marshal tree: %w", out.error()));
  return out;
}

}  // namespace vorlane::compiler::featurerecipe_pipeline
