// Evaluation of a resolved schema over the value view, in a fixed keyword order: references
// first, then the validation keywords, the applicators, the caller's keywords and last the
// unevaluated keywords, which read what the others evaluated.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/utf8.h"
#include "platform/jsonschema/compiled.h"
#include "platform/jsonschema/uri.h"

namespace vorlane::jsonschema {

namespace {

enum class Mode : uint8_t { kQuiet, kFirst, kAll };

// The member names and item indexes of one instance that some keyword evaluated.
struct Annot {
  std::vector<char> props, items;
  void init(Value v) {
    const Kind k = v.kind();
    if (k == Kind::kObject) props.assign(v.Size(), 0);
    else if (k == Kind::kArray) items.assign(v.Size(), 0);
  }
  void merge(const Annot& o) {
    for (size_t i = 0; i < props.size() && i < o.props.size(); ++i) props[i] |= o.props[i];
    for (size_t i = 0; i < items.size() && i < o.items.size(); ++i) items[i] |= o.items[i];
  }
};

// A member name seen as a string value, for propertyNames.
class NameAdapter final : public ValueAdapter {
 public:
  static const std::string_view& of(const void* v) { return *static_cast<const std::string_view*>(v); }
  Kind KindOf(const void*) const override { return Kind::kString; }
  bool BoolOf(const void*) const override { return false; }
  NumberRef NumberOf(const void*) const override { return {}; }
  std::string_view StringOf(const void* v) const override { return of(v); }
  size_t SizeOf(const void*) const override { return 0; }
  const void* ItemOf(const void*, size_t) const override { return nullptr; }
  void MembersOf(const void*, void*, MemberVisit) const override {}
  const void* FindOf(const void*, std::string_view) const override { return nullptr; }
};
const NameAdapter kNameAdapter;

// Values of the JSON layer are read directly, without the view's virtual calls.
const ValueAdapter* const kJSON = &JSONAdapter();
static_assert(static_cast<int>(json::Value::Kind::kObject) == static_cast<int>(Kind::kObject) &&
              static_cast<int>(json::Value::Kind::kString) == static_cast<int>(Kind::kString));

inline const json::Value* asJSON(Value v) {
  return v.adapter() == kJSON && kJSON != nullptr ? static_cast<const json::Value*>(v.node()) : nullptr;
}

inline Kind kindOf(Value v) {
  if (const json::Value* j = asJSON(v)) return static_cast<Kind>(j->kind());
  return v.kind();
}

inline bool has(Value v, std::string_view key) {
  if (const json::Value* j = asJSON(v)) return j->Find(key) != nullptr;
  return v.Find(key).Present();
}

// f(key, Value) -> bool (false stops), members in order.
template <class F>
void membersOf(Value v, F&& f) {
  if (const json::Value* j = asJSON(v)) {
    for (const json::Member& m : j->Members()) {
      if (!f(std::string_view(m.Key), Value(kJSON, &m.Val))) return;
    }
    return;
  }
  v.Members(std::forward<F>(f));
}

// The text, the number, the size and the items of a value, read directly for the JSON layer.
[[gnu::always_inline]] inline std::string_view stringOf(Value v) {
  if (const json::Value* j = asJSON(v)) return j->StringValue();
  return v.String();
}
[[gnu::always_inline]] inline NumberRef numberOf(Value v) {
  if (const json::Value* j = asJSON(v)) {
    NumberRef n;
    n.form = NumberRef::Form::kText;
    n.text = j->NumberText();
    return n;
  }
  return v.Number();
}
[[gnu::always_inline]] inline size_t sizeOf(Value v) {
  if (const json::Value* j = asJSON(v)) {
    if (j->kind() == json::Value::Kind::kArray) return j->Items().size();
    if (j->kind() == json::Value::Kind::kObject) return j->Members().size();
    return 0;
  }
  return v.Size();
}
[[gnu::always_inline]] inline Value itemOf(Value v, size_t i) {
  if (const json::Value* j = asJSON(v)) return Value(kJSON, &j->Items()[i]);
  return v.Item(i);
}

bool textIsInteger(std::string_view t) {
  // Plain digits, the common case, without a search.
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  if (i == t.size()) return true;
  if (t.find_first_of(".eE") == std::string_view::npos) return true;
  auto d = Decimal::Parse(t);
  return d && d->IsInteger();
}

// An integer of at most 18 digits, read without building a decimal.
bool smallInt(const NumberRef& n, int64_t& out) {
  switch (n.form) {
    case NumberRef::Form::kInt:
      out = n.i;
      return out > -1000000000000000000 && out < 1000000000000000000;
    case NumberRef::Form::kUint:
      out = static_cast<int64_t>(n.u);
      return n.u < 1000000000000000000u;
    case NumberRef::Form::kFloat: return false;
    case NumberRef::Form::kText: {
      std::string_view t = n.text;
      const bool neg = !t.empty() && t[0] == '-';
      if (neg) t.remove_prefix(1);
      if (t.empty() || t.size() > 18) return false;
      int64_t v = 0;
      for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
      }
      out = neg ? -v : v;
      return true;
    }
  }
  return false;
}

bool isInteger(const NumberRef& n) {
  switch (n.form) {
    case NumberRef::Form::kInt:
    case NumberRef::Form::kUint: return true;
    case NumberRef::Form::kFloat: return std::isfinite(n.f) && std::floor(n.f) == n.f;
    case NumberRef::Form::kText: return textIsInteger(n.text);
  }
  return false;
}

std::string kindName(Value v) {
  switch (v.kind()) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "boolean";
    case Kind::kNumber: return isInteger(v.Number()) ? "integer" : "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

std::string numberText(const NumberRef& n) {
  switch (n.form) {
    case NumberRef::Form::kInt: return std::to_string(n.i);
    case NumberRef::Form::kUint: return std::to_string(n.u);
    case NumberRef::Form::kFloat: return strconv::FormatFloat(n.f, 'g', -1, 64);
    case NumberRef::Form::kText: return std::string(n.text);
  }
  return "";
}

// Scalars as JSON; containers by their kind, so messages never carry a whole document.
std::string render(Value v) {
  switch (v.kind()) {
    case Kind::kNull: return "null";
    case Kind::kBool: return v.Bool() ? "true" : "false";
    case Kind::kNumber: return numberText(v.Number());
    case Kind::kString: return strconv::Quote(v.String());
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

bool equal(Value a, Value b);

bool numbersEqual(const NumberRef& x, const NumberRef& y) {
  if (x.form == NumberRef::Form::kText && y.form == NumberRef::Form::kText && x.text == y.text) return true;
  if (x.form == NumberRef::Form::kInt && y.form == NumberRef::Form::kInt) return x.i == y.i;
  auto dx = Decimal::FromRef(x), dy = Decimal::FromRef(y);
  return dx && dy && *dx == *dy;
}

bool equal(Value a, Value b) {
  const Kind k = a.kind();
  if (k != b.kind()) return false;
  switch (k) {
    case Kind::kNull: return true;
    case Kind::kBool: return a.Bool() == b.Bool();
    case Kind::kNumber: return numbersEqual(a.Number(), b.Number());
    case Kind::kString: return a.String() == b.String();
    case Kind::kArray: {
      const size_t n = a.Size();
      if (n != b.Size()) return false;
      for (size_t i = 0; i < n; ++i) {
        if (!equal(a.Item(i), b.Item(i))) return false;
      }
      return true;
    }
    case Kind::kObject: {
      if (a.Size() != b.Size()) return false;
      bool same = true;
      a.Members([&](std::string_view key, Value av) {
        Value bv = b.Find(key);
        same = bv.Present() && equal(av, bv);
        return same;
      });
      return same;
    }
  }
  return false;
}

// Equal values hash equally: numbers by their exact value, objects whatever their member order.
size_t hashOf(Value v) {
  auto mix = [](size_t h, size_t x) { return h ^ (x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); };
  switch (v.kind()) {
    case Kind::kNull: return 1;
    case Kind::kBool: return v.Bool() ? 3 : 2;
    case Kind::kNumber: {
      auto d = Decimal::FromRef(v.Number());
      return mix(4, std::hash<std::string>()(d ? d->Text() : std::string()));
    }
    case Kind::kString: return mix(5, std::hash<std::string_view>()(v.String()));
    case Kind::kArray: {
      size_t h = 6;
      for (size_t i = 0; i < v.Size(); ++i) h = mix(h, hashOf(v.Item(i)));
      return h;
    }
    case Kind::kObject: {
      size_t sum = 7;
      v.Members([&](std::string_view key, Value m) {
        sum += mix(std::hash<std::string_view>()(key), hashOf(m));
        return true;
      });
      return sum;
    }
  }
  return 0;
}

std::string quotedList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += strconv::Quote(names[i]);
  }
  return out;
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How often the context is asked whether it ended, in steps.
constexpr uint64_t kCheckEvery = 1024;
// Kept results of one validation at most; past them evaluation goes on without keeping more.
constexpr size_t kMaxMemo = size_t(1) << 20;

// One kept result: a sub-schema over one value, within the validation numbered gen.
struct MemoSlot {
  const Node* node = nullptr;
  const ValueAdapter* adapter = nullptr;
  const void* value = nullptr;
  uint32_t gen = 0;
  bool ok = false;
};

// What evaluations reuse from one validation to the next on a thread, so that once warm the
// success path allocates nothing: the kept results (an open-addressed table whose slots belong
// to the validation whose number they carry, so starting one clears nothing) and the dynamic
// scope.
struct Scratch {
  bool busy = false;  // a keyword hook validating from inside a validation gets its own
  uint32_t gen = 0;
  size_t used = 0;
  std::vector<MemoSlot> slots;
  std::vector<const Resource*> scope;
};

// Steps a validation takes before it keeps results: the work ahead of that is bounded by it, and
// from then on each definition is evaluated once per value.
constexpr uint64_t kMemoAfter = 512;

// Past this many slots a table is not kept for the next validation.
constexpr size_t kKeepSlots = size_t(1) << 16;

class Evaluator {
 public:
  Evaluator(const Compiled& c, Mode m, const os::Context& ctx, const Limits& limits, Scratch& scratch)
      : c_(c), mode_(m), ctx_(ctx), limits_(limits), s_(scratch), scope_(scratch.scope) {
    s_.busy = true;
    if (s_.slots.size() > kKeepSlots) std::vector<MemoSlot>().swap(s_.slots);
    if (++s_.gen == 0) {
      for (MemoSlot& m : s_.slots) m.gen = 0;
      s_.gen = 1;
    }
    s_.used = 0;
    scope_.clear();
    setNextCheck();
  }
  ~Evaluator() { s_.busy = false; }
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  bool eval(const Node* n, Value v, Annot* ann, std::vector<Failure>* out) {
    if (n->alwaysTrue) return true;
    if (fault || !step()) return false;
    if (n->pureRef && mode_ != Mode::kAll) {
      // The referring node adds only its resource to the dynamic scope and its place to the
      // location chain.
      const bool pushed = scope_.empty() || scope_.back() != n->res;
      if (pushed) scope_.push_back(n->res);
      const bool ok = eval(n->ref, v, ann, out);
      if (pushed) scope_.pop_back();
      if (!ok && mode_ == Mode::kFirst && !fault) chain.push_back(n->loc);
      return ok;
    }
    if (fault) return false;
    if (n->leaf && depth_ < kMaxEvalDepth) {
      // Nothing below to reach, scope or annotate: the validation keywords alone, and no result
      // worth keeping.
      const bool ok = validation(n, v, out);
      if (!ok && mode_ == Mode::kFirst && !fault) chain.push_back(n->loc);
      return ok;
    }
    if (depth_ >= kMaxEvalDepth) {
      fault = Errorf("jsonschema: evaluation nested deeper than %d levels at %s", kMaxEvalDepth, n->abs);
      return false;
    }
    // The result of a shared definition over one value, without annotations, is the same
    // wherever it is reached from: a kept success serves every mode, a kept failure the quiet one
    // (the others need its messages). A member name is a value that lives only for its check.
    // Keeping results pays only once a validation has taken many steps (as the exponential
    // cases do); until then looking them up would cost more than it saves.
    const bool memo = n->memoise && ann == nullptr && steps_ > kMemoAfter && v.adapter() != &kNameAdapter;
    if (memo) {
      if (const MemoSlot* m = memoFind(n, v)) {
        if (m->ok || mode_ == Mode::kQuiet) return m->ok;
      }
    }
    ++depth_;
    const bool pushed = scope_.empty() || scope_.back() != n->res;
    if (pushed) scope_.push_back(n->res);
    bool ok;
    if (ann == nullptr && !n->tracks) {
      // Nothing collects what this node evaluates: no annotation sets to build.
      ok = body(n, v, nullptr, out);
    } else {
      Annot local;
      local.init(v);
      ok = body(n, v, &local, out);
      if (ok && ann != nullptr) ann->merge(local);
    }
    if (pushed) scope_.pop_back();
    --depth_;
    if (memo && !fault) memoKeep(n, v, ok);
    if (!ok && mode_ == Mode::kFirst && !fault) chain.push_back(n->loc);
    return ok;
  }

  Error fault;
  // The fail-fast failure: the locations from the inside out, the keyword and its message.
  std::vector<std::string> chain;
  std::string keyword, message;

 private:
  // msg() builds the message; it runs only when the failure is reported (never in the quiet
  // mode, once in the fail-fast one), so a branch of oneOf that fails costs no text. The
  // reporting stays out of line, so the frames of the recursion stay small.
  template <class M>
  bool fail(const Node* n, std::vector<Failure>* out, std::string_view kw, M&& msg,
            std::vector<std::string> props = {}) {
    if (mode_ == Mode::kAll || (mode_ == Mode::kFirst && keyword.empty())) report(n, out, kw, msg, std::move(props));
    return false;
  }

  template <class M>
  [[gnu::noinline, gnu::cold]] void report(const Node* n, std::vector<Failure>* out, std::string_view kw, M& msg,
                                           std::vector<std::string> props) {
    if (mode_ == Mode::kFirst) {
      keyword = kw;
      message = msg();
      return;
    }
    Failure f;
    f.InstanceLocation = inst_;
    f.KeywordLocation = kwloc_ + "/" + std::string(kw);
    f.AbsoluteKeywordLocation = n->abs + "/" + std::string(kw);
    f.SchemaLocation = n->abs;
    f.KeywordPath = {std::string(kw)};
    f.Message = msg();
    f.Properties = std::move(props);
    out->push_back(std::move(f));
  }

  // Evaluates a sub-schema, keeping the keyword and instance locations of the full form.
  [[gnu::always_inline]] bool sub(const Node* c, Value v, Annot* a, std::vector<Failure>* out, std::string_view kw,
                                  std::string_view kwExtra = {}, const std::string* instToken = nullptr) {
    if (mode_ != Mode::kAll) return eval(c, v, a, out);
    return subFull(c, v, a, out, kw, kwExtra, instToken);
  }

  // A member's or an item's schema, collecting no annotations. Outside the full form, validation
  // keywords alone, directly or behind one reference, are evaluated in place: the same steps,
  // the same location chain, without the calls.
  [[gnu::always_inline]] bool child(const Node* c, Value v, std::vector<Failure>* out, std::string_view kw,
                                    std::string_view kwExtra, const std::string* instToken) {
    if (mode_ != Mode::kAll && depth_ < kMaxEvalDepth) {
      const Node* target = c->leaf ? c : (c->pureRef && c->ref->leaf ? c->ref : nullptr);
      if (target != nullptr) {
        if (fault || !step()) return false;
        if (target != c && !step()) return false;
        const bool ok = validation(target, v, out);
        if (!ok && mode_ == Mode::kFirst && !fault) {
          chain.push_back(target->loc);
          if (target != c) chain.push_back(c->loc);
        }
        return ok;
      }
    }
    return sub(c, v, nullptr, out, kw, kwExtra, instToken);
  }

  [[gnu::noinline]] bool subFull(const Node* c, Value v, Annot* a, std::vector<Failure>* out, std::string_view kw,
                                 std::string_view kwExtra, const std::string* instToken) {
    const size_t kwLen = kwloc_.size();
    kwloc_ += "/";
    kwloc_ += kw;
    if (!kwExtra.empty()) {
      kwloc_ += "/";
      kwloc_ += EscapeToken(kwExtra);
    }
    if (instToken != nullptr) inst_.push_back(*instToken);
    const bool ok = eval(c, v, a, out);
    if (instToken != nullptr) inst_.pop_back();
    kwloc_.resize(kwLen);
    return ok;
  }

  bool quiet(const Node* c, Value v, Annot* a) {
    const Mode m = mode_;
    mode_ = Mode::kQuiet;
    const bool ok = eval(c, v, a, nullptr);
    mode_ = m;
    return ok;
  }

  const Node* dynamicTarget(const Node* n) const {
    if (n->dynName.empty()) return n->dynRef;
    for (const Resource* r : scope_) {
      auto it = r->dynamicAnchors.find(n->dynName);
      if (it != r->dynamicAnchors.end()) return it->second;
    }
    return n->dynRef;
  }

  // Whether text matches; a pattern that does not compile sets the fault.
  bool matches(const Node* n, const LazyRegex* re, const char* kw, std::string_view text) {
    Error err;
    const bool m = re->Match(text, err);
    if (err && !fault) fault = Errorf("jsonschema: %s/%s: %q: %w", n->abs, kw, re->Source(), err);
    return m;
  }

  // Counts one evaluation against the budget and now and then asks the context; false (with the
  // fault set) when either says stop.
  bool step() {
    if (++steps_ < nextCheck_) return true;
    return stepSlow();
  }

  [[gnu::noinline]] bool stepSlow() {
    if (steps_ > limits_.MaxSteps) {
      fault = Errorf("jsonschema: evaluation exceeded its budget of %d steps", limits_.MaxSteps);
      return false;
    }
    if (steps_ % kCheckEvery == 0) {
      if (Error err = ctx_.Err()) {
        fault = Errorf("jsonschema: evaluation stopped: %w", err);
        return false;
      }
    }
    setNextCheck();
    return true;
  }

  // The next step that asks the budget or the context.
  void setNextCheck() {
    const uint64_t ctx = (steps_ / kCheckEvery + 1) * kCheckEvery;
    nextCheck_ = limits_.MaxSteps < ctx ? limits_.MaxSteps + 1 : ctx;
  }

  static size_t memoHash(const Node* n, Value v) {
    uint64_t x = reinterpret_cast<uintptr_t>(n) * 0x9e3779b97f4a7c15ULL;
    x ^= reinterpret_cast<uintptr_t>(v.node()) * 0xc2b2ae3d27d4eb4fULL;
    x ^= reinterpret_cast<uintptr_t>(v.adapter());
    return static_cast<size_t>(x ^ (x >> 29));
  }

  const MemoSlot* memoFind(const Node* n, Value v) const {
    if (s_.used == 0) return nullptr;
    const size_t mask = s_.slots.size() - 1;
    for (size_t i = memoHash(n, v) & mask;; i = (i + 1) & mask) {
      const MemoSlot& m = s_.slots[i];
      if (m.gen != s_.gen) return nullptr;
      if (m.node == n && m.value == v.node() && m.adapter == v.adapter()) return &m;
    }
  }

  void memoKeep(const Node* n, Value v, bool ok) {
    if (s_.used >= kMaxMemo) return;
    if ((s_.used + 1) * 2 > s_.slots.size()) memoGrow();
    const size_t mask = s_.slots.size() - 1;
    for (size_t i = memoHash(n, v) & mask;; i = (i + 1) & mask) {
      MemoSlot& m = s_.slots[i];
      if (m.gen != s_.gen) {
        m = MemoSlot{n, v.adapter(), v.node(), s_.gen, ok};
        ++s_.used;
        return;
      }
      if (m.node == n && m.value == v.node() && m.adapter == v.adapter()) {
        m.ok = ok;
        return;
      }
    }
  }

  void memoGrow() {
    std::vector<MemoSlot> old;
    old.swap(s_.slots);
    s_.slots.assign(std::max<size_t>(64, old.size() * 2), MemoSlot{});
    const size_t mask = s_.slots.size() - 1;
    for (const MemoSlot& m : old) {
      if (m.gen != s_.gen) continue;
      size_t i = memoHash(m.node, Value(m.adapter, m.value)) & mask;
      while (s_.slots[i].gen == s_.gen) i = (i + 1) & mask;
      s_.slots[i] = m;
    }
  }

  bool body(const Node* n, Value v, Annot* a, std::vector<Failure>* out);
  // Out of line, so that the recursion carries only the frame of the keyword group it is in.
  [[gnu::noinline]] bool validation(const Node* n, Value v, std::vector<Failure>* out);
  [[gnu::noinline]] bool arrays(const Node* n, Value v, Annot* a, std::vector<Failure>* out);
  [[gnu::noinline]] bool objects(const Node* n, Value v, Annot* a, std::vector<Failure>* out);
  [[gnu::noinline]] bool compositions(const Node* n, Value v, Annot* a, std::vector<Failure>* out);
  [[gnu::noinline]] bool unevaluated(const Node* n, Value v, Annot* a, std::vector<Failure>* out);

  const Compiled& c_;
  Mode mode_;
  const os::Context& ctx_;
  const Limits& limits_;
  uint64_t steps_ = 0;
  uint64_t nextCheck_ = 0;
  Scratch& s_;
  int depth_ = 0;
  std::vector<const Resource*>& scope_;
  std::vector<std::string> inst_;
  std::string kwloc_;
};

// In the full form a failed keyword lets evaluation go on; otherwise the first one ends it.
#define STEP(expr)                                                    \
  do {                                                                \
    if (!(expr)) {                                                    \
      ok = false;                                                     \
      if (mode_ != Mode::kAll || fault) return false;                 \
    }                                                                 \
  } while (0)

bool Evaluator::body(const Node* n, Value v, Annot* a, std::vector<Failure>* out) {
  bool ok = true;
  if (n->alwaysFalse) return fail(n, out, "not", [&] { return std::string("the schema allows no value here"); });
  const uint32_t f = n->flags;
  if (f & kHasRef) STEP(sub(n->ref, v, a, out, "$ref"));
  if (f & kHasDynamicRef) STEP(sub(dynamicTarget(n), v, a, out, "$dynamicRef"));
  if (f & (kHasType | kHasEnumConst | kHasNumeric | kHasString | kHasArrayChecks | kHasObjectChecks)) {
    STEP(validation(n, v, out));
  }
  if ((f & kHasFormat) && kindOf(v) == Kind::kString && !CheckFormat(n->s->Format, stringOf(v))) {
    STEP(fail(n, out, "format", [&] { return std::string(Sprintf("%s is not a valid %s", render(v), n->s->Format)); }));
  }
  if (f & (kHasArrayApplicators | kHasObjectApplicators)) {
    const Kind k = kindOf(v);
    if (k == Kind::kArray && (f & kHasArrayApplicators)) STEP(arrays(n, v, a, out));
    else if (k == Kind::kObject && (f & kHasObjectApplicators)) STEP(objects(n, v, a, out));
  }
  if (f & kHasCompositions) STEP(compositions(n, v, a, out));
  if (f & kHasHooks) {
    for (const auto& [name, check] : n->hooks) {
      if (auto msg = check(v)) STEP(fail(n, out, name, [&] { return std::string(*msg); }));
    }
  }
  if (f & kHasUnevaluated) STEP(unevaluated(n, v, a, out));
  return ok;
}

bool Evaluator::validation(const Node* n, Value v, std::vector<Failure>* out) {
  bool ok = true;
  const Schema& s = *n->s;
  const Kind k = kindOf(v);
  const uint32_t f = n->flags;
  int64_t small = 0;
  int smallState = -1;  // -1 not read yet, 0 not a small integer, 1 read into small
  auto smallKnown = [&] {
    if (smallState < 0) smallState = smallInt(numberOf(v), small) ? 1 : 0;
    return smallState == 1;
  };
  if (f & kHasType) {
    bool match = false;
    switch (k) {
      case Kind::kNull: match = n->types & kTypeNull; break;
      case Kind::kBool: match = n->types & kTypeBoolean; break;
      case Kind::kNumber:
        // An integer of at most 18 digits is read once, for the type and the bounds below.
        match = (n->types & kTypeNumber) || ((n->types & kTypeInteger) && (smallKnown() || isInteger(numberOf(v))));
        break;
      case Kind::kString: match = n->types & kTypeString; break;
      case Kind::kArray: match = n->types & kTypeArray; break;
      case Kind::kObject: match = n->types & kTypeObject; break;
    }
    if (!match) {
      std::string want = s.Type;
      for (size_t i = 0; i < s.Types.size(); ++i) want += (i == 0 ? "" : " or ") + s.Types[i];
      STEP(fail(n, out, "type", [&] { return std::string("got " + kindName(v) + ", want " + want); }));
    }
  }
  if ((f & kHasEnumConst) && n->enumStrings) {
    bool found = false;
    if (k == Kind::kString) {
      const std::string_view text = stringOf(v);
      for (std::string_view e : n->strings) {
        if (sameText(e, text)) {
          found = true;
          break;
        }
      }
    }
    if (!found) {
      if (s.Enum) STEP(fail(n, out, "enum", [&] { return std::string(render(v) + " is not one of " + json::Value::MakeArray(*s.Enum).JSON()); }));
      else STEP(fail(n, out, "const", [&] { return std::string(render(v) + " does not equal " + s.Const->JSON()); }));
    }
  } else if ((f & kHasEnumConst) && s.Enum) {
    bool found = false;
    for (const json::Value& e : *s.Enum) {
      if (equal(v, View(e))) {
        found = true;
        break;
      }
    }
    if (!found) {
      STEP(fail(n, out, "enum", [&] { return std::string(render(v) + " is not one of " + json::Value::MakeArray(*s.Enum).JSON()); }));
    }
  }
  if ((f & kHasEnumConst) && !n->enumStrings && s.Const && !equal(v, View(*s.Const))) {
    STEP(fail(n, out, "const", [&] { return std::string(render(v) + " does not equal " + s.Const->JSON()); }));
  }
  if (k == Kind::kNumber && !(f & kHasNumeric)) {
    // nothing numeric to check
  } else if (k == Kind::kNumber && n->smallBounds && smallKnown()) {
    if (n->multipleOf && small % n->multipleOfI != 0) {
      STEP(fail(n, out, "multipleOf", [&] { return std::string(render(v) + " is not a multiple of " + s.MultipleOf->Text); }));
    }
    if (n->maximum && small > n->maximumI) STEP(fail(n, out, "maximum", [&] { return std::string(render(v) + " is greater than " + s.Maximum->Text); }));
    if (n->exclusiveMaximum && small >= n->exclusiveMaximumI) {
      STEP(fail(n, out, "exclusiveMaximum", [&] { return std::string(render(v) + " is not less than " + s.ExclusiveMaximum->Text); }));
    }
    if (n->minimum && small < n->minimumI) STEP(fail(n, out, "minimum", [&] { return std::string(render(v) + " is less than " + s.Minimum->Text); }));
    if (n->exclusiveMinimum && small <= n->exclusiveMinimumI) {
      STEP(fail(n, out, "exclusiveMinimum", [&] { return std::string(render(v) + " is not greater than " + s.ExclusiveMinimum->Text); }));
    }
  } else if (k == Kind::kNumber && n->numeric) {
    auto d = Decimal::FromRef(numberOf(v));
    if (!d) return fail(n, out, "type", [&] { return std::string(render(v) + " is not a finite number"); });
    if (n->multipleOf && !d->MultipleOf(*n->multipleOf)) {
      STEP(fail(n, out, "multipleOf", [&] { return std::string(render(v) + " is not a multiple of " + s.MultipleOf->Text); }));
    }
    if (n->maximum && Compare(*d, *n->maximum) > 0) {
      STEP(fail(n, out, "maximum", [&] { return std::string(render(v) + " is greater than " + s.Maximum->Text); }));
    }
    if (n->exclusiveMaximum && Compare(*d, *n->exclusiveMaximum) >= 0) {
      STEP(fail(n, out, "exclusiveMaximum", [&] { return std::string(render(v) + " is not less than " + s.ExclusiveMaximum->Text); }));
    }
    if (n->minimum && Compare(*d, *n->minimum) < 0) {
      STEP(fail(n, out, "minimum", [&] { return std::string(render(v) + " is less than " + s.Minimum->Text); }));
    }
    if (n->exclusiveMinimum && Compare(*d, *n->exclusiveMinimum) <= 0) {
      STEP(fail(n, out, "exclusiveMinimum", [&] { return std::string(render(v) + " is not greater than " + s.ExclusiveMinimum->Text); }));
    }
  }
  if (k == Kind::kString && (f & kHasString)) {
    // A text has at most as many code points as bytes and at least a quarter as many, so most
    // lengths are settled without counting.
    const std::string_view text = stringOf(v);
    const int64_t bytes = static_cast<int64_t>(text.size());
    if ((n->maxLength >= 0 && bytes > n->maxLength) || (n->minLength >= 0 && bytes / 4 < n->minLength)) {
      const int64_t len = utf8::RuneCount(text);
      if (n->maxLength >= 0 && len > n->maxLength) {
        STEP(fail(n, out, "maxLength", [&] { return std::string(Sprintf("length %d is greater than %d", len, n->maxLength)); }));
      }
      if (n->minLength >= 0 && len < n->minLength) {
        STEP(fail(n, out, "minLength", [&] { return std::string(Sprintf("length %d is less than %d", len, n->minLength)); }));
      }
    }
    if (n->pattern != nullptr) {
      const bool m = matches(n, n->pattern, "pattern", text);
      if (fault) return false;
      if (!m) {
        STEP(fail(n, out, "pattern", [&] { return std::string(render(v) + " does not match pattern " + strconv::Quote(*s.Pattern)); }));
      }
    }
  }
  if (k == Kind::kArray && (f & kHasArrayChecks)) {
    const int64_t size = static_cast<int64_t>(sizeOf(v));
    if (n->maxItems >= 0 && size > n->maxItems) {
      STEP(fail(n, out, "maxItems", [&] { return std::string("array has " + plural(size, "item", "items") + ", more than " + std::to_string(n->maxItems)); }));
    }
    if (n->minItems >= 0 && size < n->minItems) {
      STEP(fail(n, out, "minItems", [&] { return std::string("array has " + plural(size, "item", "items") + ", fewer than " + std::to_string(n->minItems)); }));
    }
    if (n->uniqueItems && size > 1) {
      std::vector<std::pair<size_t, size_t>> hashed;
      for (size_t i = 0; i < sizeOf(v); ++i) hashed.emplace_back(hashOf(itemOf(v, i)), i);
      std::sort(hashed.begin(), hashed.end());
      std::optional<std::pair<size_t, size_t>> dup;
      for (size_t i = 0; i < hashed.size(); ++i) {
        for (size_t j = i + 1; j < hashed.size() && hashed[j].first == hashed[i].first; ++j) {
          if (!equal(itemOf(v, hashed[i].second), itemOf(v, hashed[j].second))) continue;
          std::pair<size_t, size_t> p = std::minmax(hashed[i].second, hashed[j].second);
          if (!dup || p < *dup) dup = p;
        }
      }
      if (dup) STEP(fail(n, out, "uniqueItems", [&] { return std::string(Sprintf("items at index %d and %d are equal", dup->first, dup->second)); }));
    }
  }
  if (k == Kind::kObject && (f & kHasObjectChecks)) {
    const int64_t size = n->maxProperties >= 0 || n->minProperties >= 0 ? static_cast<int64_t>(sizeOf(v)) : 0;
    if (n->maxProperties >= 0 && size > n->maxProperties) {
      STEP(fail(n, out, "maxProperties", [&] { return std::string("object has " + plural(size, "property", "properties") + ", more than " + std::to_string(n->maxProperties)); }));
    }
    if (n->minProperties >= 0 && size < n->minProperties) {
      STEP(fail(n, out, "minProperties", [&] { return std::string("object has " + plural(size, "property", "properties") + ", fewer than " + std::to_string(n->minProperties)); }));
    }
    if (!n->required.empty()) {
      bool all;
      if (n->requiredInTable) {
        // One pass over the members, each looked up once, instead of one search per name.
        uint64_t seen = 0;
        membersOf(v, [&](std::string_view k, Value) {
          if (const Node::PropSlot* p = n->Slot(k); p != nullptr && p->req >= 0) seen |= uint64_t(1) << p->req;
          return true;
        });
        all = seen == n->requiredAll;
      } else {
        size_t found = 0;
        for (std::string_view r : n->required) found += has(v, r) ? 1 : 0;
        all = found == n->required.size();
      }
      if (!all) {
        std::vector<std::string> missing;
        for (std::string_view r : n->required) {
          if (!v.Find(r).Present()) missing.emplace_back(r);
        }
        STEP(fail(n, out, "required", [&] { return std::string((missing.size() == 1 ? "missing property " : "missing properties ") + quotedList(missing)); }));
      }
    }
    for (const auto& [trigger, names] : n->dependentRequired) {
      if (!v.Find(trigger).Present()) continue;
      std::vector<std::string> missing;
      for (const auto& r : *names) {
        if (!v.Find(r).Present()) missing.push_back(r);
      }
      if (!missing.empty()) {
        STEP(fail(n, out, "dependentRequired", [&] { return std::string(Sprintf("property %q requires %s %s", trigger, missing.size() == 1 ? "property" : "properties",
                          quotedList(missing))); }));
      }
    }
  }
  return ok;
}

bool Evaluator::arrays(const Node* n, Value v, Annot* a, std::vector<Failure>* out) {
  bool ok = true;
  const size_t size = sizeOf(v);
  const char* prefixKw = n->legacyItems ? "items" : "prefixItems";
  std::string idx;
  const size_t prefix = std::min(size, n->prefixItems.size());
  for (size_t i = 0; i < prefix; ++i) {
    const Node* c = n->prefixItems[i];
    if (a != nullptr) a->items[i] = 1;
    if (mode_ == Mode::kAll) idx = std::to_string(i);
    if (c->alwaysFalse) {
      STEP(fail(n, out, prefixKw, [&] { return std::string(Sprintf("unexpected item at index %d", i)); }));
      continue;
    }
    STEP(sub(c, itemOf(v, i), nullptr, out, prefixKw, std::to_string(i), &idx));
  }
  const Node* rest = n->legacyItems ? n->additionalItems : n->items;
  const char* restKw = n->legacyItems ? "additionalItems" : "items";
  if (rest != nullptr && size > n->prefixItems.size()) {
    if (rest->alwaysFalse) {
      STEP(fail(n, out, restKw, [&] { return std::string(Sprintf("unexpected item at index %d: only %d allowed", n->prefixItems.size(), n->prefixItems.size())); }));
    } else {
      for (size_t i = n->prefixItems.size(); i < size; ++i) {
        if (a != nullptr) a->items[i] = 1;
        if (mode_ == Mode::kAll) idx = std::to_string(i);
        STEP(child(rest, itemOf(v, i), out, restKw, {}, &idx));
      }
    }
    if (a != nullptr) std::fill(a->items.begin(), a->items.end(), 1);
  }
  if (n->contains != nullptr) {
    size_t matched = 0;
    for (size_t i = 0; i < size; ++i) {
      if (quiet(n->contains, itemOf(v, i), nullptr)) {
        ++matched;
        if (a != nullptr) a->items[i] = 1;
      }
      if (fault) return false;
    }
    const Schema& s = *n->s;
    const int64_t min = n->vocab.validation && s.MinContains ? *s.MinContains : 1;
    if (static_cast<int64_t>(matched) < min) {
      if (min == 1) STEP(fail(n, out, "contains", [&] { return std::string("no item matches the schema in \"contains\""); }));
      else STEP(fail(n, out, "minContains", [&] { return std::string(Sprintf("%s the schema in \"contains\", fewer than %d",
                                                    plural(matched, "item matches", "items match"), min)); }));
    }
    if (n->vocab.validation && s.MaxContains && static_cast<int64_t>(matched) > *s.MaxContains) {
      STEP(fail(n, out, "maxContains", [&] { return std::string(Sprintf("%s the schema in \"contains\", more than %d",
                                               plural(matched, "item matches", "items match"), *s.MaxContains)); }));
    }
  }
  return ok;
}

bool Evaluator::objects(const Node* n, Value v, Annot* a, std::vector<Failure>* out) {
  bool ok = true;
  bool stop = false;
  std::string key;
  auto token = [&](std::string_view k) -> const std::string* {
    if (mode_ != Mode::kAll) return nullptr;
    key.assign(k);
    return &key;
  };
  // One pass over the members for the three keywords that claim them: a declared property,
  // then every matching pattern, and additionalProperties for a member neither claimed.
  if (!n->properties.empty() || !n->patternProperties.empty() || n->additionalProperties != nullptr) {
    std::vector<std::string> refused;
    size_t i = 0;
    membersOf(v, [&](std::string_view k, Value m) {
      const size_t at = i++;
      auto went = [&](bool r) {
        if (!r) {
          ok = false;
          stop = mode_ != Mode::kAll || fault;
        }
        return !stop;
      };
      bool claimed = false;
      if (const Node* c = n->Property(k)) {
        claimed = true;
        if (a != nullptr) a->props[at] = 1;
        const bool r = c->alwaysFalse ? fail(n, out, "properties", [&] { return std::string(Sprintf("property %q is not allowed", k)); })
                                      : child(c, m, out, "properties", k, token(k));
        if (!went(r)) return false;
      }
      for (const auto& [lazy, c] : n->patternProperties) {
        const bool hit = matches(n, lazy, "patternProperties", k);
        if (fault) {
          stop = true;
          return false;
        }
        if (!hit) continue;
        claimed = true;
        if (a != nullptr) a->props[at] = 1;
        const bool r = c->alwaysFalse ? fail(n, out, "patternProperties", [&] { return std::string(Sprintf("property %q is not allowed", k)); })
                                      : child(c, m, out, "patternProperties", lazy->Source(), token(k));
        if (!went(r)) return false;
      }
      if (claimed || n->additionalProperties == nullptr) return true;
      if (a != nullptr) a->props[at] = 1;
      if (n->additionalProperties->alwaysFalse) {
        refused.emplace_back(k);
        return mode_ == Mode::kAll;
      }
      return went(child(n->additionalProperties, m, out, "additionalProperties", {}, token(k)));
    });
    if (!refused.empty()) {
      std::string msg = (refused.size() == 1 ? "unexpected property " : "unexpected properties ") + quotedList(refused);
      STEP(fail(n, out, "additionalProperties", [&] { return std::string(std::move(msg)); }, refused));
    }
    if (stop) return false;
  }
  if (n->propertyNames != nullptr) {
    const Node* c = n->propertyNames;
    membersOf(v, [&](std::string_view k, Value) {
      bool r;
      if (c->alwaysFalse) {
        r = fail(n, out, "propertyNames", [&] { return std::string(Sprintf("property name %q is not allowed", k)); });
      } else {
        const std::string_view name = k;
        r = sub(c, Value(&kNameAdapter, &name), nullptr, out, "propertyNames", {}, token(k));
      }
      if (!r) {
        ok = false;
        stop = mode_ != Mode::kAll || fault;
      }
      return !stop;
    });
    if (stop) return false;
  }
  for (const auto& [trigger, c] : n->dependentSchemas) {
    if (!v.Find(trigger).Present()) continue;
    STEP(sub(c, v, a, out, "dependentSchemas", trigger));
  }
  return ok;
}

bool Evaluator::compositions(const Node* n, Value v, Annot* a, std::vector<Failure>* out) {
  bool ok = true;
  for (size_t i = 0; i < n->allOf.size(); ++i) STEP(sub(n->allOf[i], v, a, out, "allOf", std::to_string(i)));
  if (!n->anyOf.empty()) {
    bool any = false;
    std::vector<Failure> causes;
    for (size_t i = 0; i < n->anyOf.size(); ++i) {
      Annot branch;
      if (a != nullptr) branch.init(v);
      bool r;
      if (mode_ == Mode::kAll) r = sub(n->anyOf[i], v, a != nullptr ? &branch : nullptr, &causes, "anyOf", std::to_string(i));
      else r = quiet(n->anyOf[i], v, a != nullptr ? &branch : nullptr);
      if (fault) return false;
      if (r) {
        any = true;
        if (a == nullptr) break;
        a->merge(branch);
      }
    }
    if (!any) {
      fail(n, out, "anyOf", [&] { return std::string(Sprintf("value does not match any of the %d schemas", n->anyOf.size())); });
      if (mode_ == Mode::kAll) out->back().Causes = std::move(causes);
      STEP(false);
    }
  }
  if (!n->oneOf.empty()) {
    // The count of matching branches and the first two of them, without a list to allocate.
    size_t matched = 0, firstMatch = 0, secondMatch = 0;
    std::vector<Failure> causes;
    Annot chosen;
    for (size_t i = 0; i < n->oneOf.size(); ++i) {
      Annot branch;
      if (a != nullptr) branch.init(v);
      bool r;
      if (mode_ == Mode::kAll) r = sub(n->oneOf[i], v, a != nullptr ? &branch : nullptr, &causes, "oneOf", std::to_string(i));
      else r = quiet(n->oneOf[i], v, a != nullptr ? &branch : nullptr);
      if (fault) return false;
      if (r) {
        ++matched;
        if (matched == 1) {
          firstMatch = i;
          chosen = std::move(branch);
        }
        if (matched == 2) secondMatch = i;
        if (matched > 1 && mode_ != Mode::kAll) break;
      }
    }
    if (matched == 1) {
      if (a != nullptr) a->merge(chosen);
    } else if (matched == 0) {
      fail(n, out, "oneOf", [&] { return std::string(Sprintf("value matches none of the %d schemas", n->oneOf.size())); });
      if (mode_ == Mode::kAll) out->back().Causes = std::move(causes);
      STEP(false);
    } else {
      STEP(fail(n, out, "oneOf", [&] { return std::string(Sprintf("value matches schemas %d and %d, want exactly one", firstMatch, secondMatch)); }));
    }
  }
  if (n->notNode != nullptr) {
    const bool r = quiet(n->notNode, v, nullptr);
    if (fault) return false;
    if (r) STEP(fail(n, out, "not", [&] { return std::string("value matches the schema in \"not\""); }));
  }
  if (n->ifNode != nullptr) {
    Annot cond;
    if (a != nullptr) cond.init(v);
    const bool r = quiet(n->ifNode, v, a != nullptr ? &cond : nullptr);
    if (fault) return false;
    if (r) {
      if (a != nullptr) a->merge(cond);
      if (n->thenNode != nullptr) STEP(sub(n->thenNode, v, a, out, "then"));
    } else if (n->elseNode != nullptr) {
      STEP(sub(n->elseNode, v, a, out, "else"));
    }
  }
  return ok;
}

bool Evaluator::unevaluated(const Node* n, Value v, Annot* a, std::vector<Failure>* out) {
  bool ok = true;
  std::string token;
  if (n->unevaluatedItems != nullptr && v.kind() == Kind::kArray) {
    const Node* c = n->unevaluatedItems;
    for (size_t i = 0; i < sizeOf(v); ++i) {
      if (a->items[i]) continue;
      if (c->alwaysFalse) {
        STEP(fail(n, out, "unevaluatedItems", [&] { return std::string(Sprintf("unexpected item at index %d", i)); }));
        break;
      }
      if (mode_ == Mode::kAll) token = std::to_string(i);
      STEP(sub(c, itemOf(v, i), nullptr, out, "unevaluatedItems", {}, &token));
    }
    std::fill(a->items.begin(), a->items.end(), 1);
  }
  if (n->unevaluatedProperties != nullptr && v.kind() == Kind::kObject) {
    const Node* c = n->unevaluatedProperties;
    std::vector<std::string> refused;
    bool stop = false;
    size_t i = 0;
    v.Members([&](std::string_view k, Value m) {
      const size_t at = i++;
      if (a->props[at]) return true;
      if (c->alwaysFalse) {
        refused.emplace_back(k);
        return mode_ == Mode::kAll;
      }
      token.assign(k);
      if (!sub(c, m, nullptr, out, "unevaluatedProperties", {}, &token)) {
        ok = false;
        stop = mode_ != Mode::kAll || fault;
      }
      return !stop;
    });
    if (stop) return false;
    if (!refused.empty()) {
      std::string msg = (refused.size() == 1 ? "unexpected property " : "unexpected properties ") + quotedList(refused);
      STEP(fail(n, out, "unevaluatedProperties", [&] { return std::string(std::move(msg)); }, refused));
    }
    std::fill(a->props.begin(), a->props.end(), 1);
  }
  return ok;
}

#undef STEP

// The thread's scratch, or a fresh one when the thread is already inside a validation.
class ScratchFor {
 public:
  Scratch& get() {
    thread_local Scratch shared;
    if (!shared.busy) return shared;
    own_ = std::make_unique<Scratch>();
    return *own_;
  }

 private:
  std::unique_ptr<Scratch> own_;
};

void leaves(const Failure& f, std::string& out) {
  if (f.Causes.empty() || !f.KeywordPath.empty()) {
    out += "\n- at " + strconv::Quote(f.InstancePointer()) + ": ";
    if (!f.KeywordPath.empty()) out += f.KeywordPath.back() + ": ";
    out += f.Message;
  }
  for (const Failure& c : f.Causes) leaves(c, out);
}

}  // namespace

std::string Failure::InstancePointer() const {
  std::string p;
  for (const auto& t : InstanceLocation) p += "/" + EscapeToken(t);
  return p;
}

std::string ValidationError::Text() const {
  std::string out;
  for (const auto& l : Locations) out += "validating " + l + ": ";
  return out + Keyword + ": " + Message;
}

std::string TreeError::Text() const {
  std::string out = "jsonschema: validation failed";
  for (const Failure& c : Root.Causes) leaves(c, out);
  return out;
}

Error Resolved::Validate(Value instance) const { return Validate(os::Context(), instance); }

Error Resolved::Validate(const os::Context& ctx, Value instance, const Limits& limits) const {
  if (Error err = ctx.Err()) return Errorf("jsonschema: evaluation stopped: %w", err);
  ScratchFor scratch;
  Evaluator e(*c_, Mode::kFirst, ctx, limits, scratch.get());
  const bool ok = e.eval(c_->root, instance, nullptr, nullptr);
  if (e.fault) return e.fault;
  if (ok) return {};
  std::reverse(e.chain.begin(), e.chain.end());
  return Error::Make<ValidationError>(std::move(e.chain), std::move(e.keyword), std::move(e.message));
}

Error Resolved::ValidateTree(Value instance) const { return ValidateTree(os::Context(), instance); }

Error Resolved::ValidateTree(const os::Context& ctx, Value instance, const Limits& limits) const {
  if (Error err = ctx.Err()) return Errorf("jsonschema: evaluation stopped: %w", err);
  ScratchFor scratch;
  Evaluator e(*c_, Mode::kAll, ctx, limits, scratch.get());
  std::vector<Failure> causes;
  const bool ok = e.eval(c_->root, instance, nullptr, &causes);
  if (e.fault) return e.fault;
  if (ok) return {};
  Failure root;
  root.AbsoluteKeywordLocation = c_->root->abs;
  root.SchemaLocation = c_->root->abs;
  root.Message = "validation failed";
  root.Causes = std::move(causes);
  return Error::Make<TreeError>(std::move(root));
}

Error Resolved::Validate(const json::Value& instance) const { return Validate(View(instance)); }
Error Resolved::ValidateTree(const json::Value& instance) const { return ValidateTree(View(instance)); }

}  // namespace vorlane::jsonschema
