// Execution: Go's walk over the tree with its rules for fields, calls, argument conversion and
// printing, and its error texts. A failure stops the walk; every step checks on the way back.

#include <cmath>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/template/exec_internal.h"
#include "platform/template/print.h"
#include "platform/template/template.h"

namespace vorlane::tmpl {

namespace detail {

Value Zero(const Type* t) {
  switch (t->kind) {
    case Kind::kBool:
      return Value::Bool(false, t);
    case Kind::kInt:
      return Value::Int(0, t);
    case Kind::kUint:
      return Value::Uint(0, t);
    case Kind::kFloat:
      return Value::Float(0, t);
    case Kind::kString:
      return Value::StringView("", t);
    case Kind::kInvalid:
      return Value();
    default:
      return Value::Nil(t);
  }
}

bool CanBeNil(const Type* t) {
  switch (t->kind) {
    case Kind::kInterface:
    case Kind::kList:
    case Kind::kMap:
    case Kind::kFunc:
      return true;
    default:
      return false;
  }
}

bool AssignableTo(const Value& v, const Type* t) {
  if (t->kind == Kind::kInterface) return true;
  return v.type() == t || v.type()->name == t->name;
}

std::pair<bool, bool> IsTrue(const Value& v) {
  switch (v.kind()) {
    case Kind::kInvalid:
      return {false, true};
    case Kind::kList:
    case Kind::kMap:
    case Kind::kString:
      return {v.Len() > 0, true};
    case Kind::kBool:
      return {v.AsBool(), true};
    case Kind::kFunc:
    case Kind::kInterface:
      return {!v.IsNil(), true};
    case Kind::kInt:
      return {v.AsInt() != 0, true};
    case Kind::kFloat:
      return {v.AsFloat() != 0, true};
    case Kind::kUint:
      return {v.AsUint() != 0, true};
    case Kind::kOpaque:
      return {true, true};
  }
  return {false, false};
}

Value IndirectInterface(const Value& v) {
  if (v.kind() == Kind::kInterface) return Value();
  return v.Unboxed();
}

}  // namespace detail

namespace {

using detail::AssignableTo;
using detail::CanBeNil;
using detail::IndirectInterface;
using detail::Zero;

enum class Flow : uint8_t { kNormal, kBreak, kContinue, kFail };

struct Variable {
  std::string_view name;
  Value value;
};

class State {
 public:
  State(const Template& set, std::string_view name, const Tree* tree, std::string& out, const Limits& limits,
        MissingKey missingKey, const Interrupt* stop)
      : set_(set), name_(name), tree_(tree), out_(out), limits_(limits), missingKey_(missingKey), stop_(stop),
        start_(out.size()) {}

  Error Run(const Value& in) {
    // A nil interface as data is no data at all, as reflect.ValueOf(nil) is.
    Value data = IndirectInterface(in);
    vars_.push_back({"$", data});
    if (tree_ == nullptr || tree_->Root == nullptr) {
      errorf("%q is an incomplete or empty template", name_);
      return err_;
    }
    walk(data, *tree_->Root);
    return err_;
  }

 private:
  const Template& set_;
  std::string_view name_;  // the executing template's name
  const Tree* tree_;
  std::string& out_;
  const Limits& limits_;
  MissingKey missingKey_;
  const Interrupt* stop_;
  size_t start_;
  uint64_t steps_ = 0;
  size_t valueBytes_ = 0;  // built by function calls so far
  const Node* node_ = nullptr;
  std::vector<Variable> vars_;
  int depth_ = 0;    // template calls
  int nesting_ = 0;  // bodies being executed
  Error err_;

  // Enters a body; false (with the error set) past the nesting bound.
  bool enter(const Node& n) {
    if (++nesting_ > limits_.maxNesting) {
      at(n);
      errorf("exceeded maximum nesting depth (%d)", limits_.maxNesting);
      return false;
    }
    return true;
  }

  // Counts a step against the budget and, where check says so (loop iterations and calls), asks
  // the interrupt; false (with the error set) to stop.
  bool step(bool check) {
    if (++steps_ > limits_.maxSteps) {
      errorf("execution exceeds the limit of %d steps", limits_.maxSteps);
      return false;
    }
    if (check && stop_ != nullptr) {
      if (Error err = stop_->Check()) {
        errorf("%w", err);
        return false;
      }
    }
    return true;
  }

  // Charges what a call built to the values' budget: owned text, list or map storage that none of
  // its arguments already held (a function handing back an argument built nothing).
  bool charge(const Value& result, std::span<const Value> args) {
    const void* owner = result.Owner();
    if (owner == nullptr) return true;
    for (const Value& a : args) {
      if (a.Owner() == owner) return true;
    }
    size_t n = 0;
    switch (result.kind()) {
      case Kind::kString:
        n = result.Len();
        break;
      case Kind::kList:
        n = result.Len() * sizeof(Value);
        break;
      case Kind::kMap:
        n = result.Len() * 2 * sizeof(Value);
        break;
      default:
        n = sizeof(Value);
        break;
    }
    if (n > limits_.maxValueBytes - valueBytes_) {
      valueBytes_ = limits_.maxValueBytes;
      errorf("values built exceed the limit of %d bytes", limits_.maxValueBytes);
      return false;
    }
    valueBytes_ += n;
    return true;
  }

  bool failed() const { return static_cast<bool>(err_); }
  void at(const Node& n) { node_ = &n; }

  // Go's errorf: the position and action of the current node, then the message; an Error
  // argument for %w stays in the chain. As in Go, the location goes into the format unescaped.
  template <class... A>
  void errorf(std::string_view format, const A&... args) {
    if (failed()) return;
    std::string name = strings::ReplaceAll(name_, "%", "%%");
    std::string full;
    if (node_ == nullptr) {
      full = vorlane::Sprintf("template: %s: %s", name, format);
    } else {
      Tree::Context c = tree_->ErrorContext(*node_);
      full = vorlane::Sprintf("template: %s: executing %q at <%s>: %s", c.location, name,
                              strings::ReplaceAll(c.context, "%", "%%"), format);
    }
    err_ = Error::Make<ExecError>(std::string(name_), vorlane::Errorf(full, args...));
  }

  void write(std::string_view s) {
    out_ += s;
    if (out_.size() - start_ > limits_.maxOutput) {
      errorf("output exceeds the limit of %d bytes", limits_.maxOutput);
    }
  }

  // --- Walking ---

  Flow walk(const Value& dot, const Node& node) {
    // A step refused is reported at the node that led here (a list node has no text to show).
    if (!step(false)) return Flow::kFail;
    at(node);
    switch (node.Type()) {
      case NodeType::kAction:
        walkAction(dot, static_cast<const ActionNode&>(node));
        break;
      case NodeType::kBreak:
        return Flow::kBreak;
      case NodeType::kContinue:
        return Flow::kContinue;
      case NodeType::kComment:
        break;
      case NodeType::kIf:
      case NodeType::kWith:
        return walkIfOrWith(node.Type(), dot, static_cast<const BranchNode&>(node));
      case NodeType::kList:
        for (const NodePtr& n : static_cast<const ListNode&>(node).Nodes) {
          Flow f = walk(dot, *n);
          if (f != Flow::kNormal) return f;
        }
        break;
      case NodeType::kRange:
        return walkRange(dot, static_cast<const RangeNode&>(node));
      case NodeType::kTemplate:
        return walkTemplate(dot, static_cast<const TemplateNode&>(node));
      case NodeType::kText:
        write(static_cast<const TextNode&>(node).Text);
        break;
      default:
        unknownNode(node);
        break;
    }
    return failed() ? Flow::kFail : Flow::kNormal;
  }

  // The walkers stay out of walk itself, so that the frames of deep nesting stay small.
  [[gnu::noinline]] void unknownNode(const Node& node) { errorf("unknown node: %s", node.String()); }

  [[gnu::noinline]] void walkAction(const Value& dot, const ActionNode& a) {
    Value val = evalPipeline(dot, a.Pipe.get());
    if (failed()) return;
    if (a.Pipe->Decl.empty()) printValue(a, val);
  }

  [[gnu::noinline]] Flow walkIfOrWith(NodeType type, const Value& dot, const BranchNode& b) {
    const size_t mark = vars_.size();
    Value val = evalPipeline(dot, b.Pipe.get());
    if (failed()) return Flow::kFail;
    auto [truth, ok] = detail::IsTrue(IndirectInterface(val));
    if (!ok) {
      std::vector<Value> one = {val};
      errorf("if/with can't use %s", Sprint(one));
      return Flow::kFail;
    }
    Flow f = Flow::kNormal;
    if (!enter(b)) return Flow::kFail;
    if (truth) {
      f = walk(type == NodeType::kWith ? val : dot, *b.List);
    } else if (b.ElseList) {
      f = walk(dot, *b.ElseList);
    }
    --nesting_;
    vars_.resize(mark);
    return f;
  }

  [[gnu::noinline]] Flow walkRange(const Value& dot, const RangeNode& r) {
    at(r);
    const size_t outer = vars_.size();
    Value val = evalPipeline(dot, r.Pipe.get());
    if (failed()) return Flow::kFail;
    const size_t mark = vars_.size();
    const size_t decls = r.Pipe->Decl.size();
    // One iteration: the element (and index) into the declared variables, then the body.
    auto oneIteration = [&](const Value& index, const Value& elem) -> Flow {
      if (decls > 0) vars_[vars_.size() - 1].value = elem;
      if (decls > 1) vars_[vars_.size() - 2].value = index;
      at(r);
      if (!step(true) || !enter(r)) return Flow::kFail;
      Flow f = walk(elem, *r.List);
      --nesting_;
      vars_.resize(mark);
      return f;
    };
    bool ranOnce = false;
    switch (val.kind()) {
      case Kind::kList: {
        size_t n = val.Len();
        // An owned list a function shortens while it is ranged over ends the range early.
        for (size_t i = 0; i < n && i < val.Len(); ++i) {
          ranOnce = true;
          Flow f = oneIteration(Value::Int(static_cast<int64_t>(i)), val.At(i));
          if (f == Flow::kFail) return f;
          if (f == Flow::kBreak) break;
        }
        break;
      }
      case Kind::kMap: {
        // Keys and values are taken before the first iteration, as Go's sorted copy is; the keys
        // of an owned map are copied, since a function may change the map inside the body.
        const bool owned = val.MutableMap() != nullptr;
        std::vector<std::pair<Value, Value>> entries;
        for (std::string_view k : val.SortedKeys()) {
          Value item;
          val.Find(k, &item);
          entries.emplace_back(owned ? Value::String(std::string(k)) : Value::StringView(k), std::move(item));
        }
        for (const auto& [key, item] : entries) {
          ranOnce = true;
          Flow f = oneIteration(key, item);
          if (f == Flow::kFail) return f;
          if (f == Flow::kBreak) break;
        }
        break;
      }
      case Kind::kInvalid:
        break;  // a nil map, a missing key: like an empty map
      default: {
        std::vector<Value> one = {val};
        errorf("range can't iterate over %s", Sprint(one));
        return Flow::kFail;
      }
    }
    if (!ranOnce && r.ElseList) {
      if (!enter(r)) return Flow::kFail;
      Flow f = walk(dot, *r.ElseList);
      --nesting_;
      if (f == Flow::kFail) return f;
    }
    vars_.resize(outer);
    return Flow::kNormal;
  }

  [[gnu::noinline]] Flow walkTemplate(const Value& dot, const TemplateNode& t) {
    at(t);
    const Tree* tmpl = set_.Lookup(t.Name);
    if (tmpl == nullptr) {
      errorf("template %q not defined", t.Name);
      return Flow::kFail;
    }
    if (depth_ >= limits_.maxDepth) {
      errorf("exceeded maximum template depth (%d)", limits_.maxDepth);
      return Flow::kFail;
    }
    if (!step(true)) return Flow::kFail;
    Value newDot = evalPipeline(dot, t.Pipe.get());
    if (failed()) return Flow::kFail;
    // No dynamic scoping: the called template sees only $.
    std::vector<Variable> saved;
    saved.swap(vars_);
    vars_.push_back({"$", newDot});
    std::string_view savedName = name_;
    const Tree* savedTree = tree_;
    name_ = tmpl->Name;
    tree_ = tmpl;
    ++depth_;
    if (!enter(t)) return Flow::kFail;
    Flow f = walk(newDot, *tmpl->Root);
    --nesting_;
    --depth_;
    if (failed()) return Flow::kFail;
    name_ = savedName;
    tree_ = savedTree;
    vars_.swap(saved);
    (void)f;
    return Flow::kNormal;
  }

  // --- Evaluating ---

  Value evalPipeline(const Value& dot, const PipeNode* pipe) {
    if (pipe == nullptr) return Value();
    at(*pipe);
    Value value;
    const Value* final = nullptr;
    for (const auto& cmd : pipe->Cmds) {
      value = evalCommand(dot, *cmd, final);
      if (failed()) return Value();
      // An interface value is dug out: a nil one becomes no value.
      value = IndirectInterface(value);
      final = &value;
    }
    for (const auto& v : pipe->Decl) {
      if (pipe->IsAssign) {
        setVar(v->Ident[0], value);
        if (failed()) return Value();
      } else {
        vars_.push_back({v->Ident[0], value});
      }
    }
    return value;
  }

  void setVar(std::string_view name, const Value& value) {
    for (size_t i = vars_.size(); i-- > 0;) {
      if (vars_[i].name == name) {
        vars_[i].value = value;
        return;
      }
    }
    errorf("undefined variable: %s", name);
  }

  Value varValue(std::string_view name) {
    for (size_t i = vars_.size(); i-- > 0;) {
      if (vars_[i].name == name) return vars_[i].value;
    }
    errorf("undefined variable: %s", name);
    return Value();
  }

  void notAFunction(std::span<const NodePtr> args, const Value* final) {
    if (args.size() > 1 || final != nullptr) {
      errorf("can't give argument to non-function %s", args[0]->String());
    }
  }

  Value evalCommand(const Value& dot, const CommandNode& cmd, const Value* final) {
    const Node& first = *cmd.Args[0];
    std::span<const NodePtr> args(cmd.Args);
    switch (first.Type()) {
      case NodeType::kField:
        return evalFieldNode(dot, static_cast<const FieldNode&>(first), args, final);
      case NodeType::kChain:
        return evalChainNode(dot, static_cast<const ChainNode&>(first), args, final);
      case NodeType::kIdentifier:
        return evalFunction(dot, static_cast<const IdentifierNode&>(first), cmd, args, final);
      case NodeType::kPipe:
        notAFunction(args, final);
        if (failed()) return Value();
        return evalPipeline(dot, static_cast<const PipeNode*>(&first));
      case NodeType::kVariable:
        return evalVariableNode(dot, static_cast<const VariableNode&>(first), args, final);
      default:
        break;
    }
    at(first);
    notAFunction(args, final);
    if (failed()) return Value();
    switch (first.Type()) {
      case NodeType::kBool:
        return Value::Bool(static_cast<const BoolNode&>(first).True);
      case NodeType::kDot:
        return dot;
      case NodeType::kNil:
        errorf("nil is not a command");
        return Value();
      case NodeType::kNumber:
        return idealConstant(static_cast<const NumberNode&>(first));
      case NodeType::kString:
        return Value::StringView(static_cast<const StringNode&>(first).Text);
      default:
        break;
    }
    errorf("can't evaluate command %q", first.String());
    return Value();
  }

  Value idealConstant(const NumberNode& c) {
    at(c);
    std::string_view text = c.Text;
    bool isRuneInt = !text.empty() && text[0] == '\'';
    bool isHexInt = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                    !strings::ContainsAny(text, "pP");
    if (c.IsComplex) {
      errorf("complex constant %s is not supported", text);
      return Value();
    }
    if (c.IsFloat && !isHexInt && !isRuneInt && strings::ContainsAny(text, ".eEpP")) {
      return Value::Float(c.Float64);
    }
    if (c.IsInt) return Value::Int(c.Int64);
    if (c.IsUint) {
      errorf("%s overflows int", text);
      return Value();
    }
    return Value();
  }

  Value evalFieldNode(const Value& dot, const FieldNode& field, std::span<const NodePtr> args, const Value* final) {
    at(field);
    return evalFieldChain(dot, dot, field, field.Ident, args, final);
  }

  Value evalChainNode(const Value& dot, const ChainNode& chain, std::span<const NodePtr> args, const Value* final) {
    at(chain);
    if (chain.Field.empty()) {
      errorf("internal error: no fields in evalChainNode");
      return Value();
    }
    if (chain.Receiver->Type() == NodeType::kNil) {
      errorf("indirection through explicit nil in %s", chain.String());
      return Value();
    }
    Value pipe = evalArg(dot, nullptr, *chain.Receiver);
    if (failed()) return Value();
    return evalFieldChain(dot, pipe, chain, chain.Field, args, final);
  }

  Value evalVariableNode(const Value& dot, const VariableNode& variable, std::span<const NodePtr> args,
                         const Value* final) {
    at(variable);
    Value value = varValue(variable.Ident[0]);
    if (failed()) return Value();
    if (variable.Ident.size() == 1) {
      notAFunction(args, final);
      return value;
    }
    return evalFieldChain(dot, value, variable, std::span<const std::string>(variable.Ident).subspan(1), args,
                          final);
  }

  Value evalFieldChain(const Value& dot, Value receiver, const Node& node, std::span<const std::string> ident,
                       std::span<const NodePtr> args, const Value* final) {
    size_t n = ident.size();
    for (size_t i = 0; i + 1 < n; ++i) {
      receiver = evalField(dot, ident[i], node, {}, nullptr, receiver);
      if (failed()) return Value();
    }
    return evalField(dot, ident[n - 1], node, args, final, receiver);
  }

  Value evalFunction(const Value& dot, const IdentifierNode& node, const Node& cmd, std::span<const NodePtr> args,
                     const Value* final) {
    at(node);
    bool builtin = false;
    const Func* f = set_.FindFunc(node.Ident, &builtin);
    if (f == nullptr) {
      errorf("%q is not a defined function", node.Ident);
      return Value();
    }
    return evalCall(dot, *f, builtin, cmd, node.Ident, args, final);
  }

  Value evalField(const Value& dot, std::string_view fieldName, const Node& node, std::span<const NodePtr> args,
                  const Value* final, const Value& receiver) {
    if (!receiver.IsValid()) {
      if (missingKey_ == MissingKey::kError) errorf("nil data; no entry for key %q", fieldName);
      return Value();
    }
    // Go names the static type: an item of an interface list or map is an interface {}.
    std::string_view typ = receiver.Boxed() ? std::string_view("interface {}") : receiver.type()->name;
    if (receiver.kind() == Kind::kInterface) {
      errorf("nil pointer evaluating %s.%s", typ, fieldName);
      return Value();
    }
    if (receiver.type()->method != nullptr) {
      Func m;
      if (receiver.type()->method(receiver, fieldName, &m)) return evalCall(dot, m, false, node, fieldName, args, final);
    }
    bool hasArgs = args.size() > 1 || final != nullptr;
    if (receiver.kind() == Kind::kMap) {
      if (hasArgs) {
        errorf("%s is not a method but has arguments", fieldName);
        return Value();
      }
      Value result;
      if (receiver.Find(fieldName, &result)) return result;
      switch (missingKey_) {
        case MissingKey::kInvalid:
          return Value();
        case MissingKey::kZero:
          return Zero(receiver.type()->elem == nullptr ? &types::Interface : receiver.type()->elem);
        case MissingKey::kError:
          errorf("map has no entry for key %q", fieldName);
          return Value();
      }
    }
    errorf("can't evaluate field %s in type %s", fieldName, typ);
    return Value();
  }

 public:
  // Calls f: arguments from the nodes after the first (the function's own), then final.
  Value evalCall(const Value& dot, const Func& f, bool builtin, const Node& node, std::string_view name,
                 std::span<const NodePtr> args, const Value* final) {
    if (!args.empty()) args = args.subspan(1);
    if (!step(true)) return Value();
    const size_t numParams = f.params.size();
    size_t numIn = args.size() + (final != nullptr ? 1 : 0);
    size_t numFixed = args.size();
    if (f.variadic) {
      numFixed = numParams - 1;
      if (numIn < numFixed) {
        errorf("wrong number of args for %s: want at least %d got %d", name, numParams - 1, args.size());
        return Value();
      }
    } else if (numIn != numParams) {
      errorf("wrong number of args for %s: want %d got %d", name, numParams, numIn);
      return Value();
    }

    // and and or stop at the first argument that decides.
    if (builtin && (name == "and" || name == "or")) {
      const Type* argType = f.params[0];
      Value v;
      for (const NodePtr& arg : args) {
        v = evalArg(dot, argType, *arg);
        if (failed()) return Value();
        if (detail::IsTrue(IndirectInterface(v)).first == (name == "or")) return v;
      }
      if (final != nullptr) v = validateType(*final, argType);
      return v;
    }

    std::vector<Value> argv(numIn);
    size_t i = 0;
    for (; i < numFixed && i < args.size(); ++i) {
      argv[i] = evalArg(dot, f.params[i], *args[i]);
      if (failed()) return Value();
    }
    if (f.variadic) {
      const Type* argType = f.params[numParams - 1];
      for (; i < args.size(); ++i) {
        argv[i] = evalArg(dot, argType, *args[i]);
        if (failed()) return Value();
      }
    }
    if (final != nullptr) {
      const Type* t = f.params[numParams - 1];
      if (f.variadic && numIn - 1 < numFixed) t = f.params[numIn - 1];
      argv[i] = validateType(*final, t);
      if (failed()) return Value();
    }
    Result<Value> r = f.sized ? f.sized(argv, Func::Room{limits_.maxValueBytes - valueBytes_, limits_.maxValueBytes})
                              : f.body(argv);
    if (!r) {
      at(node);
      errorf("error calling %s: %w", name, r.error());
      return Value();
    }
    if (!charge(*r, argv)) return Value();
    if (f.result != nullptr && f.result->kind == Kind::kInterface && !f.result->reflectValue) return r->AsBoxed();
    return std::move(*r);
  }

 private:
  Value validateType(const Value& value, const Type* typ) {
    if (!value.IsValid()) {
      if (typ == nullptr) return Value();
      if (typ->reflectValue) return value;
      if (CanBeNil(typ)) return Zero(typ);
      errorf("invalid value; expected %s", typ->name);
      return Value();
    }
    // Go dereferences a pointer whose target the parameter takes (*time.Time for time.Time).
    if (typ != nullptr && !AssignableTo(value, typ) && value.kind() == Kind::kOpaque && value.type()->elem != nullptr &&
        AssignableTo(value.Retyped(value.type()->elem), typ)) {
      return value.Retyped(value.type()->elem);
    }
    if (typ != nullptr && !AssignableTo(value, typ)) {
      errorf("wrong type for value; expected %s; got %s", typ->name, value.type()->name);
      return Value();
    }
    return value;
  }

  Value evalArg(const Value& dot, const Type* typ, const Node& n) {
    at(n);
    switch (n.Type()) {
      case NodeType::kDot:
        return validateType(dot, typ);
      case NodeType::kNil:
        if (typ != nullptr && typ->reflectValue) return Value();
        if (typ != nullptr && CanBeNil(typ)) return Zero(typ);
        errorf("cannot assign nil to %s", typ == nullptr ? std::string_view("<nil>") : typ->name);
        return Value();
      case NodeType::kField: {
        Value v = evalFieldNode(dot, static_cast<const FieldNode&>(n), {}, nullptr);
        if (failed()) return Value();
        return validateType(v, typ);
      }
      case NodeType::kVariable: {
        Value v = evalVariableNode(dot, static_cast<const VariableNode&>(n), {}, nullptr);
        if (failed()) return Value();
        return validateType(v, typ);
      }
      case NodeType::kPipe: {
        Value v = evalPipeline(dot, static_cast<const PipeNode*>(&n));
        if (failed()) return Value();
        return validateType(v, typ);
      }
      case NodeType::kIdentifier: {
        const auto& id = static_cast<const IdentifierNode&>(n);
        Value v = evalFunction(dot, id, id, {}, nullptr);
        if (failed()) return Value();
        return validateType(v, typ);
      }
      case NodeType::kChain: {
        Value v = evalChainNode(dot, static_cast<const ChainNode&>(n), {}, nullptr);
        if (failed()) return Value();
        return validateType(v, typ);
      }
      default:
        break;
    }
    if (typ == nullptr) {
      errorf("can't handle %s for arg of type <nil>", n.String());
      return Value();
    }
    switch (typ->kind) {
      case Kind::kBool:
        if (n.Type() == NodeType::kBool) return Value::Bool(static_cast<const BoolNode&>(n).True, typ);
        errorf("expected bool; found %s", n.String());
        return Value();
      case Kind::kFloat:
        if (n.Type() == NodeType::kNumber && static_cast<const NumberNode&>(n).IsFloat) {
          double f = static_cast<const NumberNode&>(n).Float64;
          if (typ->bits == 32) f = static_cast<double>(static_cast<float>(f));
          return Value::Float(f, typ);
        }
        errorf("expected float; found %s", n.String());
        return Value();
      case Kind::kInt:
        if (n.Type() == NodeType::kNumber && static_cast<const NumberNode&>(n).IsInt) {
          int64_t v = static_cast<const NumberNode&>(n).Int64;
          if (typ->bits < 64) {
            int shift = 64 - typ->bits;
            v = static_cast<int64_t>(static_cast<uint64_t>(v) << shift) >> shift;
          }
          return Value::Int(v, typ);
        }
        errorf("expected integer; found %s", n.String());
        return Value();
      case Kind::kInterface:
        return evalEmptyInterface(dot, n);
      case Kind::kString:
        if (n.Type() == NodeType::kString) {
          return Value::StringView(static_cast<const StringNode&>(n).Text, typ);
        }
        errorf("expected string; found %s", n.String());
        return Value();
      case Kind::kUint:
        if (n.Type() == NodeType::kNumber && static_cast<const NumberNode&>(n).IsUint) {
          uint64_t v = static_cast<const NumberNode&>(n).Uint64;
          if (typ->bits < 64) v &= (uint64_t{1} << typ->bits) - 1;
          return Value::Uint(v, typ);
        }
        errorf("expected unsigned integer; found %s", n.String());
        return Value();
      default:
        break;
    }
    errorf("can't handle %s for arg of type %s", n.String(), typ->name);
    return Value();
  }

  Value evalEmptyInterface(const Value& dot, const Node& n) {
    at(n);
    switch (n.Type()) {
      case NodeType::kBool:
        return Value::Bool(static_cast<const BoolNode&>(n).True);
      case NodeType::kNumber:
        return idealConstant(static_cast<const NumberNode&>(n));
      case NodeType::kString:
        return Value::StringView(static_cast<const StringNode&>(n).Text);
      default:
        break;
    }
    (void)dot;
    errorf("can't handle assignment of %s to empty interface argument", n.String());
    return Value();
  }

  void printValue(const Node& n, const Value& v) {
    at(n);
    if (!v.IsValid()) return write("<no value>");
    if (v.kind() == Kind::kFunc && v.type()->stringer == nullptr) {
      errorf("can't print %s of type %s", n.String(), v.type()->name);
      return;
    }
    if (v.kind() == Kind::kString && v.type()->stringer == nullptr) return write(v.AsString());
    if (v.kind() == Kind::kInt && v.type()->stringer == nullptr) {
      char buf[24];
      char* end = buf + sizeof buf;
      char* p = end;
      uint64_t u = v.AsInt() < 0 ? 0 - static_cast<uint64_t>(v.AsInt()) : static_cast<uint64_t>(v.AsInt());
      do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u != 0);
      if (v.AsInt() < 0) *--p = '-';
      return write(std::string_view(p, static_cast<size_t>(end - p)));
    }
    write(Sprint(std::span<const Value>(&v, 1)));
  }
};

}  // namespace

// --- Template ---

Template::Template(std::string name) : name_(std::move(name)) {}
Template::~Template() = default;
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;

Error Template::Option(std::string_view option) {
  size_t eq = option.find('=');
  if (eq != std::string_view::npos && option.substr(0, eq) == "missingkey") {
    std::string_view v = option.substr(eq + 1);
    if (v == "invalid" || v == "default") {
      missingKey_ = MissingKey::kInvalid;
      return nullptr;
    }
    if (v == "zero") {
      missingKey_ = MissingKey::kZero;
      return nullptr;
    }
    if (v == "error") {
      missingKey_ = MissingKey::kError;
      return nullptr;
    }
  }
  if (option.empty()) return New("empty option string");
  return New(vorlane::Sprintf("unrecognized option: %s", option));
}

Template& Template::Delims(std::string left, std::string right) {
  left_ = std::move(left);
  right_ = std::move(right);
  return *this;
}

Template& Template::Funcs(const FuncMap& funcs) {
  for (const auto& [name, f] : funcs) own_[name] = f;
  return *this;
}

Template Template::Clone() const {
  Template t(name_);
  t.left_ = left_;
  t.right_ = right_;
  t.missingKey_ = missingKey_;
  t.limits_ = limits_;
  t.shared_ = shared_;
  t.own_ = own_;
  t.trees_ = trees_;
  return t;
}

Template& Template::SetLimits(Limits limits) {
  limits_ = limits;
  return *this;
}

Error Template::Parse(std::string_view text) {
  // Parsing needs one map of every name; folding the functions given so far into the shared map
  // also makes later clones cheap.
  if (!own_.empty()) {
    auto merged = shared_ ? std::make_shared<FuncMap>(*shared_) : std::make_shared<FuncMap>();
    for (auto& [name, f] : own_) (*merged)[name] = std::move(f);
    own_.clear();
    shared_ = std::move(merged);
  }
  static const FuncMap kNone;
  auto trees = ParseTrees(name_, text, left_, right_, shared_ ? shared_.get() : &kNone);
  if (!trees) return trees.error();
  for (auto& [name, tree] : *trees) {
    auto it = trees_.find(name);
    // An empty redefinition leaves a template that has a body alone.
    if (it != trees_.end() && IsEmptyTree(tree->Root.get())) continue;
    trees_[name] = tree;
  }
  return nullptr;
}

const Tree* Template::Lookup(std::string_view name) const {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Template::TemplateNames() const {
  std::vector<std::string> out;
  for (const auto& [name, tree] : trees_) {
    if (tree && tree->Root) out.push_back(name);
  }
  return out;
}

std::string Template::DefinedTemplates() const {
  std::string b;
  for (const std::string& name : TemplateNames()) {
    b += b.empty() ? "; defined templates are: " : ", ";
    b += vorlane::Sprintf("%q", name);
  }
  return b;
}

const Func* Template::FindFunc(std::string_view name, bool* builtin) const {
  if (auto it = own_.find(name); it != own_.end()) {
    *builtin = false;
    return &it->second;
  }
  if (shared_) {
    if (auto it = shared_->find(name); it != shared_->end()) {
      *builtin = false;
      return &it->second;
    }
  }
  const FuncMap& b = Builtins();
  if (auto it = b.find(name); it != b.end()) {
    *builtin = true;
    return &it->second;
  }
  return nullptr;
}

namespace {

// Interrupts nothing: what the overloads without one run with.
class NoInterrupt final : public Interrupt {
 public:
  Error Check() const override { return nullptr; }
};

}  // namespace

Error Template::Execute(std::string& out, const Value& data) const { return Execute(NoInterrupt(), out, data); }

Result<std::string> Template::Execute(const Value& data) const { return Execute(NoInterrupt(), data); }

Error Template::ExecuteTemplate(std::string& out, std::string_view name, const Value& data) const {
  return ExecuteTemplate(NoInterrupt(), out, name, data);
}

Error Template::Execute(const Interrupt& stop, std::string& out, const Value& data) const {
  State s(*this, name_, Lookup(name_), out, limits_, missingKey_, &stop);
  return s.Run(data);
}

Result<std::string> Template::Execute(const Interrupt& stop, const Value& data) const {
  std::string out;
  if (Error err = Execute(stop, out, data)) return std::unexpected(err);
  return out;
}

Error Template::ExecuteTemplate(const Interrupt& stop, std::string& out, std::string_view name,
                                const Value& data) const {
  const Tree* t = Lookup(name);
  if (t == nullptr) return New(vorlane::Sprintf("template: no template %q associated with template %q", name, name_));
  State s(*this, t->Name, t, out, limits_, missingKey_, &stop);
  return s.Run(data);
}

}  // namespace vorlane::tmpl
