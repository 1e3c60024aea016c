#include "pkg/types/templatecontext.h"

#include "pkg/types/mechanismmap.h"

#include <set>
#include <utility>

#include "platform/base/strings.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/custom.h"

namespace vorlane::types {

namespace {

using YAMLDecodeState = record::Custom::YAMLState;
using TextMap = OrderedMap<std::string>;

// The named mechanism a key stands for, or nullptr for a custom one.
TextMap* pipeNamed(InjectPipe& p, std::string_view key) {
  if (key == "env") return &p.Env;
  if (key == "file") return &p.File;
  if (key == "arg") return &p.Arg;
  if (key == "all") return &p.All;
  return nullptr;
}

// Calls fn(key, value) per mechanism in canonical order; stops at the first error.
template <class F>
Error pipeEachMechanism(const InjectPipe& p, F&& fn) {
  const std::pair<std::string_view, const TextMap*> named[] = {
      {"env", &p.Env}, {"file", &p.File}, {"arg", &p.Arg}, {"all", &p.All}};
  for (const auto& [key, value] : named) {
    if (value->IsZero()) continue;
    if (Error err = fn(std::string(key), *value)) return err;
  }
  Error err;
  p.Additional.All([&](const std::string& key, const TextMap& value) {
    err = fn(key, value);
    return !err;
  });
  return err;
}

}  // namespace

namespace {

void keepMechanism(InjectPipe& p, std::string key, TextMap value) {
  if (TextMap* named = pipeNamed(p, key)) *named = std::move(value);
  else p.Additional.Set(std::move(key), std::move(value));
}

}  // namespace

Error InjectPipe::UnmarshalYAML(const yaml::Node& n) {
  YAMLDecodeState s;
  return UnmarshalYAMLIn(n, s);
}

Error InjectPipe::UnmarshalYAMLIn(const yaml::Node& n, YAMLDecodeState& s) {
  return detail::decodeMechanismsYAML(n, s, "InjectPipe", [&](std::string key, const yaml::Node& w) -> Error {
    // Through the record layer, which leaves a null empty and follows an alias.
    TextMap value;
    if (Error err = record::Custom::DecodeYAMLIn(s, w, value)) {
      s.fatal = Error();
      return Errorf("InjectPipe.%s at line %d: %w", key, w.line, err);
    }
    keepMechanism(*this, std::move(key), std::move(value));
    return nullptr;
  });
}

Error InjectPipe::UnmarshalJSON(std::string_view text) {
  return detail::decodeMechanismsJSON(text, "InjectPipe", true, [&](std::string key, std::string_view raw) -> Error {
    TextMap value;
    if (Error err = value.UnmarshalJSON(raw)) return Errorf("InjectPipe.%s: %w", key, err);
    keepMechanism(*this, std::move(key), std::move(value));
    return nullptr;
  });
}

Result<yaml::NodePtr> InjectPipe::MarshalYAML() const {
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  Error err = pipeEachMechanism(*this, [&](const std::string& key, const TextMap& value) -> Error {
    auto node = value.MarshalYAML();
    if (!node) return Errorf("InjectPipe: encoding value for key %q: %w", key, node.error());
    m->content.push_back(detail::keyNode(key));
    m->content.push_back(std::move(*node));
    return nullptr;
  });
  if (err) return std::unexpected(err);
  return m;
}

Result<std::string> InjectPipe::MarshalJSON() const {
  std::string out = "{";
  Error err = pipeEachMechanism(*this, [&](const std::string& key, const TextMap& value) -> Error {
    if (out.size() > 1) out.push_back(',');
    json::AppendString(out, key, true);
    out.push_back(':');
    auto text = value.MarshalJSON();
    if (!text) return Errorf("InjectPipe: encoding JSON value for key %q: %w", key, text.error());
    out += *text;
    return nullptr;
  });
  if (err) return std::unexpected(err);
  out.push_back('}');
  return out;
}

std::optional<std::map<std::string, OrderedMap<std::string>>> InjectPipe::TemplateUntaggedKeys() const {
  if (Additional.IsZero()) return std::nullopt;
  std::map<std::string, TextMap> out;
  Additional.All([&](const std::string& key, const TextMap& value) {
    out.emplace(key, value);
    return true;
  });
  return out;
}

std::pair<TemplateAttachment, bool> TemplateContext::AttachmentPillars(std::string_view name) const {
  if (const TemplateAttachment* a = Features.Find(name)) return {*a, true};
  if (const TemplateAttachment* a = ConnectionAttachments.Find(name)) return {*a, true};
  return {TemplateAttachment{}, false};
}

}  // namespace vorlane::types
