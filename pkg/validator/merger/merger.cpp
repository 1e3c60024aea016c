#include "pkg/validator/merger/merger.h"

#include <algorithm>
#include <set>

#include "pkg/errors/chain.h"
#include "pkg/errors/slot.h"
#include "pkg/validator/merger/merger_internal.h"
#include "platform/base/fmt.h"

namespace vorlane::validator::merger {

namespace {

constinit errors::Slot kMergeInputInvalid("merger", "schema-merge-input-invalid");

// How one keyword of a merged pair is kept: from the child when it gives the keyword, else from
// the parent. A rule sets the merged node's keyword and says whether the child's value is the one
// kept (its provenance is then the child's).
struct keywordRule {
  const char* key;
  bool (*merge)(const lib::Schema& p, const lib::Schema& c, lib::Schema& m);
};

template <class T>
bool mergerNonEmpty(const T& v) {
  if constexpr (requires { v.has_value(); }) {
    return v.has_value() && !v->empty();
  } else {
    return !v.empty();
  }
}

// A text, list or pattern: the child's when not empty.
template <auto field>
bool childNonEmptyWins(const lib::Schema& p, const lib::Schema& c, lib::Schema& m) {
  if (mergerNonEmpty(c.*field)) {
    m.*field = c.*field;
    return true;
  }
  if (mergerNonEmpty(p.*field)) m.*field = p.*field;
  return false;
}

// A bound or a value: the child's when given at all.
template <auto field>
bool childGivenWins(const lib::Schema& p, const lib::Schema& c, lib::Schema& m) {
  m.*field = c.*field ? c.*field : p.*field;
  return static_cast<bool>(c.*field);
}

bool uniqueItemsEither(const lib::Schema& p, const lib::Schema& c, lib::Schema& m) {
  m.UniqueItems = p.UniqueItems || c.UniqueItems;
  return c.UniqueItems;
}

// Both lists of required names, each once, sorted.
bool requiredUnion(const lib::Schema& p, const lib::Schema& c, lib::Schema& m) {
  if (p.Required.empty() && c.Required.empty()) return false;
  std::set<std::string> names(p.Required.begin(), p.Required.end());
  names.insert(c.Required.begin(), c.Required.end());
  m.Required.assign(names.begin(), names.end());
  return !c.Required.empty();
}

constexpr keywordRule kKeywordRules[] = {
    {"type", childNonEmptyWins<&lib::Schema::Type>},
    {"pattern", childNonEmptyWins<&lib::Schema::Pattern>},
    {"format", childNonEmptyWins<&lib::Schema::Format>},
    {"contentEncoding", childNonEmptyWins<&lib::Schema::ContentEncoding>},
    {"contentMediaType", childNonEmptyWins<&lib::Schema::ContentMediaType>},
    {"ref", childNonEmptyWins<&lib::Schema::Ref>},
    {"id", childNonEmptyWins<&lib::Schema::ID>},
    {"anchor", childNonEmptyWins<&lib::Schema::Anchor>},
    {"comment", childNonEmptyWins<&lib::Schema::Comment>},
    {"title", childNonEmptyWins<&lib::Schema::Title>},
    {"description", childNonEmptyWins<&lib::Schema::Description>},
    {"types", childNonEmptyWins<&lib::Schema::Types>},
    {"minimum", childGivenWins<&lib::Schema::Minimum>},
    {"maximum", childGivenWins<&lib::Schema::Maximum>},
    {"exclusiveMinimum", childGivenWins<&lib::Schema::ExclusiveMinimum>},
    {"exclusiveMaximum", childGivenWins<&lib::Schema::ExclusiveMaximum>},
    {"multipleOf", childGivenWins<&lib::Schema::MultipleOf>},
    {"minLength", childGivenWins<&lib::Schema::MinLength>},
    {"maxLength", childGivenWins<&lib::Schema::MaxLength>},
    {"minItems", childGivenWins<&lib::Schema::MinItems>},
    {"maxItems", childGivenWins<&lib::Schema::MaxItems>},
    {"minProperties", childGivenWins<&lib::Schema::MinProperties>},
    {"maxProperties", childGivenWins<&lib::Schema::MaxProperties>},
    {"minContains", childGivenWins<&lib::Schema::MinContains>},
    {"maxContains", childGivenWins<&lib::Schema::MaxContains>},
    {"uniqueItems", uniqueItemsEither},
    {"enum", childNonEmptyWins<&lib::Schema::Enum>},
    {"const", childGivenWins<&lib::Schema::Const>},
    {"default", childGivenWins<&lib::Schema::Default>},
    {"required", requiredUnion},
};

// The keywords holding one schema, merged pairwise, with their path segments.
constexpr std::pair<lib::Box<lib::Schema> lib::Schema::*, const char*> kMergedSubSchemas[] = {
    {&lib::Schema::Items, "items"},
    {&lib::Schema::AdditionalProperties, "additionalProperties"},
    {&lib::Schema::PropertyNames, "propertyNames"},
    {&lib::Schema::Contains, "contains"},
};

struct merging {
  provenanceMap provenance;

  void record(const std::string& path, const char* key, const std::string& source) {
    if (!source.empty()) provenance[path][key] = source;
  }

  lib::Box<lib::Schema> mergeSubSchema(const lib::Box<lib::Schema>& parent, const lib::Box<lib::Schema>& child,
                                       const std::string& parentSource, const std::string& childSource,
                                       const std::string& path, std::vector<NarrowingViolation>& violations) {
    if (!parent && !child) return nullptr;
    if (!parent) {
      seedInnerProvenance(child.get(), path, childSource, provenance);
      return child;
    }
    if (!child) return parent;
    return lib::Box<lib::Schema>(mergeNodes(*parent, parentSource, *child, childSource, path, violations));
  }

  static std::vector<lib::Schema> appendComposition(const std::vector<lib::Schema>& parent,
                                                    const std::vector<lib::Schema>& child) {
    std::vector<lib::Schema> out;
    out.reserve(parent.size() + child.size());
    out.insert(out.end(), parent.begin(), parent.end());
    out.insert(out.end(), child.begin(), child.end());
    return out;
  }

  // One merged pair of present nodes; the violations found here and below are appended.
  lib::Schema mergeNodes(const lib::Schema& p, const std::string& parentSource, const lib::Schema& c,
                         const std::string& source, const std::string& path,
                         std::vector<NarrowingViolation>& violations) {
    {
      auto found = narrowingOf(p, parentSource, c, source, path, provenance);
      violations.insert(violations.end(), found.begin(), found.end());
    }
    lib::Schema m;
    for (const keywordRule& rule : kKeywordRules) {
      if (rule.merge(p, c, m)) record(path, rule.key, source);
    }

    if (!p.Properties.empty() || !c.Properties.empty()) {
      m.Properties = p.Properties;
      for (const auto& [name, sub] : c.Properties) {
        const std::string at = joinPath(path, name);
        auto inParent = p.Properties.find(name);
        if (inParent != p.Properties.end() && inParent->second && sub) {
          m.Properties[name] =
              lib::Box<lib::Schema>(mergeNodes(*inParent->second, parentSource, *sub, source, at, violations));
        } else {
          m.Properties[name] = sub;
          seedInnerProvenance(sub.get(), at, source, provenance);
        }
      }
      for (const auto& [name, sub] : m.Properties) m.PropertyOrder.push_back(name);  // the map sorts bytewise
    }

    for (auto field : {&lib::Schema::Defs, &lib::Schema::Definitions}) {
      if ((p.*field).empty() && (c.*field).empty()) continue;
      m.*field = p.*field;
      for (const auto& [name, sub] : c.*field) (m.*field)[name] = sub;
    }

    for (auto field : {&lib::Schema::AllOf, &lib::Schema::AnyOf, &lib::Schema::OneOf}) {
      if (!(p.*field).empty() || !(c.*field).empty()) m.*field = appendComposition(p.*field, c.*field);
    }
    m.Not = c.Not ? c.Not : p.Not;
    if (c.If || c.Then || c.Else) {
      m.If = c.If;
      m.Then = c.Then;
      m.Else = c.Else;
    } else {
      m.If = p.If;
      m.Then = p.Then;
      m.Else = p.Else;
    }

    for (const auto& [field, key] : kMergedSubSchemas) {
      m.*field = mergeSubSchema(p.*field, c.*field, parentSource, source, joinPath(path, key), violations);
    }

    for (const auto& [name, value] : p.Extra) {
      if (name != kSourceOrigin) m.Extra.insert_or_assign(name, value);
    }
    for (const auto& [name, value] : c.Extra) {
      if (name == kSourceOrigin) continue;
      m.Extra.insert_or_assign(name, value);
      if (!source.empty()) provenance[path][name] = source;
    }

    return m;
  }

  std::pair<Schema, std::vector<NarrowingViolation>> mergePair(const Schema& parent, const Schema& child,
                                                               const std::string& path) {
    std::vector<NarrowingViolation> violations;
    lib::Schema merged = mergeNodes(*parent.Record, parent.Source, *child.Record, child.Source, path, violations);
    return {Schema{lib::Box<lib::Schema>(std::move(merged)), child.Source, {}}, std::move(violations)};
  }
};

Error mergeError(std::string detail) {
  return Error::Make<MergeError>("", "", std::move(detail), Error(kMergeInputInvalid.Get()));
}

}  // namespace

void Init() {
  kMergeInputInvalid.Register(
      "merger: invalid merge input", "E0221", "", 4,
      "A structural merge failure the per-keyword rules cannot resolve — an empty input chain, or a chain element "
      "carrying no schema. It reports a merge that could not be performed over the inputs it was handed rather "
      "than a rule refusing anything an author wrote.");
}

const errors::Identity& ErrSchemaMergeInputInvalid() { return kMergeInputInvalid.Get(); }

std::string joinPath(const std::string& path, const std::string& segment) {
  if (path.empty()) return segment;
  if (segment.empty()) return path;
  return path + "." + segment;
}

std::string MergeError::Text() const {
  std::vector<std::string> parts;
  if (!Path.empty()) parts.push_back("at " + Path);
  if (!Detail.empty()) parts.push_back(Detail);
  if (!Source.empty()) parts.push_back("from " + Source);
  return errors::ComposeMessage(Err, parts, "");
}

Result<Schema> Merge(const std::vector<const Schema*>& chain) {
  if (chain.empty()) return std::unexpected(mergeError("merge input chain is empty"));
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i] == nullptr || !chain[i]->Record) {
      return std::unexpected(mergeError(Sprintf("merge input contains a nil schema at index %d", i)));
    }
  }
  merging m;
  Schema running{chain[0]->Record, chain[0]->Source, {}};
  seedInnerProvenance(running.Record.get(), "", running.Source, m.provenance);
  std::vector<NarrowingViolation> violations;
  for (size_t i = 1; i < chain.size(); ++i) {
    auto merged = m.mergePair(running, *chain[i], "");
    running = std::move(merged.first);
    violations.insert(violations.end(), merged.second.begin(), merged.second.end());
  }
  applyProvenance(running.Record.get(), "", m.provenance);
  std::sort(violations.begin(), violations.end());
  running.NarrowingViolations = std::move(violations);
  return running;
}

}  // namespace vorlane::validator::merger
