#include <set>
#include <vector>

#include "internal/authoredshape/authoredshape.h"
#include "pkg/anchorcycle/anchorcycle.h"
#include "pkg/types/orderedmap.h"
#include "platform/record/custom.h"
#include "platform/yaml/keyorder.h"

namespace vorlane::types::detail {

std::string formatTimestamp(const Timestamp& t);

namespace {

using YAMLDecodeState = record::Custom::YAMLState;

bool plainValue(YAMLDecodeState& s, const yaml::Node& n, Any& out);

// A generic map's key as text: text keys as they are, other scalars by the text written.
bool plainKey(YAMLDecodeState& s, const yaml::Node& k, std::string& out) {
  const yaml::Node* n = &k;
  while (n->kind == yaml::Kind::kAlias && n->alias != nullptr) n = n->alias;
  if (n->kind == yaml::Kind::kScalar || (n->kind == yaml::Kind::kZero && n->IsZero())) {
    Any v;
    // A key reached through an alias is a copy like any other aliased text.
    const int through = n != &k ? 1 : 0;
    s.aliasDepth += through;
    const bool good = plainValue(s, *n, v);
    s.aliasDepth -= through;
    if (!good) return false;
    out = v.Is<std::string>() ? *v.As<std::string>() : n->value;
    return true;
  }
  return s.fail(Errorf("yaml: line %d: a map key written as %s has no text form", k.line, authoredshape::OfYAMLNode(&k)));
}

bool plainMapping(YAMLDecodeState& s, const yaml::Node& n, PlainMap& out, std::set<std::string>* given) {
  if (record::Custom::DuplicateKeys(s, n)) return false;
  const yaml::Node* merge = nullptr;
  for (size_t i = 0; i + 1 < n.content.size() && !s.fatal; i += 2) {
    if (record::Custom::IsMerge(*n.content[i])) {
      merge = n.content[i + 1].get();
      continue;
    }
    std::string key;
    if (!plainKey(s, *n.content[i], key)) continue;
    // Keys written in place, and keys of maps merged earlier, win over merged ones.
    if (given != nullptr && !given->insert(key).second) continue;
    Any v;
    if (!plainValue(s, *n.content[i + 1], v)) continue;
    out.insert_or_assign(std::move(key), std::move(v));
  }
  if (merge == nullptr || s.fatal || !record::Custom::CheckMergeValue(s, *merge)) return true;
  std::set<std::string> own;
  std::set<std::string>* seen = given;
  if (seen == nullptr) {
    for (const auto& [k, v] : out) own.insert(k);
    seen = &own;
  }
  auto mergeOne = [&](const yaml::Node& m) {
    const yaml::Node* target = &m;
    if (m.kind == yaml::Kind::kAlias) {
      if (s.aliases.contains(&m)) return s.fail(Errorf("yaml: anchor '%s' value contains itself", m.value));
      target = m.alias;
    }
    s.aliases.insert(&m);
    ++s.aliasDepth;
    bool good = plainMapping(s, *target, out, seen);
    --s.aliasDepth;
    s.aliases.erase(&m);
    return good;
  };
  if (merge->kind == yaml::Kind::kSequence) {
    for (const auto& item : merge->content) {
      if (!mergeOne(*item) && s.fatal) break;
    }
  } else {
    mergeOne(*merge);
  }
  return true;
}

Any fromScalar(yaml::ScalarValue v) {
  return std::visit([](auto&& x) -> Any {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::monostate>) return Any();
    else return Any(std::move(x));
  }, std::move(v));
}

bool plainValue(YAMLDecodeState& s, const yaml::Node& n, Any& out) {
  if (s.fatal || !record::Custom::CountNode(s, n)) return false;
  switch (n.kind) {
    case yaml::Kind::kDocument:
      if (n.content.size() != 1) return false;
      return plainValue(s, *n.content[0], out);
    case yaml::Kind::kAlias: {
      if (n.alias == nullptr) return s.fail(Errorf("yaml: unknown anchor '%s' referenced", n.value));
      if (s.aliases.contains(&n)) return s.fail(Errorf("yaml: anchor '%s' value contains itself", n.value));
      s.aliases.insert(&n);
      ++s.aliasDepth;
      bool good = plainValue(s, *n.alias, out);
      --s.aliasDepth;
      s.aliases.erase(&n);
      return good;
    }
    case yaml::Kind::kScalar: {
      auto r = record::Custom::ResolveScalar(s, n);
      if (!r) return false;
      out = fromScalar(std::move(r->value));
      return true;
    }
    case yaml::Kind::kSequence: {
      List list(n.content.size());
      size_t j = 0;
      for (const auto& child : n.content) {
        Any e;
        bool good = plainValue(s, *child, e);
        if (s.fatal) return false;
        if (good) list[j++] = std::move(e);
      }
      list.resize(j);
      out = std::move(list);
      return true;
    }
    case yaml::Kind::kMapping: {
      PlainMap m;
      if (!plainMapping(s, n, m, nullptr)) return false;
      out = std::move(m);
      return true;
    }
    case yaml::Kind::kZero:
      if (n.IsZero()) {
        out = Any();
        return true;
      }
      break;
  }
  return s.fail(Errorf("yaml: cannot decode node with unknown kind %d", static_cast<uint32_t>(n.kind)));
}

}  // namespace

Result<Any> decodeYAMLAnyPlain(const yaml::Node& n, YAMLDecodeState& s) {
  // Content reached through an alias is expanded into values: refuse an anchor that holds an
  // alias of itself before building anything, or the expansion would not end.
  if (auto name = anchorcycle::Find(&n)) {
    return std::unexpected(Errorf("yaml: anchor '%s' value contains itself", *name));
  }
  const size_t before = s.terrors.size();
  Any out;
  plainValue(s, n, out);
  if (s.fatal) return std::unexpected(s.fatal);
  if (s.terrors.size() > before) {
    std::vector<std::string> mine(s.terrors.begin() + long(before), s.terrors.end());
    s.terrors.resize(before);
    return std::unexpected(Error::Make<record::YAMLTypeError>(std::move(mine)));
  }
  return out;
}

Result<yaml::NodePtr> encodeYAMLAny(const Any& v) {
  const auto yamlScalarNode = [](std::string tag, std::string value) {
    return record::Custom::ScalarNode(std::move(tag), std::move(value));
  };
  return std::visit(
      [&](const auto& x) -> Result<yaml::NodePtr> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return yamlScalarNode(std::string(yaml::kNullTag), "null");
        } else if constexpr (std::is_same_v<T, Timestamp>) {
          return yamlScalarNode(std::string(yaml::kTimestampTag), formatTimestamp(x));
        } else if constexpr (std::is_same_v<T, NumberText>) {
          // YAML has no number that keeps its text: it is written, and read back, as text.
          return record::Custom::TextNode(x.Text);
        } else if constexpr (std::is_same_v<T, List>) {
          yaml::NodePtr seq = record::Custom::CollectionNode(yaml::Kind::kSequence);
          seq->content.reserve(x.size());
          for (const Any& e : x) {
            auto node = encodeYAMLAny(e);
            if (!node) return node;
            seq->content.push_back(std::move(*node));
          }
          return seq;
        } else if constexpr (std::is_same_v<T, MapRef>) {
          if (!x) return yamlScalarNode(std::string(yaml::kNullTag), "null");
          return x->MarshalYAML();
        } else if constexpr (std::is_same_v<T, PlainMap>) {
          yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
          m->content.reserve(2 * x.size());
          // In yaml.v3's key order, as Go writes the untyped map this stands for.
          std::vector<const PlainMap::value_type*> entries;
          entries.reserve(x.size());
          for (const auto& entry : x) entries.push_back(&entry);
          yaml::SortByKey(entries, [](const PlainMap::value_type* entry) -> std::string_view { return entry->first; });
          for (const auto* entry : entries) {
            const auto& [k, e] = *entry;
            auto node = encodeYAMLAny(e);
            if (!node) return node;
            m->content.push_back(keyNode(k));
            m->content.push_back(std::move(*node));
          }
          return m;
        } else {
          return record::EncodeYAML(x);
        }
      },
      v.Value());
}

Error notAMapping(const yaml::Node& n) {
  return Errorf("line %d: %s", n.line, authoredshape::WrittenWhereExpected(authoredshape::OfYAMLNode(&n), "a map"));
}

Result<std::string> decodeYAMLKey(const yaml::Node& k, YAMLDecodeState& s) {
  std::string key;
  if (Error err = record::Custom::DecodeYAMLIn(s, k, key)) return std::unexpected(describe(err));
  return key;
}

Error describe(const Error& err) { return authoredshape::DescribeYAMLDecodeError(err); }

yaml::NodePtr keyNode(const std::string& key) { return record::Custom::TextNode(key); }

}  // namespace vorlane::types::detail
