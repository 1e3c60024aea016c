// The narrowing check over one merged pair of nodes, and the provenance of a merge: which
// member's source set each keyword at each merge path, written into the result at the end.

#include <algorithm>
#include <optional>

#include "pkg/validator/merger/merger.h"
#include "pkg/validator/merger/merger_internal.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/jsonschema/decimal.h"

namespace vorlane::validator::merger {

namespace {

std::optional<lib::Decimal> decimalOf(const lib::Number& n) { return lib::Decimal::Parse(n.Text); }

// Numbers compare by value; a literal that does not read compares as text, which never happens
// for a record read from JSON.
int compareNumbers(const lib::Number& a, const lib::Number& b) {
  auto x = decimalOf(a), y = decimalOf(b);
  if (x && y) return Compare(*x, *y);  // found through its argument
  return a.Text < b.Text ? -1 : (a.Text == b.Text ? 0 : 1);
}

// %v of a number: the shortest form of the literal read as a double.
std::string numberText(std::string_view literal) {
  auto d = strconv::ParseFloat(literal, 64);
  if (!d) return std::string(literal);
  return strconv::FormatFloat(*d, 'g', -1, 64);
}

std::string parentSourceOf(const provenanceMap& provenance, const std::string& path, const std::string& keyword,
                           const std::string& fallback) {
  auto at = provenance.find(path);
  if (at == provenance.end()) return fallback;
  auto it = at->second.find(keyword);
  return it == at->second.end() ? fallback : it->second;
}

struct ordinal {
  const char* name;
  std::optional<int64_t> lib::Schema::*field;
};

constexpr ordinal kMinimums[] = {{"minLength", &lib::Schema::MinLength},
                                 {"minItems", &lib::Schema::MinItems},
                                 {"minProperties", &lib::Schema::MinProperties},
                                 {"minContains", &lib::Schema::MinContains}};
constexpr ordinal kMaximums[] = {{"maxLength", &lib::Schema::MaxLength},
                                 {"maxItems", &lib::Schema::MaxItems},
                                 {"maxProperties", &lib::Schema::MaxProperties},
                                 {"maxContains", &lib::Schema::MaxContains}};

}  // namespace

bool jsonEqual(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Value::Kind::kNull:
      return true;
    case json::Value::Kind::kBool:
      return a.BoolValue() == b.BoolValue();
    case json::Value::Kind::kNumber: {
      auto x = lib::Decimal::Parse(a.NumberText()), y = lib::Decimal::Parse(b.NumberText());
      if (x && y) return *x == *y;
      return a.NumberText() == b.NumberText();
    }
    case json::Value::Kind::kString:
      return a.StringValue() == b.StringValue();
    case json::Value::Kind::kArray: {
      const auto& x = a.Items();
      const auto& y = b.Items();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!jsonEqual(x[i], y[i])) return false;
      }
      return true;
    }
    case json::Value::Kind::kObject: {
      const auto& x = a.Members();
      const auto& y = b.Members();
      if (x.size() != y.size()) return false;
      for (const json::Member& m : x) {
        const json::Value* other = b.Find(m.Key);
        if (other == nullptr || !jsonEqual(m.Val, *other)) return false;
      }
      return true;
    }
  }
  return false;
}

std::string valueText(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::kNull:
      return "<nil>";
    case json::Value::Kind::kBool:
      return v.BoolValue() ? "true" : "false";
    case json::Value::Kind::kNumber:
      return numberText(v.NumberText());
    case json::Value::Kind::kString:
      return v.StringValue();
    case json::Value::Kind::kArray: {
      std::string out = "[";
      for (size_t i = 0; i < v.Items().size(); ++i) {
        if (i > 0) out += " ";
        out += valueText(v.Items()[i]);
      }
      return out + "]";
    }
    case json::Value::Kind::kObject: {
      std::vector<const json::Member*> members;
      for (const json::Member& m : v.Members()) members.push_back(&m);
      std::stable_sort(members.begin(), members.end(),
                       [](const json::Member* a, const json::Member* b) { return a->Key < b->Key; });
      std::string out = "map[";
      for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += " ";
        out += members[i]->Key + ":" + valueText(members[i]->Val);
      }
      return out + "]";
    }
  }
  return "";
}

bool enumIsSubset(const std::vector<json::Value>& values, const std::vector<json::Value>& allowed) {
  for (const json::Value& v : values) {
    const bool found = std::any_of(allowed.begin(), allowed.end(), [&](const json::Value& a) { return jsonEqual(v, a); });
    if (!found) return false;
  }
  return true;
}

std::vector<NarrowingViolation> detectNarrowing(const Schema& parent, const Schema& child, const std::string& path,
                                                const provenanceMap& provenance) {
  return narrowingOf(*parent.Record, parent.Source, *child.Record, child.Source, path, provenance);
}

std::vector<NarrowingViolation> narrowingOf(const lib::Schema& p, const std::string& parentSource,
                                            const lib::Schema& c, const std::string& childSource,
                                            const std::string& path, const provenanceMap& provenance) {
  std::vector<NarrowingViolation> out;
  auto report = [&](const std::string& keyword, std::string detail) {
    out.push_back({path, keyword, std::move(detail), parentSourceOf(provenance, path, keyword, parentSource),
                   childSource});
  };
  for (const ordinal& k : kMinimums) {
    const auto& pv = p.*k.field;
    const auto& cv = c.*k.field;
    if (pv && cv && *cv < *pv) report(k.name, Sprintf("child %s=%d widens parent %s=%d", k.name, *cv, k.name, *pv));
  }
  for (const ordinal& k : kMaximums) {
    const auto& pv = p.*k.field;
    const auto& cv = c.*k.field;
    if (pv && cv && *cv > *pv) report(k.name, Sprintf("child %s=%d widens parent %s=%d", k.name, *cv, k.name, *pv));
  }
  auto bound = [&](const char* name, const std::optional<lib::Number>& pv, const std::optional<lib::Number>& cv,
                   bool lower) {
    if (!pv || !cv) return;
    const int cmp = compareNumbers(*cv, *pv);
    if (lower ? cmp < 0 : cmp > 0) {
      report(name, Sprintf("child %s=%s widens parent %s=%s", name, numberText(cv->Text), name, numberText(pv->Text)));
    }
  };
  bound("minimum", p.Minimum, c.Minimum, true);
  bound("exclusiveMinimum", p.ExclusiveMinimum, c.ExclusiveMinimum, true);
  bound("maximum", p.Maximum, c.Maximum, false);
  bound("exclusiveMaximum", p.ExclusiveMaximum, c.ExclusiveMaximum, false);
  if (p.Enum && c.Enum && !p.Enum->empty() && !c.Enum->empty() && !enumIsSubset(*c.Enum, *p.Enum)) {
    report("enum", "child enum widens parent enum (child contains values not present in parent)");
  }
  if (p.Const && c.Const && !jsonEqual(*c.Const, *p.Const)) {
    report("const", Sprintf("child const=%s differs from parent const=%s", valueText(*c.Const), valueText(*p.Const)));
  }
  const std::string pp = p.Pattern.value_or(""), cp = c.Pattern.value_or("");
  if (!pp.empty() && !cp.empty() && pp != cp) {
    report("pattern", Sprintf("child pattern=%q differs from parent pattern=%q; exact regex subset check deferred to "
                              "policy plugin",
                              cp, pp));
  }
  if (!p.Type.empty() && !c.Type.empty() && p.Type != c.Type) {
    report("type", Sprintf("child type=%q differs from parent type=%q", c.Type, p.Type));
  }
  if (!p.Types.empty() && !c.Types.empty()) {
    const bool widens = std::any_of(c.Types.begin(), c.Types.end(), [&](const std::string& t) {
      return std::find(p.Types.begin(), p.Types.end(), t) == p.Types.end();
    });
    if (widens) report("types", "child types list contains values not present in parent");
  }
  return out;
}

std::vector<std::string> presentKeywords(const lib::Schema& s) {
  std::vector<std::string> out;
  if (!s.Type.empty()) out.push_back("type");
  if (!s.Types.empty()) out.push_back("types");
  if (s.Pattern && !s.Pattern->empty()) out.push_back("pattern");
  if (!s.Format.empty()) out.push_back("format");
  if (!s.ContentEncoding.empty()) out.push_back("contentEncoding");
  if (!s.ContentMediaType.empty()) out.push_back("contentMediaType");
  if (!s.Title.empty()) out.push_back("title");
  if (!s.Description.empty()) out.push_back("description");
  if (!s.Ref.empty()) out.push_back("ref");
  if (!s.ID.empty()) out.push_back("id");
  if (!s.Anchor.empty()) out.push_back("anchor");
  if (!s.Comment.empty()) out.push_back("comment");
  if (s.Minimum) out.push_back("minimum");
  if (s.Maximum) out.push_back("maximum");
  if (s.ExclusiveMinimum) out.push_back("exclusiveMinimum");
  if (s.ExclusiveMaximum) out.push_back("exclusiveMaximum");
  if (s.MultipleOf) out.push_back("multipleOf");
  for (const ordinal& k : kMinimums) {
    if (s.*k.field) out.push_back(k.name);
  }
  for (const ordinal& k : kMaximums) {
    if (s.*k.field) out.push_back(k.name);
  }
  if (s.UniqueItems) out.push_back("uniqueItems");
  if (s.Enum && !s.Enum->empty()) out.push_back("enum");
  if (s.Const) out.push_back("const");
  if (s.Default) out.push_back("default");
  if (!s.Required.empty()) out.push_back("required");
  for (const auto& [name, value] : s.Extra) {
    if (name != kSourceOrigin) out.push_back(name);
  }
  return out;
}

void seedInnerProvenance(const lib::Schema* schema, const std::string& path, const std::string& source,
                         provenanceMap& provenance) {
  if (schema == nullptr || source.empty()) return;
  for (const std::string& key : presentKeywords(*schema)) provenance[path][key] = source;
  forEachNested(*schema, path, [&](const lib::Schema& sub, const std::string& at) {
    seedInnerProvenance(&sub, at, source, provenance);
  });
}

void applyProvenance(lib::Schema* schema, const std::string& path, const provenanceMap& provenance) {
  if (schema == nullptr) return;
  if (auto at = provenance.find(path); at != provenance.end() && !at->second.empty()) {
    json::Value marker = json::Value::MakeObject();
    for (const auto& [key, source] : at->second) marker.Put(key, json::Value::String(source));
    schema->Extra.insert_or_assign(std::string(kSourceOrigin), std::move(marker));
  }
  forEachNested(*schema, path, [&](lib::Schema& sub, const std::string& at) { applyProvenance(&sub, at, provenance); });
}

}  // namespace vorlane::validator::merger
