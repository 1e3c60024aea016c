#pragma once

// The free-form value seen through the schema evaluator's read-only view: absent reads as null,
// the integer and float kinds and number texts as numbers, lists as arrays, both map kinds as
// objects, and a point in time as its RFC 3339 text.

#include <string>
#include <unordered_map>

#include "pkg/types/any.h"
#include "platform/jsonschema/view.h"

namespace vorlane::types {

// The view of one value tree. The texts of points in time are made when the view is built, so a
// built view only reads and may serve several validations at once. The tree must outlive it.
class AnySchemaView final : public jsonschema::ValueAdapter {
 public:
  explicit AnySchemaView(const Any& root);
  jsonschema::Value Root() const { return jsonschema::Value(this, root_); }

  jsonschema::Kind KindOf(const void* v) const override;
  bool BoolOf(const void* v) const override;
  jsonschema::NumberRef NumberOf(const void* v) const override;
  std::string_view StringOf(const void* v) const override;
  size_t SizeOf(const void* v) const override;
  const void* ItemOf(const void* v, size_t i) const override;
  void MembersOf(const void* v, void* state, MemberVisit visit) const override;
  const void* FindOf(const void* v, std::string_view key) const override;

 private:
  void collectTimes(const Any& v, int depth);
  const Any* root_;
  std::unordered_map<const Any*, std::string> times_;
};

}  // namespace vorlane::types
