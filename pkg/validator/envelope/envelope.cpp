#include "pkg/validator/envelope/envelope.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_set>

#include "pkg/anchorcycle/anchorcycle.h"
#include "pkg/schemas/jsonschema/jsonschema.h"
#include "pkg/schemas/schemas.h"
#include "pkg/types/any_schema.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/jsonschema/jsonschema.h"
#include "platform/yaml/parse.h"

namespace vorlane::validator::envelope {

namespace js = ::vorlane::jsonschema;

namespace {

// The kinds table: every kind with an embedded schema, bound to that schema's text.
const std::map<Kind, std::string_view, std::less<>>& schemaSource() {
  static const std::map<Kind, std::string_view, std::less<>> table = {
      {"Component", schemas::ComponentV1beta1},
      {"Feature", schemas::FeatureV1beta1},
      {"Recipe", schemas::RecipeV1beta1},
      {"FeatureRecipe", schemas::FeatureRecipeV1beta1},
      {"Plugin", schemas::PluginV1beta1},
      {"PluginsTrust", schemas::PluginsTrustV1beta1},
      {"SchemaLibrary", schemas::SchemaLibraryV1beta1},
      {"MappingLibrary", schemas::MappingLibraryV1beta1},
      {"WorkloadLibrary", schemas::WorkloadLibraryV1beta1},
      {"ArtifactLibrary", schemas::ArtifactLibraryV1beta1},
      {"Aggregate", schemas::AggregateV1beta1},
      {"Manifest", schemas::ManifestV1beta1},
      {"Release", schemas::ReleaseV1beta1},
      {"VorlaneConfig", schemas::VorlaneConfigV1beta1},
      {"Lockfile", schemas::LockfileV1beta1},
      {"EntityLock", schemas::EntityLockV1beta1},
      {"Workload", schemas::jsonschema::WorkloadJSONSchema},
      {"IR", schemas::IRSchemaV1beta1},
  };
  return table;
}

// The nodes of the instance being validated on this thread that a schema declares sensitive.
// The keyword's check records them; it runs inside ValidateTree, on the caller's thread.
thread_local std::unordered_set<const void*>* sensitiveNodes = nullptr;

js::KeywordHook sensitiveKeyword() {
  js::KeywordHook hook;
  hook.Name = "x-vorlane-sensitive";
  hook.Compile = [](const json::Value& keyword) -> Result<js::KeywordHook::Check> {
    const bool on = keyword.kind() == json::Value::Kind::kBool && keyword.BoolValue();
    return js::KeywordHook::Check([on](js::Value instance) -> std::optional<std::string> {
      if (on && sensitiveNodes != nullptr) sensitiveNodes->insert(instance.node());
      return std::nullopt;
    });
  };
  return hook;
}

js::Options compileOptions() {
  js::Options o;
  o.Loader = [](std::string_view uri) -> Result<json::Value> {
    if (uri.starts_with(schemas::kBaseURI) && uri.ends_with(schemas::kFileSuffix)) {
      const std::string_view key = uri.substr(schemas::kBaseURI.size(),
                                              uri.size() - schemas::kBaseURI.size() - schemas::kFileSuffix.size());
      if (auto text = schemas::SchemaByKind(key)) return json::Value::Parse(*text);
    }
    return std::unexpected(Errorf("envelope: no embedded schema %q", uri));
  };
  o.Keywords.push_back(sensitiveKeyword());
  return o;
}

// Built validators by kind; a failed build is not kept, so the next call tries again.
std::mutex compiledMu;
std::map<Kind, std::shared_ptr<const js::Resolved>, std::less<>> compiled;  // guarded by compiledMu

Result<std::shared_ptr<const js::Resolved>> compiledValidator(std::string_view kind) {
  std::lock_guard<std::mutex> lock(compiledMu);
  if (auto it = compiled.find(kind); it != compiled.end()) return it->second;
  const auto& source = schemaSource();
  auto text = source.find(kind);
  if (text == source.end()) return std::unexpected(Errorf("envelope: no embedded schema for kind %q", kind));
  auto resolved = js::Compile(text->second, compileOptions());
  if (!resolved) return std::unexpected(Errorf("envelope: compile embedded %s schema: %w", kind, resolved.error()));
  auto shared = std::make_shared<const js::Resolved>(std::move(*resolved));
  compiled.emplace(std::string(kind), shared);
  return shared;
}

std::string twoDigits(int v) { return Sprintf("%02d", v); }

std::string rfc3339Seconds(const types::Timestamp& t) {
  std::string out = Sprintf("%04d-%s-%sT%s:%s:%s", t.year, twoDigits(t.month), twoDigits(t.day), twoDigits(t.hour),
                            twoDigits(t.minute), twoDigits(t.second));
  if (t.offsetSeconds == 0) return out + "Z";
  int off = t.offsetSeconds;
  out.push_back(off < 0 ? '-' : '+');
  if (off < 0) off = -off;
  return out + twoDigits(off / 3600) + ":" + twoDigits(off / 60 % 60);
}

// One step down the instance: the child under a member name or index token, or nullptr.
const types::Any* childOf(const types::Any& v, const std::string& token, bool& isIndex) {
  isIndex = false;
  if (const types::List* l = v.As<types::List>()) {
    isIndex = true;
    size_t i = 0;
    for (char c : token) {
      if (c < '0' || c > '9') return nullptr;
      i = i * 10 + static_cast<size_t>(c - '0');
      if (i > l->size()) return nullptr;
    }
    return i < l->size() ? &(*l)[i] : nullptr;
  }
  if (const types::MapRef* m = v.As<types::MapRef>()) return *m ? (*m)->Find(token) : nullptr;
  if (const types::PlainMap* p = v.As<types::PlainMap>()) {
    auto it = p->find(token);
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

struct Located {
  std::string path;
  const types::Any* node = nullptr;
  bool sensitive = false;
};

// The field path of an instance location, and whether it lies at or below a sensitive value.
Located locate(const types::Any& root, const std::vector<std::string>& tokens,
               const std::unordered_set<const void*>& sensitive) {
  Located out;
  const types::Any* v = &root;
  out.sensitive = sensitive.count(v) > 0;
  for (const std::string& token : tokens) {
    bool isIndex = false;
    const types::Any* next = v == nullptr ? nullptr : childOf(*v, token, isIndex);
    if (isIndex) out.path += "[" + token + "]";
    else out.path += (out.path.empty() ? "" : ".") + token;
    v = next;
    if (v != nullptr && sensitive.count(v) > 0) out.sensitive = true;
  }
  out.node = v;
  return out;
}

std::string childPath(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

// The message with the value withheld: the evaluator quotes a text value, so that form is
// replaced; when the value still shows anywhere, the message gives way to one that names only
// the rule.
std::string withhold(std::string message, const types::Any* value, std::string_view keyword) {
  if (value == nullptr) return message;
  std::string raw;
  if (const std::string* t = value->As<std::string>()) {
    raw = *t;
    message = strings::ReplaceAll(message, strconv::Quote(raw), kRedacted);
  } else if (!value->As<types::List>() && !value->As<types::MapRef>() && !value->As<types::PlainMap>() &&
             !value->IsAbsent()) {
    std::string text;
    if (!types::encodeJSONValue(text, *value)) raw = text;
    if (!raw.empty() && message.starts_with(raw)) message = std::string(kRedacted) + message.substr(raw.size());
  }
  if (!raw.empty() && message.find(raw) != std::string::npos) {
    message = Sprintf("the value (%s) breaks the schema's %q rule", kRedacted, keyword);
  }
  return message;
}

void collect(const js::Failure& f, const types::Any& root, const std::unordered_set<const void*>& sensitive,
             std::vector<Finding>& out) {
  for (const js::Failure& c : f.Causes) collect(c, root, sensitive, out);
  if (!f.Causes.empty() || f.KeywordPath.empty()) return;
  const std::string keyword = f.KeywordPath.back();
  const Located at = locate(root, f.InstanceLocation, sensitive);
  if (!f.Properties.empty()) {
    for (const std::string& name : f.Properties) {
      out.push_back({childPath(at.path, name), keyword, Sprintf("property %q is not allowed", name)});
    }
    return;
  }
  out.push_back({at.path, keyword, at.sensitive ? withhold(f.Message, at.node, keyword) : f.Message});
}

vorlane::Error emptyDocument(std::string_view kind, std::string_view path) {
  return vorlane::Error::Make<Error>(std::string(kind), std::string(path),
                                     std::vector<Finding>{{"", "", "document is empty"}});
}

}  // namespace

std::string Error::Text() const {
  std::string out = "document envelope validation failed";
  std::vector<std::string> details;
  if (!Kind.empty()) details.push_back(Kind);
  if (!Path.empty()) details.push_back("at " + Path);
  if (!details.empty()) out += " (" + strings::Join(details, ", ") + ")";
  const size_t shown = std::min<size_t>(Findings.size(), 4);
  for (size_t i = 0; i < shown; ++i) {
    out += "; " + (Findings[i].FieldPath.empty() ? std::string("(root)") : Findings[i].FieldPath) + ": " +
           Findings[i].Message;
  }
  if (Findings.size() > shown) out += Sprintf("; (+%d more)", Findings.size() - shown);
  return out + ". correct the document to match its kind's schema";
}

std::vector<Kind> Kinds() {
  std::vector<Kind> out;
  for (const auto& [kind, text] : schemaSource()) out.push_back(kind);
  return out;  // the table is ordered bytewise
}

types::Any NormaliseYAML(const types::Any& value) {
  if (const types::Timestamp* t = value.As<types::Timestamp>()) return types::Any(rfc3339Seconds(*t));
  if (const types::List* l = value.As<types::List>()) {
    types::List out;
    out.reserve(l->size());
    for (const types::Any& item : *l) out.push_back(NormaliseYAML(item));
    return types::Any(std::move(out));
  }
  if (const types::MapRef* m = value.As<types::MapRef>()) {
    if (!*m) return value;
    auto out = std::make_shared<types::OrderedMap<types::Any>>();
    (*m)->All([&](const std::string& k, const types::Any& v) {
      out->Set(k, NormaliseYAML(v));
      return true;
    });
    return types::Any(types::MapRef(std::move(out)));
  }
  if (const types::PlainMap* p = value.As<types::PlainMap>()) {
    types::PlainMap out;
    for (const auto& [k, v] : *p) out.emplace(k, NormaliseYAML(v));
    return types::Any(std::move(out));
  }
  return value;
}

Validated ValidateBytes(std::string_view kind, std::string_view bytes, std::string_view path) {
  auto doc = yaml::Parse(bytes);
  if (!doc) return {{}, Errorf("envelope: parse %s: %w", path, doc.error())};
  if ((*doc)->kind == yaml::Kind::kZero) return {{}, emptyDocument(kind, path), *doc};
  if (auto anchor = anchorcycle::Find(doc->get())) {
    return {{},
            Errorf("envelope: parse %s: anchor &%s is aliased by *%s inside its own content, so the document expands "
                   "without end; point that alias at content declared outside &%s, or write the content out in full",
                   path, *anchor, *anchor, *anchor),
            *doc};
  }
  auto decoded = types::decodeYAMLValue<types::Any>(**doc, 0);
  if (!decoded) return {{}, Errorf("envelope: parse %s: %w", path, decoded.error()), *doc};
  if (decoded->IsAbsent()) return {{}, emptyDocument(kind, path), *doc};
  Validated out{NormaliseYAML(*decoded), nullptr, *doc};

  auto validator = compiledValidator(kind);
  if (!validator) {
    out.Err = validator.error();
    return out;
  }
  std::unordered_set<const void*> sensitive;
  const types::AnySchemaView view(out.Value);
  sensitiveNodes = &sensitive;
  vorlane::Error err = (*validator)->ValidateTree(view.Root());
  sensitiveNodes = nullptr;
  if (!err) return out;
  const auto* tree = As<js::TreeError>(err);
  if (tree == nullptr) {
    out.Err = Errorf("envelope: validate %s instance: %w", kind, err);
    return out;
  }
  std::vector<Finding> findings;
  collect(tree->Root, out.Value, sensitive, findings);
  if (findings.empty()) findings.push_back({"", "", tree->Root.Message});
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.FieldPath, a.Keyword, a.Message) < std::tie(b.FieldPath, b.Keyword, b.Message);
  });
  out.Err = vorlane::Error::Make<Error>(std::string(kind), std::string(path), std::move(findings));
  return out;
}

}  // namespace vorlane::validator::envelope
