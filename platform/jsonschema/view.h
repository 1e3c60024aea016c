#pragma once

// The read-only value view the evaluator walks. Any document model adapts to it by one
// ValueAdapter (a stateless object that reads its own nodes); a Value pairs an adapter with one
// node, so walking a document allocates nothing. Header only and standard library only, so that
// portable layers can write adapters without linking the evaluator.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlane::jsonschema {

enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

// A number as the document holds it: a machine integer, a double, or the literal JSON text.
struct NumberRef {
  enum class Form : uint8_t { kInt, kUint, kFloat, kText };
  Form form = Form::kInt;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  std::string_view text;
};

class ValueAdapter {
 public:
  virtual ~ValueAdapter() = default;
  virtual Kind KindOf(const void* v) const = 0;
  virtual bool BoolOf(const void* v) const = 0;
  virtual NumberRef NumberOf(const void* v) const = 0;
  virtual std::string_view StringOf(const void* v) const = 0;
  // Items of an array, members of an object.
  virtual size_t SizeOf(const void* v) const = 0;
  virtual const void* ItemOf(const void* v, size_t i) const = 0;
  // Visits the members in the document's order until visit answers false.
  using MemberVisit = bool (*)(void* state, std::string_view key, const void* child);
  virtual void MembersOf(const void* v, void* state, MemberVisit visit) const = 0;
  // The member's node, or nullptr.
  virtual const void* FindOf(const void* v, std::string_view key) const = 0;
};

class Value {
 public:
  Value() = default;
  Value(const ValueAdapter* a, const void* p) : a_(a), p_(p) {}

  Kind kind() const { return a_->KindOf(p_); }
  bool Bool() const { return a_->BoolOf(p_); }
  NumberRef Number() const { return a_->NumberOf(p_); }
  std::string_view String() const { return a_->StringOf(p_); }
  size_t Size() const { return a_->SizeOf(p_); }
  Value Item(size_t i) const { return Value(a_, a_->ItemOf(p_, i)); }
  // An absent member gives a Value whose Present() is false.
  Value Find(std::string_view key) const {
    const void* c = a_->FindOf(p_, key);
    return c == nullptr ? Value() : Value(a_, c);
  }
  bool Present() const { return a_ != nullptr && p_ != nullptr; }
  // f(key, Value) -> bool (false stops), members in order.
  template <class F>
  void Members(F&& f) const {
    struct State {
      const ValueAdapter* a;
      F* f;
    } st{a_, &f};
    a_->MembersOf(p_, &st, [](void* s, std::string_view k, const void* c) -> bool {
      auto* st = static_cast<State*>(s);
      return (*st->f)(k, Value(st->a, c));
    });
  }
  const void* node() const { return p_; }
  const ValueAdapter* adapter() const { return a_; }

 private:
  const ValueAdapter* a_ = nullptr;
  const void* p_ = nullptr;
};

}  // namespace vorlane::jsonschema
