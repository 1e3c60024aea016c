#include "pkg/types/uses.h"

#include "pkg/types/mechanismmap.h"

#include <set>
#include <utility>

#include "platform/base/strings.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/custom.h"
#include "platform/record/json.h"
#include "pkg/types/untyped.h"

namespace vorlane::types {

namespace {

using YAMLDecodeState = record::Custom::YAMLState;

std::string_view usesSkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return text.substr(i);
}

std::string_view usesFirst16(std::string_view text) { return text.substr(0, 16); }

template <class E>
struct usesEntryName;
template <>
struct usesEntryName<VerboseUsesEntry> {
  static constexpr std::string_view kName = "VerboseUsesEntry";
};
template <>
struct usesEntryName<FeatureUsesEntry> {
  static constexpr std::string_view kName = "FeatureUsesEntry";
};

template <class E>
Error usesEntryYAML(const yaml::Node& n, YAMLDecodeState& s, E& out) {
  constexpr std::string_view name = usesEntryName<E>::kName;
  if (n.kind == yaml::Kind::kMapping) {
    E fresh;
    if (Error err = record::Custom::DecodeYAMLFieldsIn(s, n, fresh)) return Errorf("%s: decoding map form at line %d: %w", name, n.line, err);
    out = std::move(fresh);
    return nullptr;
  }
  if (n.kind == yaml::Kind::kScalar) {
    return Errorf("%s: bare-string target at line %d; an alias maps to an entry object — use {target: %q}", name,
                  n.line, n.value);
  }
  return Errorf("%s: expected scalar or mapping at line %d, got kind %d", name, n.line, static_cast<uint32_t>(n.kind));
}

template <class E>
Error usesEntryJSON(std::string_view text, E& out) {
  constexpr std::string_view name = usesEntryName<E>::kName;
  const std::string_view rest = usesSkipBlanks(text);
  if (rest.empty()) return Errorf("%s: empty JSON value", name);
  if (rest[0] == '"') {
    return Errorf("%s: bare-string target %s; an alias maps to an entry object — use {\"target\": ...}", name, rest);
  }
  if (rest[0] == '{') {
    E fresh;
    if (Error err = record::Custom::DecodeJSONFields(text, fresh)) return Errorf("%s: decoding map form: %w", name, err);
    out = std::move(fresh);
    return nullptr;
  }
  return Errorf("%s: expected string or object, got %q", name, usesFirst16(rest));
}

template <class S>
Result<yaml::NodePtr> usesSocketToYAML(const S& v) {
  if (!v.Compact.empty()) return record::EncodeYAML(v.Compact);
  if (!v.Verbose.IsZero()) return v.Verbose.MarshalYAML();
  return record::Custom::ScalarNode(std::string(yaml::kNullTag), "null");
}

template <class S>
Result<std::string> usesSocketToJSON(const S& v) {
  if (!v.Compact.empty()) return record::MarshalJSON(v.Compact);
  if (!v.Verbose.IsZero()) return v.Verbose.MarshalJSON();
  return std::string("null");
}

}  // namespace

template <class E>
Result<SocketForms<E>> decodeSocketYAML(std::string_view name, const yaml::Node& n, YAMLDecodeState& s) {
  SocketForms<E> out;
  switch (n.kind) {
    case yaml::Kind::kSequence:
      out.Compact.reserve(n.content.size());
      for (const auto& item : n.content) {
        std::string text;
        // A null item stays the empty text; numbers and booleans read as their text.
        if (Error err = record::Custom::DecodeYAMLIn(s, *item, text)) {
          s.fatal = Error();
          return std::unexpected(Errorf("%s: decoding compact form at line %d: %w", name, n.line, err));
        }
        out.Compact.push_back(std::move(text));
      }
      return out;
    case yaml::Kind::kMapping:
      if (Error err = out.Verbose.UnmarshalYAMLIn(n, s)) {
        s.fatal = Error();
        return std::unexpected(Errorf("%s: decoding verbose form at line %d: %w", name, n.line, err));
      }
      return out;
    case yaml::Kind::kScalar:
      if (n.value.empty()) return out;
      return std::unexpected(Errorf("%s: expected sequence or mapping at line %d, got scalar %q", name, n.line, n.value));
    default:
      return std::unexpected(Errorf("%s: expected sequence or mapping at line %d, got kind %d", name, n.line,
                                    static_cast<uint32_t>(n.kind)));
  }
}

template <class E>
Result<SocketForms<E>> decodeSocketJSON(std::string_view name, std::string_view text) {
  SocketForms<E> out;
  const std::string_view rest = usesSkipBlanks(text);
  if (rest.empty()) return std::unexpected(Errorf("%s: empty JSON value", name));
  switch (rest[0]) {
    case '[':
      if (Error err = record::UnmarshalJSON(rest, out.Compact)) {
        return std::unexpected(Errorf("%s: decoding compact form: %w", name, err));
      }
      return out;
    case 'n':
      if (strings::TrimSpace(rest) == "null") return out;
      return std::unexpected(Errorf("%s: expected array, object, or null, got %q", name, rest));
    case '{':
      if (Error err = out.Verbose.UnmarshalJSON(rest)) {
        return std::unexpected(Errorf("%s: decoding verbose form: %w", name, err));
      }
      return out;
    default: return std::unexpected(Errorf("%s: expected array, object, or null, got %q", name, usesFirst16(rest)));
  }
}

template Result<SocketForms<VerboseUsesEntry>> decodeSocketYAML<VerboseUsesEntry>(std::string_view, const yaml::Node&,
                                                                                  YAMLDecodeState&);
template Result<SocketForms<FeatureUsesEntry>> decodeSocketYAML<FeatureUsesEntry>(std::string_view, const yaml::Node&,
                                                                                  YAMLDecodeState&);
template Result<SocketForms<VerboseUsesEntry>> decodeSocketJSON<VerboseUsesEntry>(std::string_view, std::string_view);
template Result<SocketForms<FeatureUsesEntry>> decodeSocketJSON<FeatureUsesEntry>(std::string_view, std::string_view);

// ---- socket values ----

Error UsesSocketValue::UnmarshalYAML(const yaml::Node& n) {
  YAMLDecodeState s;
  return UnmarshalYAMLIn(n, s);
}
Error UsesSocketValue::UnmarshalYAMLIn(const yaml::Node& n, YAMLDecodeState& s) {
  auto forms = decodeSocketYAML<VerboseUsesEntry>("UsesSocketValue", n, s);
  if (!forms) return forms.error();
  Compact = std::move(forms->Compact);
  Verbose = std::move(forms->Verbose);
  return nullptr;
}
Error UsesSocketValue::UnmarshalJSON(std::string_view text) {
  auto forms = decodeSocketJSON<VerboseUsesEntry>("UsesSocketValue", text);
  if (!forms) return forms.error();
  Compact = std::move(forms->Compact);
  Verbose = std::move(forms->Verbose);
  return nullptr;
}
Result<yaml::NodePtr> UsesSocketValue::MarshalYAML() const { return usesSocketToYAML(*this); }
Result<std::string> UsesSocketValue::MarshalJSON() const { return usesSocketToJSON(*this); }

Error FeatureUsesSocketValue::UnmarshalYAML(const yaml::Node& n) {
  YAMLDecodeState s;
  return UnmarshalYAMLIn(n, s);
}
Error FeatureUsesSocketValue::UnmarshalYAMLIn(const yaml::Node& n, YAMLDecodeState& s) {
  auto forms = decodeSocketYAML<FeatureUsesEntry>("FeatureUsesSocketValue", n, s);
  if (!forms) return forms.error();
  Compact = std::move(forms->Compact);
  Verbose = std::move(forms->Verbose);
  return nullptr;
}
Error FeatureUsesSocketValue::UnmarshalJSON(std::string_view text) {
  auto forms = decodeSocketJSON<FeatureUsesEntry>("FeatureUsesSocketValue", text);
  if (!forms) return forms.error();
  Compact = std::move(forms->Compact);
  Verbose = std::move(forms->Verbose);
  return nullptr;
}
Result<yaml::NodePtr> FeatureUsesSocketValue::MarshalYAML() const { return usesSocketToYAML(*this); }
Result<std::string> FeatureUsesSocketValue::MarshalJSON() const { return usesSocketToJSON(*this); }

UsesSocketValue FeatureUsesSocketValue::Connections() const {
  UsesSocketValue out;
  out.Compact = Compact;
  Verbose.All([&](const std::string& alias, const FeatureUsesEntry& e) {
    VerboseUsesEntry v;
    v.Target = e.Target;
    v.Inject = e.Inject;
    v.Values = e.Values;
    out.Verbose.Set(alias, std::move(v));
    return true;
  });
  return out;
}

OrderedMap<UsesSocketValue> FeatureUsesConnections(const OrderedMap<FeatureUsesSocketValue>& sockets) {
  OrderedMap<UsesSocketValue> out;
  sockets.All([&](const std::string& socket, const FeatureUsesSocketValue& v) {
    out.Set(socket, v.Connections());
    return true;
  });
  return out;
}

// ---- long-form entries ----

Error VerboseUsesEntry::UnmarshalYAML(const yaml::Node& n) {
  YAMLDecodeState s;
  return UnmarshalYAMLIn(n, s);
}
Error VerboseUsesEntry::UnmarshalYAMLIn(const yaml::Node& n, YAMLDecodeState& s) { return usesEntryYAML(n, s, *this); }
Error VerboseUsesEntry::UnmarshalJSON(std::string_view text) { return usesEntryJSON(text, *this); }

Error FeatureUsesEntry::UnmarshalYAML(const yaml::Node& n) {
  YAMLDecodeState s;
  return UnmarshalYAMLIn(n, s);
}
Error FeatureUsesEntry::UnmarshalYAMLIn(const yaml::Node& n, YAMLDecodeState& s) { return usesEntryYAML(n, s, *this); }
Error FeatureUsesEntry::UnmarshalJSON(std::string_view text) { return usesEntryJSON(text, *this); }

// ---- inject blocks ----

namespace {

void keepMechanism(InjectBlock& b, std::string key, Any value) {
  if (key == "env") b.Env = std::move(value);
  else if (key == "file") b.File = std::move(value);
  else if (key == "arg") b.Arg = std::move(value);
  else b.Additional.Set(std::move(key), std::move(value));
}

}  // namespace

Error InjectBlock::UnmarshalYAML(const yaml::Node& n) {
  YAMLDecodeState s;
  return UnmarshalYAMLIn(n, s);
}

Error InjectBlock::UnmarshalYAMLIn(const yaml::Node& n, YAMLDecodeState& s) {
  return detail::decodeMechanismsYAML(n, s, "InjectBlock", [&](std::string key, const yaml::Node& w) -> Error {
    auto v = detail::decodeYAMLAnyPlain(w, s);
    if (!v) {
      s.fatal = Error();
      return Errorf("InjectBlock.%s at line %d: %w", key, w.line, v.error());
    }
    keepMechanism(*this, std::move(key), std::move(*v));
    return nullptr;
  });
}

Error InjectBlock::UnmarshalJSON(std::string_view text) {
  return detail::decodeMechanismsJSON(text, "InjectBlock", false, [&](std::string key, std::string_view raw) -> Error {
    Any v;
    if (Error err = UntypedCodec::UnmarshalJSON(raw, v)) return Errorf("InjectBlock.%s: %w", key, err);
    keepMechanism(*this, std::move(key), std::move(v));
    return nullptr;
  });
}

namespace {

// Calls fn(key, value) per mechanism in canonical order; stops at the first error.
template <class F>
Error usesEachMechanism(const InjectBlock& b, F&& fn) {
  const std::pair<std::string_view, const Any*> fixed[] = {{"env", &b.Env}, {"file", &b.File}, {"arg", &b.Arg}};
  for (const auto& [key, value] : fixed) {
    if (value->IsAbsent()) continue;
    if (Error err = fn(std::string(key), *value)) return err;
  }
  Error err;
  b.Additional.All([&](const std::string& key, const Any& value) {
    err = fn(key, value);
    return !err;
  });
  return err;
}

}  // namespace

Result<yaml::NodePtr> InjectBlock::MarshalYAML() const {
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  Error err = usesEachMechanism(*this, [&](const std::string& key, const Any& value) -> Error {
    auto node = detail::encodeYAMLAny(value);
    if (!node) return Errorf("InjectBlock: encoding value for key %q: %w", key, node.error());
    m->content.push_back(detail::keyNode(key));
    m->content.push_back(std::move(*node));
    return nullptr;
  });
  if (err) return std::unexpected(err);
  return m;
}

Result<std::string> InjectBlock::MarshalJSON() const {
  std::string out = "{";
  Error err = usesEachMechanism(*this, [&](const std::string& key, const Any& value) -> Error {
    if (out.size() > 1) out.push_back(',');
    json::AppendString(out, key, true);
    out.push_back(':');
    if (Error e = encodeJSONValue(out, value)) return Errorf("InjectBlock: encoding JSON value for key %q: %w", key, e);
    return nullptr;
  });
  if (err) return std::unexpected(err);
  out.push_back('}');
  return out;
}

std::optional<std::map<std::string, Any>> InjectBlock::TemplateUntaggedKeys() const {
  if (Additional.IsZero()) return std::nullopt;
  std::map<std::string, Any> out;
  Additional.All([&](const std::string& key, const Any& value) {
    out.emplace(key, value);
    return true;
  });
  return out;
}

// ---- delivery entries and names ----

VerboseInjectEntry DecodeVerboseInjectEntry(const Any& entry) {
  VerboseInjectEntry out;
  auto lookup = [&](std::string_view key) -> const Any* {
    if (const MapRef* m = entry.As<MapRef>()) return *m ? (*m)->Find(key) : nullptr;
    if (const PlainMap* m = entry.As<PlainMap>()) {
      auto it = m->find(std::string(key));
      return it == m->end() ? nullptr : &it->second;
    }
    return nullptr;
  };
  const MapRef* ordered = entry.As<MapRef>();
  if (!entry.Is<PlainMap>() && (ordered == nullptr || *ordered == nullptr)) return out;
  const Any* in = lookup("in");
  if (in == nullptr || !in->Is<std::string>() || in->As<std::string>()->empty()) return out;
  out.In = *in->As<std::string>();
  if (const Any* v = lookup("value"); v != nullptr && v->Is<std::string>()) {
    out.Value = *v->As<std::string>();
    out.ValueGiven = true;
  }
  if (const Any* f = lookup("from"); f != nullptr && f->Is<std::string>()) {
    out.From = *f->As<std::string>();
    out.FromGiven = true;
  }
  out.Read = true;
  return out;
}

std::string JoinConnectionAttachmentName(std::string_view alias, std::string_view slot) {
  std::string out;
  out.reserve(alias.size() + 1 + slot.size());
  out.append(alias);
  out.push_back('.');
  out.append(slot);
  return out;
}

}  // namespace vorlane::types
