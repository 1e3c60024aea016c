#pragma once

// A set of named templates with Go's text/template semantics: created under a main name, given
// options, delimiters and functions, parsed (perhaps several times, each text adding the templates
// it defines), then executed into a buffer over a Value.
//
//   Template t("values");
//   t.Option("missingkey=zero");
//   t.Delims("[[", "]]");
//   t.Funcs(myFuncs);                 // before Parse; replaces built-ins of the same names
//   if (Error err = t.Parse(text)) ...  // "template: values:3: unexpected EOF"
//   Result<std::string> out = t.Execute(data);

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/template/func.h"
#include "platform/template/node.h"
#include "platform/template/value.h"

namespace vorlane::tmpl {

enum class MissingKey : uint8_t {
  kInvalid,  // the default: a missing key is "no value", printed "<no value>"
  kZero,     // the zero value of the map's item type
  kError,    // execution stops: "map has no entry for key \"k\""
};

// The bounds of one execution.
struct Limits {
  // Nesting of {{template}} calls; past it: "exceeded maximum template depth (N)". Go allows
  // 100000 (its stacks grow); ours are fixed, so the bound is Go's own for WebAssembly.
  int maxDepth = 1000;
  // Nesting of bodies being executed (if, with and range bodies and template calls together);
  // past it: "exceeded maximum nesting depth (N)". It keeps deep recursion within the stack.
  int maxNesting = 2000;
  // Bytes of output; past it: "output exceeds the limit of N bytes".
  size_t maxOutput = size_t{256} << 20;
  // Bytes of the values function calls build in one execution (text in bytes, list and map items
  // at the size of a value), counted as they are built; past it: "values built exceed the limit
  // of N bytes". Functions whose result may dwarf their arguments (repeat, until, ...) ask first.
  size_t maxValueBytes = kDefaultMaxValueBytes;
  // Steps of one execution: nodes walked, loop iterations and calls; past it: "execution exceeds
  // the limit of N steps".
  uint64_t maxSteps = 100'000'000;
};

// What stops an execution from outside (a context's cancellation: host.h adapts os::Context). It
// is asked at every loop iteration and call; an error ends the execution and stays in its chain.
class Interrupt {
 public:
  virtual ~Interrupt() = default;
  virtual Error Check() const = 0;
};

// An execution failure: Go's ExecError. Its text is the whole message ("template: NAME:LINE:COL:
// executing \"NAME\" at <ACTION>: ..."); it unwraps to the cause a function returned, if any.
class ExecError final : public ErrorNode {
 public:
  ExecError(std::string name, Error err) : Name(std::move(name)), Err(std::move(err)) {}
  std::string Text() const override { return Err.Text(); }
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  std::string Name;  // the template that was executing
  Error Err;
};

class Template {
 public:
  explicit Template(std::string name);
  ~Template();
  Template(Template&&) noexcept;
  Template& operator=(Template&&) noexcept;

  const std::string& Name() const { return name_; }

  // "missingkey=default|invalid|zero|error"; anything else is refused ("unrecognized option: X").
  Error Option(std::string_view option);
  void SetMissingKey(MissingKey mode) { missingKey_ = mode; }
  MissingKey GetMissingKey() const { return missingKey_; }
  // Empty delimiters stand for "{{" and "}}".
  Template& Delims(std::string left, std::string right);
  // Adds functions for the texts parsed after; a name already given is replaced.
  Template& Funcs(const FuncMap& funcs);

  // A copy that shares the parsed trees (immutable) and has a function map of its own: functions
  // given to the clone replace the ones in force for its executions only, so one parsed template
  // can serve executions with different bindings at once. Cheap: the functions in force at the
  // last Parse are shared, not copied.
  Template Clone() const;
  Template& SetLimits(Limits limits);

  // Parses text as the main template's body, adding every template it defines. On failure
  // nothing of this text is kept.
  Error Parse(std::string_view text);

  // Executes the main template; output is appended to out (partial output stays on failure).
  // With an Interrupt, the execution stops when it reports an error.
  Error Execute(std::string& out, const Value& data) const;
  Result<std::string> Execute(const Value& data) const;
  Error ExecuteTemplate(std::string& out, std::string_view name, const Value& data) const;
  Error Execute(const Interrupt& stop, std::string& out, const Value& data) const;
  Result<std::string> Execute(const Interrupt& stop, const Value& data) const;
  Error ExecuteTemplate(const Interrupt& stop, std::string& out, std::string_view name, const Value& data) const;

  // The tree of a named template of the set, or nullptr.
  const Tree* Lookup(std::string_view name) const;
  // The names of the templates that have a tree, in name order.
  std::vector<std::string> TemplateNames() const;
  // Go's DefinedTemplates: "; defined templates are: \"a\", \"b\"", or empty.
  std::string DefinedTemplates() const;
  // The main template's tree, or nullptr before a successful Parse.
  const Tree* MainTree() const { return Lookup(name_); }

  // The functions in force: the built-ins, then the functions given.
  const Func* FindFunc(std::string_view name, bool* builtin) const;

 private:
  std::string name_;
  std::string left_, right_;
  MissingKey missingKey_ = MissingKey::kInvalid;
  Limits limits_;
  // The functions in force: own_ (given since the last Parse or Clone) over shared_ (those folded
  // in by Parse, shared with clones).
  std::shared_ptr<const FuncMap> shared_;
  FuncMap own_;
  std::map<std::string, std::shared_ptr<const Tree>, std::less<>> trees_;
};

// Parses one text into trees by name (the first is name's own), as parse.Parse does. funcs says
// which function names exist (besides the built-ins).
Result<std::map<std::string, std::shared_ptr<Tree>, std::less<>>> ParseTrees(
    std::string_view name, std::string_view text, std::string_view left, std::string_view right,
    const FuncMap* funcs);

// The built-in functions, by name.
const FuncMap& Builtins();

}  // namespace vorlane::tmpl
