// The system's own keywords: conditional schemas (x-vorlane-when) and predicates
// (x-vorlane-validate), collected and parsed once when the validator is built and evaluated
// against the document and the caller's parameters after the schema walk.

#include "internal/authoredshape/authoredshape.h"
#include "pkg/truthy/truthy.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/template_view.h"
#include "pkg/validator/jsonschema/adapter.h"
#include "platform/base/strings.h"
#include "platform/jsonschema/uri.h"

namespace vorlane::validator::jsonschema {

namespace {

constexpr std::string_view kWhen = "x-vorlane-when";
constexpr std::string_view kValidate = "x-vorlane-validate";
constexpr std::string_view kValidateMessage = "x-vorlane-validateMessage";

std::string dotted(const std::vector<std::string>& path) { return strings::Join(path, "."); }

// The parsed template of a keyword's value, or the AdapterError of a value that is not text or
// does not parse.
Result<std::shared_ptr<const tmpl::Template>> parsePredicate(const json::Value& value, const std::string& name,
                                                             const std::vector<std::string>& path,
                                                             std::string_view keyword) {
  if (value.kind() != json::Value::Kind::kString) {
    return std::unexpected(Error::Make<AdapterError>(
        dotted(path), std::string(keyword),
        "expected a template written as text; got " + authoredshape::Of(value), errExtensionEval()));
  }
  auto tpl = std::make_shared<tmpl::Template>(name);
  tpl->Funcs(predicateFuncs());
  if (Error err = tpl->Parse(value.StringValue())) {
    return std::unexpected(
        Error::Make<AdapterError>(dotted(path), std::string(keyword), "template parse: " + err.Text(), errExtensionEval()));
  }
  return std::shared_ptr<const tmpl::Template>(std::move(tpl));
}

const types::Any* memberOf(const types::Any* value, const std::string& name) {
  if (value == nullptr) return nullptr;
  if (const types::MapRef* m = value->As<types::MapRef>()) return *m ? (*m)->Find(name) : nullptr;
  if (const types::PlainMap* p = value->As<types::PlainMap>()) {
    auto it = p->find(name);
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

// The value at the position and the value holding it; either may be absent.
std::pair<const types::Any*, const types::Any*> lookUp(const types::Any& instance,
                                                      const std::vector<std::string>& path) {
  const types::Any* holding = &instance;
  for (size_t i = 0; i + 1 < path.size(); ++i) holding = memberOf(holding, path[i]);
  if (path.empty()) return {&instance, &instance};
  return {memberOf(holding, path.back()), holding};
}

bool passedOver(const std::vector<std::string>& passed, const std::string& path) {
  for (const std::string& p : passed) {
    if (atOrBelow(path, p)) return true;
  }
  return false;
}

bool holdsFindingAtOrBelow(const Report& report, const std::string& path) {
  for (const Finding& f : report.Findings) {
    if (atOrBelow(f.FieldPath, path)) return true;
  }
  return false;
}

}  // namespace

Error schemaAdapter::walk(const lib::Schema& s, std::vector<std::string>& path) {
  // References multiply the schemas walked; past the bound the build is refused as the index is.
  if (++walkEntries > indexLimit) {
    indexCapped = true;
    return {};
  }
  if (auto it = s.Extra.find(std::string(kWhen)); it != s.Extra.end()) {
    if (Error err = collectWhenNode(s, path, it->second)) return err;
  }
  if (auto it = s.Extra.find(std::string(kValidate)); it != s.Extra.end()) {
    if (Error err = collectValidateNode(s, path, it->second)) return err;
  }
  // A definition's own keywords act where it is referred to, never at the schema holding it;
  // walked before the properties, so a position's nodes still come before those below it.
  if (const lib::Schema* target = definitionReferred(s.Ref); target != nullptr && !following.contains(target)) {
    following.insert(target);
    Error err = walk(*target, path);
    following.erase(target);
    if (err) return err;
  }
  for (const auto& [name, sub] : s.Properties) {
    if (!sub) continue;
    path.push_back(name);
    Error err = walk(*sub, path);
    path.pop_back();
    if (err) return err;
  }
  auto one = [&](const lib::Box<lib::Schema>& sub) -> Error { return sub ? walk(*sub, path) : Error(); };
  auto list = [&](const lib::SchemaList& members) -> Error {
    for (const lib::Schema& m : members) {
      if (Error err = walk(m, path)) return err;
    }
    return {};
  };
  auto map = [&](const lib::SchemaMap& entries) -> Error {
    for (const auto& [key, sub] : entries) {
      if (Error err = one(sub)) return err;
    }
    return {};
  };
  if (Error err = one(s.AdditionalProperties)) return err;
  if (Error err = list(s.AllOf)) return err;
  if (Error err = list(s.AnyOf)) return err;
  if (Error err = list(s.OneOf)) return err;
  for (const lib::Box<lib::Schema>* sub : {&s.Not, &s.If, &s.Then, &s.Else}) {
    if (Error err = one(*sub)) return err;
  }
  for (const lib::SchemaMap* entries : {&s.PatternProperties, &s.DependentSchemas}) {
    if (Error err = map(*entries)) return err;
  }
  return {};
}

const lib::Schema* schemaAdapter::definitionReferred(std::string_view reference) const {
  if (!root || !(strings::HasPrefix(reference, "#/$defs/") || strings::HasPrefix(reference, "#/definitions/"))) {
    return nullptr;
  }
  return schemaAtPointer(*root, lib::PercentDecode(reference.substr(1)));
}

Error schemaAdapter::collectWhenNode(const lib::Schema& s, const std::vector<std::string>& path,
                                     const json::Value& value) {
  auto tpl = parsePredicate(value, "when", path, kWhen);
  if (!tpl) return tpl.error();
  whenNode node;
  node.instancePath = path;
  node.tpl = std::move(*tpl);
  // The branches read the document's definitions, as every other sub-schema does.
  if (s.Then) {
    auto r = resolveOnce(withDefinitions(*s.Then, rootDefs));
    if (!r) {
      return Error::Make<AdapterError>(dotted(path), "then", "then: branch Resolve: " + r.error().Text(),
                                       errSchemaResolve());
    }
    node.thenResolved = std::move(*r);
  }
  if (s.Else) {
    auto r = resolveOnce(withDefinitions(*s.Else, rootDefs));
    if (!r) {
      return Error::Make<AdapterError>(dotted(path), "else", "else: branch Resolve: " + r.error().Text(),
                                       errSchemaResolve());
    }
    node.elseResolved = std::move(*r);
    node.elseSchema = unsharedCopy(*s.Else);
  }
  whenNodes.push_back(std::move(node));
  return {};
}

Error schemaAdapter::collectValidateNode(const lib::Schema& s, const std::vector<std::string>& path,
                                         const json::Value& value) {
  auto tpl = parsePredicate(value, "validate", path, kValidate);
  if (!tpl) return tpl.error();
  validateNode node;
  node.instancePath = path;
  node.tpl = std::move(*tpl);
  node.message = "x-vorlane-validate predicate failed";
  if (auto it = s.Extra.find(std::string(kValidateMessage));
      it != s.Extra.end() && it->second.kind() == json::Value::Kind::kString && !it->second.StringValue().empty()) {
    node.message = it->second.StringValue();
  }
  validateNodes.push_back(std::move(node));
  return {};
}

Result<bool> evaluateTemplate(const tmpl::Template& tpl, const types::Any* data, const types::PlainMap* parameters) {
  // The node's template is shared by every validation; the bindings go on a clone of it.
  tmpl::Template clone = tpl.Clone();
  tmpl::FuncMap bind;
  bind["param"] = tmpl::MakeFunc(
      {&tmpl::types::String}, &tmpl::types::Interface,
      [parameters](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        if (parameters == nullptr) return tmpl::Value::Nil();
        auto it = parameters->find(std::string(args[0].AsString()));
        if (it == parameters->end()) return tmpl::Value::Nil();
        return types::TemplateValue(it->second);
      },
      false);
  bind["parameters"] = tmpl::MakeFunc(
      {}, &tmpl::types::Map,
      [parameters](std::span<const tmpl::Value>) -> Result<tmpl::Value> {
        if (parameters == nullptr) return tmpl::Value::Map(std::map<std::string, tmpl::Value, std::less<>>{});
        return types::TemplateValue(*parameters);
      },
      false);
  clone.Funcs(bind);
  std::string out;
  const tmpl::Value dot = data == nullptr ? tmpl::Value() : types::TemplateValue(*data);
  if (Error err = clone.Execute(out, dot)) return std::unexpected(err);
  return truthy::Bool(out);
}

Error schemaAdapter::predicatePhase(const types::Any& instance, lib::Value root, const types::AnySchemaView& view,
                                    Report& report, const Context* context) const {
  (void)root;
  if (context != nullptr && context->SkipPredicates) {
    for (const whenNode& node : whenNodes) {
      report.Findings = filterOutPath(report.Findings, dotted(node.instancePath));
    }
    return {};
  }
  const types::PlainMap* parameters = context == nullptr ? nullptr : &context->Parameters;
  std::vector<std::string> passed;
  for (const whenNode& node : whenNodes) {
    const std::string p = dotted(node.instancePath);
    if (passedOver(passed, p)) continue;
    auto [value, holding] = lookUp(instance, node.instancePath);
    if (value == nullptr) {
      // An absent value matters only when something was reported for it (a missing required
      // property is reported at its own path).
      if (holding == nullptr || !holdsFindingAtOrBelow(report, p)) continue;
    }
    auto truth = evaluateTemplate(*node.tpl, holding, parameters);
    if (!truth) {
      return Error::Make<AdapterError>(p, std::string(kWhen), "template evaluation: " + truth.error().Text(),
                                       errExtensionEval());
    }
    if (*truth) continue;
    report.Findings = filterOutPath(report.Findings, p);
    if (node.elseResolved && value != nullptr) {
      const lib::Value at(&view, value);
      Error err = node.elseResolved->Validate(at);
      const size_t before = report.Findings.size();
      libraryErrorToFindingsWithPathPrefix(report, err, p, at);
      if ((withholdSensitive || !withholdEvery.empty()) && report.Findings.size() > before) {
        auto [schema, isSensitive] = chainDeclaresSensitive(*node.elseSchema, schemaLocations(err));
        report.Findings.back() = withheldFindingAt(schema, "", isSensitive, report.Findings.back());
      }
      sweepSchema(&*node.elseSchema, at, p, "", report);
    }
    passed.push_back(p);
  }
  for (const validateNode& node : validateNodes) {
    const std::string p = dotted(node.instancePath);
    if (passedOver(passed, p)) continue;
    auto [value, holding] = lookUp(instance, node.instancePath);
    if (value == nullptr) continue;
    auto truth = evaluateTemplate(*node.tpl, value, parameters);
    if (!truth) {
      return Error::Make<AdapterError>(p, std::string(kValidate), "template evaluation: " + truth.error().Text(),
                                       errExtensionEval());
    }
    if (!*truth) report.Findings.emplace_back(p, std::string(kValidate), node.message);
  }
  return {};
}

}  // namespace vorlane::validator::jsonschema
