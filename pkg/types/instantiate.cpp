#include <algorithm>
#include <utility>

#include "internal/authoredshape/authoredshape.h"
#include "pkg/types/conditions.h"
#include "pkg/types/schemalibrary.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/record/yaml.h"

namespace vorlane::types {

namespace {

constexpr std::string_view kInstantiateKey = "$instantiate";
constexpr std::string_view kArgsKey = "$args";

// The plain words of a bound value's shape.
std::string instantiateShape(const Any& v) {
  if (const auto* m = v.As<MapRef>()) {
    return authoredshape::Phrase(*m ? authoredshape::KindMap : authoredshape::KindNone);
  }
  if (v.Is<NumberText>()) return authoredshape::Phrase(authoredshape::KindNumber);
  return authoredshape::Of(v.Value());
}

// The text and tag a placeholder takes for a bound value. Values a scalar cannot hold (lists,
// maps, no value) become the text of their JSON form.
std::pair<std::string, std::string> instantiateScalar(const Any& v) {
  switch (v.GetKind()) {
    case Any::Kind::kInt: return {std::to_string(*v.As<int64_t>()), std::string(yaml::kIntTag)};
    case Any::Kind::kUint: return {std::to_string(*v.As<uint64_t>()), std::string(yaml::kIntTag)};
    case Any::Kind::kFloat: return {Sprintf("%v", *v.As<double>()), std::string(yaml::kFloatTag)};
    case Any::Kind::kBool: return {*v.As<bool>() ? "true" : "false", std::string(yaml::kBoolTag)};
    case Any::Kind::kText: return {*v.As<std::string>(), std::string(yaml::kStrTag)};
    case Any::Kind::kNumberText: return {v.As<NumberText>()->Text, std::string(yaml::kStrTag)};
    case Any::Kind::kTime: {
      auto node = UntypedCodec::MarshalYAML(v);
      return {node && *node ? (*node)->value : std::string(), std::string(yaml::kStrTag)};
    }
    default: {
      auto text = UntypedCodec::MarshalJSON(v);
      return {text ? *text : std::string(), std::string(yaml::kStrTag)};
    }
  }
}

}  // namespace

std::string quotedKeyList(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) {
    if (!out.empty()) out += ", ";
    out += Sprintf("%q", k);
  }
  return out;
}

std::tuple<Instantiation, bool, Error> ParseInstantiation(const yaml::Node* n) {
  if (n == nullptr || n->kind != yaml::Kind::kMapping) return {Instantiation{}, false, nullptr};
  Instantiation inst;
  bool named = false;
  const yaml::Node* args = nullptr;
  std::vector<std::string> others;
  for (size_t i = 0; i + 1 < n->content.size(); i += 2) {
    const yaml::Node& key = *n->content[i];
    const yaml::Node& value = *n->content[i + 1];
    if (key.value == kArgsKey) {
      args = &value;
    } else if (key.value == kInstantiateKey) {
      if (value.kind != yaml::Kind::kScalar) {
        return {Instantiation{}, true,
                Errorf("%s must name a template as a scalar (line %d)", kInstantiateKey, value.line)};
      }
      inst.Template = value.value;
      named = true;
    } else {
      others.push_back(key.value);
    }
  }
  if (!named) return {Instantiation{}, false, nullptr};
  if (!others.empty()) {
    return {Instantiation{}, true,
            Errorf("an entry using %s carries only %s and an optional %s, so %s would be dropped", kInstantiateKey,
                   kInstantiateKey, kArgsKey, quotedKeyList(others))};
  }
  if (args != nullptr && args->ShortTag() != yaml::kNullTag) {
    if (args->kind != yaml::Kind::kMapping) {
      return {Instantiation{}, true, Errorf("%s must be a mapping of parameter bindings (line %d)", kArgsKey, args->line)};
    }
    Any decoded;
    if (Error err = UntypedCodec::UnmarshalYAML(*args, decoded)) {
      return {Instantiation{}, true, Errorf("%s: %w", kArgsKey, err)};
    }
    if (auto* plain = decoded.As<PlainMap>()) {
      inst.Args = std::move(*plain);
    } else {
      inst.Args = PlainMap{};
    }
  }
  return {std::move(inst), true, nullptr};
}

Error typecheckParam(std::string_view name, std::string_view type, const Any&, std::string_view, const Any& value) {
  const Any::Kind k = value.GetKind();
  if (type.empty()) return nullptr;
  if (type == "string") {
    if (k == Any::Kind::kText) return nullptr;
    return Errorf("%q expected string, got %s", name, instantiateShape(value));
  }
  if (type == "integer") {
    if (k == Any::Kind::kInt) return nullptr;
    return Errorf("%q expected integer, got %s", name, instantiateShape(value));
  }
  if (type == "number") {
    if (k == Any::Kind::kInt || k == Any::Kind::kFloat) return nullptr;
    return Errorf("%q expected number, got %s", name, instantiateShape(value));
  }
  if (type == "boolean") {
    if (k == Any::Kind::kBool) return nullptr;
    return Errorf("%q expected boolean, got %s", name, instantiateShape(value));
  }
  return Errorf("%q has unsupported type %q (string/integer/number/boolean/<empty>)", name, type);
}

void substituteParams(yaml::Node* n, const std::map<std::string, Any>& bound) {
  // Iterative: template bodies are outside input and may nest as deep as the parser allows.
  std::vector<yaml::Node*> todo;
  if (n != nullptr) todo.push_back(n);
  while (!todo.empty()) {
    yaml::Node* at = todo.back();
    todo.pop_back();
    switch (at->kind) {
      case yaml::Kind::kDocument:
      case yaml::Kind::kSequence:
      case yaml::Kind::kMapping:
        for (auto it = at->content.rbegin(); it != at->content.rend(); ++it) {
          if (*it) todo.push_back(it->get());
        }
        break;
      case yaml::Kind::kScalar: {
        if (at->value.empty() || at->value.front() != '$') break;
        auto b = bound.find(at->value.substr(1));
        if (b == bound.end()) break;
        auto [text, tag] = instantiateScalar(b->second);
        at->value = std::move(text);
        at->tag = std::move(tag);
        break;
      }
      default: break;
    }
  }
}

Error scanForbiddenKeywords(const yaml::Node* n) {
  std::vector<const yaml::Node*> todo;
  if (n != nullptr) todo.push_back(n);
  while (!todo.empty()) {
    const yaml::Node* at = todo.back();
    todo.pop_back();
    if (at->kind == yaml::Kind::kMapping) {
      for (size_t i = 0; i + 1 < at->content.size(); i += 2) {
        const yaml::Node& key = *at->content[i];
        if (key.value == "$dynamicAnchor" || key.value == "$dynamicRef") {
          return Errorf("%w: %q at line %d", ErrForbiddenKeyword(), key.value, key.line);
        }
      }
    }
    for (auto it = at->content.rbegin(); it != at->content.rend(); ++it) {
      if (*it) todo.push_back(it->get());
    }
  }
  return nullptr;
}

yaml::NodePtr deepCopyNode(const yaml::Node* n) {
  if (n == nullptr) return nullptr;
  yaml::NodePtr root = std::make_shared<yaml::Node>(*n);
  std::vector<yaml::Node*> todo{root.get()};
  while (!todo.empty()) {
    yaml::Node* at = todo.back();
    todo.pop_back();
    for (auto& child : at->content) {
      if (!child) continue;
      child = std::make_shared<yaml::Node>(*child);
      todo.push_back(child.get());
    }
  }
  return root;
}

Result<yaml::NodePtr> InstantiateTemplate(const SchemaLibrary* lib, std::string_view name, const PlainMap* args) {
  if (lib == nullptr) return std::unexpected(Errorf("%w: nil library", ErrTemplateNotFound()));
  const TemplateEntry* tmpl = lib->Spec.Templates.Find(name);
  if (tmpl == nullptr) {
    return std::unexpected(Errorf("%w: %q not declared in spec.templates", ErrTemplateNotFound(), name));
  }
  std::map<std::string, Any> bound;
  for (const auto& param : tmpl->Params.KeyList()) {
    const ParamDecl& decl = *tmpl->Params.Find(param);
    if (args != nullptr) {
      if (auto given = args->find(param); given != args->end()) {
        if (Error err = typecheckParam(param, decl.Type, decl.Default, decl.Constraint, given->second)) {
          return std::unexpected(Errorf("%w: %v", ErrTemplateParamTypeMismatch(), err));
        }
        bound[param] = given->second;
        continue;
      }
    }
    if (!decl.Default.IsAbsent()) {
      bound[param] = decl.Default;
      continue;
    }
    return std::unexpected(Errorf("%w: %q (template %q)", ErrTemplateParamMissing(), param, name));
  }
  if (args != nullptr) {
    // A plain map is in ascending byte order already.
    for (const auto& [arg, value] : *args) {
      if (!tmpl->Params.Has(arg)) {
        return std::unexpected(Errorf("%w: argument %q is not declared in template %q's $params",
                                      ErrTemplateParamTypeMismatch(), arg, name));
      }
    }
  }
  yaml::NodePtr copy = deepCopyNode(&tmpl->Body);
  substituteParams(copy.get(), bound);
  if (Error err = scanForbiddenKeywords(copy.get())) return std::unexpected(err);
  return copy;
}

}  // namespace vorlane::types
