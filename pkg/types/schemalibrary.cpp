#include "pkg/types/schemalibrary.h"

#include "platform/base/fmt.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"

namespace vorlane::types {

Error SchemaEntry::UnmarshalYAML(const yaml::Node& n) {
  // A copy that owns what it reaches, so the entry outlives the document it was read from.
  auto kept = KeepNode(n);
  if (!kept) return kept.error();
  Content = **kept;
  return nullptr;
}

Result<yaml::NodePtr> SchemaEntry::MarshalYAML() const {
  if (Content.kind == yaml::Kind::kZero) {
    return record::Custom::ScalarNode(std::string(yaml::kNullTag), "null");
  }
  return std::make_shared<yaml::Node>(Content);
}

Error TemplateEntry::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kMapping) return nullptr;
  auto kept = KeepNode(n);
  if (!kept) return kept.error();
  const yaml::Node& m = **kept;
  OrderedMap<ParamDecl> params;
  std::vector<yaml::NodePtr> body;
  for (size_t i = 0; i + 1 < m.content.size(); i += 2) {
    const yaml::NodePtr& key = m.content[i];
    const yaml::NodePtr& value = m.content[i + 1];
    if (key->kind == yaml::Kind::kScalar && key->value == "$params") {
      params = OrderedMap<ParamDecl>{};
      if (value->ShortTag() == yaml::kNullTag) continue;
      if (Error err = params.UnmarshalYAML(*value)) return err;
      continue;
    }
    body.push_back(key);
    body.push_back(value);
  }
  Params = std::move(params);
  Body = m;
  Body.content = std::move(body);
  return nullptr;
}

Result<yaml::NodePtr> TemplateEntry::MarshalYAML() const {
  yaml::NodePtr m = std::make_shared<yaml::Node>();
  m->kind = yaml::Kind::kMapping;
  if (!Params.IsZero()) {
    auto params = Params.MarshalYAML();
    if (!params) return params;
    m->content.push_back(record::Custom::TextNode("$params"));
    m->content.push_back(std::move(*params));
  }
  for (const auto& child : Body.content) m->content.push_back(child);
  return m;
}

}  // namespace vorlane::types
