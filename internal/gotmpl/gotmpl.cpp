#include "internal/gotmpl/gotmpl.h"

#include "internal/alphanumeric/alphanumeric.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/slot.h"
#include "platform/template/host/host.h"

namespace vorlane::gotmpl {

namespace {

constinit errors::Slot kAbsentMapKey("gotmpl", "index-of-absent-map-key");
constinit errors::Slot kLocalsForward("gotmpl", "locals-forward-reference");
constinit errors::Slot kLocalsUnknown("gotmpl", "locals-unknown-reference");
constinit errors::Slot kAbsentPathReadAndIterated("gotmpl", "absent-path-read-and-iterated");

// The map's value for key when the map holds key (an absent value too), else the fallback.
tmpl::Value optional(tmpl::MapArg m, std::string_view key, tmpl::Value fallback) {
  tmpl::Value found;
  if (m.v.Find(key, &found)) return found;
  return fallback;
}

}  // namespace

void Init() {
  kAbsentMapKey.Register("template indexes a map with a key the map does not hold", "E0327", "", 3,
      "The map and the key exist only inside one evaluation of a template, on every surface that evaluates one "
      "(render, a source template pinned by a pull, a schema predicate, parameter interpolation), so no declared "
      "compile stage holds the fact the rule turns on.");
  kLocalsForward.Register("locals entry references a sibling defined later in the same block", "E0042", "", 1, "");
  kLocalsUnknown.Register("template references a key the locals block does not declare", "E0043", "", 1, "");
  kAbsentPathReadAndIterated.Register(
      "template reads a path as a value and iterates it, and the data holds nothing at that path", "E0369", "", 3,
      "Whether a path holds anything is a fact of the data one evaluation is handed, so the rule is judged at the "
      "moment a template is about to run, on every surface that supplies an unset value for a template (a render and "
      "a parameter interpolation), not in a declared compile stage.");
}

const errors::Identity& ErrIndexOfAbsentMapKey() { return kAbsentMapKey.Get(); }
const errors::Identity& ErrLocalsForwardReference() { return kLocalsForward.Get(); }
const errors::Identity& ErrLocalsUnknownReference() { return kLocalsUnknown.Get(); }
const errors::Identity& ErrAbsentPathReadAndIterated() { return kAbsentPathReadAndIterated.Get(); }

std::string absentMapKeyError::Text() const {
  return errors::ComposeMessage(ErrIndexOfAbsentMapKey(), {"key " + key},
                                "read a key that may be absent through a function that tests for it first, such as "
                                "optional, get or hasKey");
}

Unwrapped absentMapKeyError::Unwrap() const { return Unwrapped::One(ErrIndexOfAbsentMapKey()); }

tmpl::FuncMap BuiltinReplacements() {
  tmpl::FuncMap m;
  m["index"] = StrictIndex();
  return m;
}

tmpl::FuncMap Helpers() {
  tmpl::FuncMap m;
  m["optional"] = tmpl::Bind(optional);
  m["capitalizedWords"] = tmpl::Bind([](std::string_view text) { return alphanumeric::CapitalizedWords(text); });
  for (auto& [name, f] : BuiltinReplacements()) m[name] = std::move(f);
  return m;
}

tmpl::FuncMap FuncMap() {
  tmpl::FuncMap m = tmpl::FullLibraryFuncs();
  for (auto& [name, f] : Helpers()) m[name] = std::move(f);
  return m;
}

}  // namespace vorlane::gotmpl
