// json::Value seen through the evaluator's view.

#include "platform/jsonschema/jsonschema.h"

namespace vorlane::jsonschema {

namespace {

const json::Value& of(const void* v) { return *static_cast<const json::Value*>(v); }

class JSONValueAdapter final : public ValueAdapter {
 public:
  Kind KindOf(const void* v) const override {
    switch (of(v).kind()) {
      case json::Value::Kind::kNull: return Kind::kNull;
      case json::Value::Kind::kBool: return Kind::kBool;
      case json::Value::Kind::kNumber: return Kind::kNumber;
      case json::Value::Kind::kString: return Kind::kString;
      case json::Value::Kind::kArray: return Kind::kArray;
      case json::Value::Kind::kObject: return Kind::kObject;
    }
    return Kind::kNull;
  }
  bool BoolOf(const void* v) const override { return of(v).BoolValue(); }
  NumberRef NumberOf(const void* v) const override {
    NumberRef n;
    n.form = NumberRef::Form::kText;
    n.text = of(v).NumberText();
    return n;
  }
  std::string_view StringOf(const void* v) const override { return of(v).StringValue(); }
  size_t SizeOf(const void* v) const override {
    const json::Value& j = of(v);
    if (j.kind() == json::Value::Kind::kArray) return j.Items().size();
    if (j.kind() == json::Value::Kind::kObject) return j.Members().size();
    return 0;
  }
  const void* ItemOf(const void* v, size_t i) const override { return &of(v).Items()[i]; }
  void MembersOf(const void* v, void* state, MemberVisit visit) const override {
    for (const json::Member& m : of(v).Members()) {
      if (!visit(state, m.Key, &m.Val)) return;
    }
  }
  const void* FindOf(const void* v, std::string_view key) const override { return of(v).Find(key); }
};

}  // namespace

const ValueAdapter& JSONAdapter() {
  static const JSONValueAdapter a;
  return a;
}

}  // namespace vorlane::jsonschema
