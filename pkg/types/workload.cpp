#include "pkg/types/workload.h"

#include "internal/authoredshape/authoredshape.h"
#include "pkg/types/conditions.h"
#include "pkg/types/importable.h"
#include "pkg/types/reference.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/custom.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {

namespace {

constexpr std::string_view kPortAdvice = "a port is a number, or a map of port and protocol";

std::string workloadShape(const yaml::Node& n, std::string_view expected) {
  return authoredshape::WrittenWhereExpected(authoredshape::OfYAMLNode(&n), expected);
}

template <class T>
Error workloadDecode(const yaml::Node& n, T& out) {
  if (Error err = record::DecodeYAML(n, out)) return authoredshape::DescribeYAMLDecodeError(err);
  return nullptr;
}

yaml::NodePtr workloadNull() { return record::Custom::ScalarNode(std::string(yaml::kNullTag), "null"); }

yaml::NodePtr workloadIntNode(int64_t v) {
  return record::Custom::ScalarNode(std::string(yaml::kIntTag), std::to_string(v));
}

}  // namespace

// ---- PortSpec ----

Error PortSpec::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind == yaml::Kind::kMapping) {
    PortSpec out;
    for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
      const yaml::Node& key = *n.content[i];
      const yaml::Node& value = *n.content[i + 1];
      std::string name;
      if (Error err = workloadDecode(key, name)) return Errorf("line %d: reading a key: %w", key.line, err);
      Error err;
      if (name == "port") {
        err = workloadDecode(value, out.Port);
      } else if (name == "protocol") {
        err = workloadDecode(value, out.Protocol);
      } else {
        return Errorf("line %d: unexpected key %q; %s", key.line, name, kPortAdvice);
      }
      if (err) return Errorf("under key %q (line %d): %w", name, value.line, err);
    }
    *this = std::move(out);
    return nullptr;
  }
  if (n.kind == yaml::Kind::kScalar) {
    int64_t port = 0;
    if (Error err = workloadDecode(n, port)) return Errorf("%w; %s", err, kPortAdvice);
    Port = port;
    Protocol.clear();
    return nullptr;
  }
  return Errorf("line %d: %s; %s", n.line, workloadShape(n, "a number or a map"), kPortAdvice);
}

Error PortSpec::UnmarshalJSON(std::string_view text) {
  text = strings::TrimSpace(text);
  if (text.empty()) return New("PortSpec: empty JSON value");
  if (text.front() != '{') {
    int64_t port = 0;
    if (text != "null") {
      if (Error err = record::UnmarshalJSON(text, port)) return Errorf("PortSpec: decoding port number: %w", err);
    }
    Port = port;
    Protocol.clear();
    return nullptr;
  }
  json::Reader r(text);
  auto open = r.Next();
  if (!open) return Errorf("PortSpec: reading JSON opening token: %w", open.error());
  if (open->Kind != json::TokenKind::kBeginObject) return Errorf("PortSpec: expected JSON object, got token %v", *open);
  PortSpec out;
  while (r.More()) {
    auto k = r.Next();
    if (!k) return Errorf("PortSpec: reading JSON key: %w", k.error());
    if (k->Kind != json::TokenKind::kString) return Errorf("PortSpec: expected string key, got token %v", *k);
    const std::string key(k->Text);
    auto raw = r.RawValue();
    if (key == "port") {
      if (!raw) return Errorf("PortSpec.port: %w", raw.error());
      if (Error err = record::UnmarshalJSON(*raw, out.Port)) return Errorf("PortSpec.port: %w", err);
    } else if (key == "protocol") {
      if (!raw) return Errorf("PortSpec.protocol: %w", raw.error());
      if (Error err = record::UnmarshalJSON(*raw, out.Protocol)) return Errorf("PortSpec.protocol: %w", err);
    } else {
      return Errorf("PortSpec: unexpected key %q; a port is a number, or an object of port and protocol", key);
    }
  }
  auto close = r.Next();
  if (!close && !Is(close.error(), json::ErrEndOfInput())) {
    return Errorf("PortSpec: reading JSON closing token: %w", close.error());
  }
  *this = std::move(out);
  return nullptr;
}

Result<yaml::NodePtr> PortSpec::MarshalYAML() const {
  if (Protocol.empty()) return workloadIntNode(Port);
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  m->content.push_back(record::Custom::ScalarNode(std::string(yaml::kStrTag), "port"));
  m->content.push_back(workloadIntNode(Port));
  m->content.push_back(record::Custom::ScalarNode(std::string(yaml::kStrTag), "protocol"));
  m->content.push_back(record::Custom::TextNode(Protocol));
  return m;
}

Result<std::string> PortSpec::MarshalJSON() const {
  if (Protocol.empty()) return std::to_string(Port);
  std::string out = "{\"port\":" + std::to_string(Port) + ",\"protocol\":";
  json::AppendString(out, Protocol, true);
  out.push_back('}');
  return out;
}

// ---- ResourceList ----

namespace {

void resourceSet(ResourceList& out, std::string key, std::string value) {
  if (key == "cpu") {
    out.CPU = std::move(value);
  } else if (key == "memory") {
    out.Memory = std::move(value);
  } else {
    out.Extended.Set(std::move(key), std::move(value));
  }
}

}  // namespace

Error ResourceList::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kMapping) return Errorf("line %d: %s", n.line, workloadShape(n, "a map"));
  ResourceList out;
  for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
    const yaml::Node& key = *n.content[i];
    const yaml::Node& value = *n.content[i + 1];
    std::string name;
    if (Error err = workloadDecode(key, name)) return Errorf("line %d: reading a key: %w", key.line, err);
    std::string text;
    if (Error err = workloadDecode(value, text)) return Errorf("under key %q (line %d): %w", name, value.line, err);
    resourceSet(out, std::move(name), std::move(text));
  }
  *this = std::move(out);
  return nullptr;
}

Error ResourceList::UnmarshalJSON(std::string_view text) {
  if (strings::TrimSpace(text) == "null") return nullptr;
  json::Reader r(text);
  auto open = r.Next();
  if (!open) return Errorf("ResourceList: reading JSON opening token: %w", open.error());
  if (open->Kind != json::TokenKind::kBeginObject) {
    return Errorf("ResourceList: expected JSON object, got token %v", *open);
  }
  ResourceList out;
  while (r.More()) {
    auto k = r.Next();
    if (!k) return Errorf("ResourceList: reading JSON key: %w", k.error());
    if (k->Kind != json::TokenKind::kString) return Errorf("ResourceList: expected string key, got token %v", *k);
    std::string key(k->Text);
    auto raw = r.RawValue();
    if (!raw) return Errorf("ResourceList.%s: %w", key, raw.error());
    std::string value;
    if (Error err = record::UnmarshalJSON(*raw, value)) return Errorf("ResourceList.%s: %w", key, err);
    resourceSet(out, std::move(key), std::move(value));
  }
  auto close = r.Next();
  if (!close && !Is(close.error(), json::ErrEndOfInput())) {
    return Errorf("ResourceList: reading JSON closing token: %w", close.error());
  }
  *this = std::move(out);
  return nullptr;
}

Result<yaml::NodePtr> ResourceList::MarshalYAML() const {
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  auto add = [&](const std::string& key, const std::string& value) {
    m->content.push_back(record::Custom::TextNode(key));
    m->content.push_back(record::Custom::TextNode(value));
  };
  if (!CPU.empty()) add("cpu", CPU);
  if (!Memory.empty()) add("memory", Memory);
  Extended.All([&](const std::string& key, const std::string& value) {
    add(key, value);
    return true;
  });
  return m;
}

Result<std::string> ResourceList::MarshalJSON() const {
  std::string out = "{";
  auto add = [&](const std::string& key, const std::string& value) {
    if (out.size() > 1) out.push_back(',');
    json::AppendString(out, key, true);
    out.push_back(':');
    json::AppendString(out, value, true);
  };
  if (!CPU.empty()) add("cpu", CPU);
  if (!Memory.empty()) add("memory", Memory);
  Extended.All([&](const std::string& key, const std::string& value) {
    add(key, value);
    return true;
  });
  out.push_back('}');
  return out;
}

// ---- Workload ----

std::map<std::string, PortSpec> ContainerPortsByName(const Workload* w) {
  std::map<std::string, PortSpec> out;
  if (w == nullptr) return out;
  auto take = [&](const ContainerSpec& c) {
    c.Ports.All([&](const std::string& name, const PortSpec& p) {
      out[name] = p;
      return true;
    });
  };
  w->Containers.All([&](const std::string&, const ContainerSpec& c) {
    take(c);
    return true;
  });
  for (const auto& c : w->InitContainers) take(c);
  return out;
}

std::map<std::string, PortSpec> Workload::ContainerPortsByName() const { return types::ContainerPortsByName(this); }

// ---- WorkloadTemplate ----

bool WorkloadTemplate::IsLibraryImport() const { return IdentityRefParts(Import, "/workloads/").Ok; }

bool WorkloadTemplate::HasOCIPrefix() const { return strings::HasPrefix(Import, "oci://"); }

Error WorkloadTemplate::UnmarshalYAML(const yaml::Node& n) {
  auto v = unmarshalImportable(&n, ErrWorkloadTemplateShape());
  if (!v) return v.error();
  Inline = std::move(v->Inline);
  Import = std::move(v->Import);
  return nullptr;
}

Result<yaml::NodePtr> WorkloadTemplate::MarshalYAML() const { return marshalImportableTemplate(Inline, Import); }

// ---- WorkloadEntry ----

Error WorkloadEntry::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kScalar) {
    return Errorf("%w: line %d: %s", ErrWorkloadEntryNotScalar(), n.line, workloadShape(n, "text"));
  }
  Body = n.value;
  return nullptr;
}

Result<yaml::NodePtr> WorkloadEntry::MarshalYAML() const {
  if (Body.empty()) return workloadNull();
  return templateTextNode(Body);
}

}  // namespace vorlane::types
