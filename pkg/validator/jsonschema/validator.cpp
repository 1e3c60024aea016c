// The conditions, the predicate function table, the options, AdapterError's text and the
// report order.

#include <algorithm>
#include <memory>

#include "internal/gotmpl/gotmpl.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/slot.h"
#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strconv.h"
#include "platform/template/host/host.h"

namespace vorlane::validator::jsonschema {

namespace {

constinit errors::Slot kSchemaResolve("validator/jsonschema", "schema-not-resolvable");
constinit errors::Slot kExtensionEval("validator/jsonschema", "schema-extension-evaluation-failed");

// Built once at start-up, read only afterwards.
const tmpl::FuncMap* gPredicateFuncs = nullptr;

tmpl::FuncMap buildPredicateFuncs() {
  // The library's functions that read nothing but their arguments: the clock, randomness, the
  // environment and the network would make a validation unrepeatable.
  tmpl::FuncMap m = tmpl::HermeticFullLibraryFuncs();
  // Placeholders, so that templates naming them parse; each evaluation binds them to the
  // context's parameters.
  m["param"] = tmpl::MakeFunc({&tmpl::types::String}, &tmpl::types::Interface,
                              [](std::span<const tmpl::Value>) -> Result<tmpl::Value> { return tmpl::Value::Nil(); },
                              false);
  m["parameters"] = tmpl::MakeFunc({}, &tmpl::types::Map, [](std::span<const tmpl::Value>) -> Result<tmpl::Value> {
    return tmpl::Value::Nil(&tmpl::types::Map);
  }, false);
  for (auto& [name, f] : gotmpl::BuiltinReplacements()) m[name] = std::move(f);
  return m;
}

}  // namespace

void Init() {
  kSchemaResolve.Register("validator/jsonschema: schema resolution failed", "E0218", "", 4,
      "A schema could not be resolved when the validating adapter was constructed, so nothing was built to validate "
      "against. It reports a resolution that did not yield a schema rather than a rule refusing content.");
  kExtensionEval.Register("validator/jsonschema: x-vorlane extension evaluation failed", "E0216", "", 4,
      "An extension template predicate could not be evaluated to a boolean \xe2\x80\x94 a parse error, a runtime "
      "error, or a result that is not boolean. It reports that answering the question became impossible rather than "
      "a rule that refused content.");
  static const tmpl::FuncMap funcs = buildPredicateFuncs();
  gPredicateFuncs = &funcs;
}

const errors::Identity& errSchemaResolve() { return kSchemaResolve.Get(); }
const errors::Identity& errExtensionEval() { return kExtensionEval.Get(); }

const tmpl::FuncMap& predicateFuncs() {
  if (gPredicateFuncs == nullptr) Fatal("validator/jsonschema: predicate functions used before start-up built them");
  return *gPredicateFuncs;
}

Option WithholdSensitiveValues() {
  return [](options& o) { o.withholdSensitive = true; };
}

Option WithholdEveryValue(std::string reason) {
  return [reason = std::move(reason)](options& o) { o.withholdEvery = reason; };
}

std::string AdapterError::Text() const {
  std::vector<std::string> parts;
  if (!Path.empty()) parts.push_back("at " + Path);
  if (!Keyword.empty()) parts.push_back("keyword " + strconv::Quote(Keyword));
  if (!Message.empty()) parts.push_back(Message);
  return errors::ComposeMessage(Err, parts, "");
}

void sort(Report& report) {
  if (report.Findings.size() < 2) return;
  // std::string compares as unsigned bytes, the shorter first when one is a prefix of the other.
  std::stable_sort(report.Findings.begin(), report.Findings.end(), [](const Finding& a, const Finding& b) {
    if (a.FieldPath != b.FieldPath) return a.FieldPath < b.FieldPath;
    if (a.Keyword != b.Keyword) return a.Keyword < b.Keyword;
    return a.Message < b.Message;
  });
}

}  // namespace vorlane::validator::jsonschema
