#include "pkg/validator/envelope/envelope.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "internal/compiler/constraint/documenttraversal.h"
#include "internal/documentview/featurerecipe.h"
#include "internal/documentview/recipe.h"
#include "internal/pluginabi/pluginabi.h"
#include "pkg/anchorcycle/anchorcycle.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/slot.h"
#include "pkg/schemas/jsonschema/jsonschema.h"
#include "pkg/schemas/schemas.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/recipe.h"
#include "pkg/types/untyped.h"
#include "pkg/validator/envelope/envelope_internal.h"
#include "pkg/yamlpos/yamlpos.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/value.h"
#include "platform/jsonschema/schema.h"
#include "platform/record/custom.h"
#include "platform/record/repeatedkeys.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"
#include "platform/yaml/resolve.h"

namespace vorlane::validator::envelope {

// Inside the validator package `jsonschema::` names the package itself; the evaluator's records
// are `lib::`.
namespace lib = ::vorlane::jsonschema;
namespace cf = ::vorlane::compiler::constraint;

namespace {

constinit errors::Slot kRetiredAPIVersion("envelope", "retired-api-version");
constinit errors::Slot kEntityEnvelope("envelope", "entity-envelope-invalid");
constinit errors::Slot kDuplicateStepID("envelope", "duplicate-pipeline-step-id");

// The API group's retired version.
constexpr std::string_view kRetiredAPIVersionText = "vorlane.dev/v1alpha1";

// ---- Start-up tables ----

struct retiredField {
  Kind kind;  // empty: every kind
  std::vector<std::string> path;
  std::function<bool(std::string_view)> retired;
  vorlane::Error condition;
  std::function<std::string(const std::string& declared, const std::string& pinned)> message;
  std::function<std::string(const std::string& pinned)> advice;
};

struct tables {
  std::map<Kind, std::string_view, std::less<>> schemaSource;
  std::vector<retiredField> retiredFields;
  cf::Check<cf::DocumentView, cf::DocumentSubject> recipeStepIDs, featureRecipeStepIDs;
};

tables* startupTables = nullptr;  // filled once by Init, read-only afterwards

const tables& fixed() {
  if (startupTables == nullptr) Fatal("envelope: used before start-up filled its tables");
  return *startupTables;
}

// ---- Caches ----

struct compiledKey {
  Kind kind;
  std::string withholdEvery;
  friend auto operator<=>(const compiledKey&, const compiledKey&) = default;
};

// Built validators, one per kind and withholding reason, kept for the life of the process. One
// lock from lookup to return, so a pair is built once however many threads ask at once.
std::mutex compiledMu;
std::map<compiledKey, std::shared_ptr<const jsonschema::Validator>> compiled;  // guarded by compiledMu
std::atomic<size_t> builds{0};

// The values a kind's schema pins, by kind and field path (an empty value is cached too).
std::shared_mutex schemaValuesMu;
std::map<std::string, std::string, std::less<>> schemaValues;  // guarded by schemaValuesMu

Result<std::shared_ptr<const jsonschema::Validator>> compiledValidator(std::string_view kind,
                                                                       std::string_view reason) {
  std::lock_guard<std::mutex> lock(compiledMu);
  const compiledKey key{std::string(kind), std::string(reason)};
  if (auto it = compiled.find(key); it != compiled.end()) return it->second;
  const auto& source = fixed().schemaSource;
  auto text = source.find(kind);
  if (text == source.end()) return std::unexpected(Errorf("envelope: no embedded schema for kind %q", kind));
  auto schema = lib::ReadJSON(text->second);
  if (!schema) return std::unexpected(Errorf("envelope: decode embedded %s schema: %w", kind, schema.error()));
  std::vector<jsonschema::Option> options = {jsonschema::WithholdSensitiveValues()};
  if (!reason.empty()) options.push_back(jsonschema::WithholdEveryValue(std::string(reason)));
  auto built = jsonschema::New(&*schema, options);
  if (!built) return std::unexpected(Errorf("envelope: compile embedded %s schema: %w", kind, built.error()));
  compiled.emplace(key, *built);
  builds.fetch_add(1, std::memory_order_relaxed);
  return *built;
}

// ---- Errors ----

}  // namespace

struct errorAccess {
  static vorlane::Error make(std::string_view kind, std::string_view path, std::vector<Finding> findings,
                             vorlane::Error condition = nullptr, std::string advice = "",
                             std::optional<std::map<std::string, errors::SourceLocation>> positions = std::nullopt) {
    auto e = std::make_shared<Error>(std::string(kind), std::string(path), std::move(findings));
    e->condition = std::move(condition);
    e->advice = std::move(advice);
    e->Positions = std::move(positions);
    return vorlane::Error(std::shared_ptr<const ErrorNode>(std::move(e)));
  }
};

namespace {

// A failure that is not a list of findings: the document does not parse, or no validator could
// be built or run.
class envelopeFailure final : public ErrorNode {
 public:
  explicit envelopeFailure(vorlane::Error cause) : cause(std::move(cause)) {}
  std::string Text() const override {
    return errors::ComposeMessage(kEntityEnvelope.Get(), {}, "") + ": " + cause.Text();
  }
  Unwrapped Unwrap() const override { return Unwrapped::Many({cause, kEntityEnvelope.Get()}); }

  vorlane::Error cause;
};

vorlane::Error failure(vorlane::Error cause) { return vorlane::Error::Make<envelopeFailure>(std::move(cause)); }

// ---- Normalising ----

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

// ---- The fallback reading ----

void scalariseMappingKeys(yaml::Node& node) {
  switch (node.kind) {
    case yaml::Kind::kDocument:
    case yaml::Kind::kSequence:
      for (auto& child : node.content) {
        if (child) scalariseMappingKeys(*child);
      }
      return;
    case yaml::Kind::kMapping:
      for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
        yaml::NodePtr& key = node.content[i];
        if (key && key->kind != yaml::Kind::kScalar) {
          scalariseMappingKeys(*key);
          auto text = std::make_shared<yaml::Node>();
          text->kind = yaml::Kind::kScalar;
          text->tag = std::string(yaml::kStrTag);
          text->value = Sprintf("{{template-key-%d}}", i / 2);
          text->line = key->line;
          text->column = key->column;
          key = std::move(text);
        }
        if (node.content[i + 1]) scalariseMappingKeys(*node.content[i + 1]);
      }
      return;
    default:
      return;
  }
}

types::Any scalarValue(const yaml::Node& n) {
  if (n.IndicatedString()) return types::Any(n.value);
  auto r = yaml::Resolve(n.tag, n.value);
  if (!r) return types::Any(n.value);
  return std::visit(
      [](auto&& x) -> types::Any {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return types::Any();
        else return types::Any(std::move(x));
      },
      std::move(r->value));
}

// Aliases are followed, so the expansion is bounded as the untyped decoder bounds its own: the
// share of nodes read through aliases and the bytes they expand to (the decoder's own counts),
// and the nesting depth (the ordered map's).
using nodeReading = record::Custom::YAMLState;

Result<types::Any> nodeToAnyIn(const yaml::Node& node, int depth, nodeReading& r) {
  if (depth > types::kMaxDecodeDepth) return std::unexpected(types::detail::depthExceeded());
  if (!record::Custom::CountNode(r, node)) return std::unexpected(r.fatal);
  switch (node.kind) {
    case yaml::Kind::kDocument:
      if (node.content.empty() || !node.content[0]) return types::Any();
      return nodeToAnyIn(*node.content[0], depth, r);
    case yaml::Kind::kSequence: {
      types::List out;
      out.reserve(node.content.size());
      for (const auto& child : node.content) {
        if (!child) continue;
        auto v = nodeToAnyIn(*child, depth + 1, r);
        if (!v) return v;
        out.push_back(std::move(*v));
      }
      return types::Any(std::move(out));
    }
    case yaml::Kind::kMapping: {
      auto out = std::make_shared<types::OrderedMap<types::Any>>();
      for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
        if (!node.content[i] || !node.content[i + 1]) continue;
        auto v = nodeToAnyIn(*node.content[i + 1], depth + 1, r);
        if (!v) return v;
        // A repeated key: the later pair wins. A merge key stays an ordinary key.
        out->Set(node.content[i]->value, std::move(*v));
      }
      return types::Any(types::MapRef(std::move(out)));
    }
    case yaml::Kind::kAlias: {
      if (node.alias == nullptr) return types::Any();
      ++r.aliasDepth;
      auto v = nodeToAnyIn(*node.alias, depth, r);
      --r.aliasDepth;
      return v;
    }
    case yaml::Kind::kScalar:
      return NormaliseYAML(scalarValue(node));
    default:
      return types::Any();
  }
}

Result<types::Any> nodeToAny(const yaml::Node& node) {
  nodeReading r;
  return nodeToAnyIn(node, 0, r);
}

// ---- Placing findings ----

using locator = std::function<std::optional<errors::SourceLocation>(const std::string& fieldPath)>;

struct fieldLocation {
  yaml::NodePtr tree;
  yamlpos::LineIndex index;
};

// A locator over the document's node tree and its line index (columns in code points); nothing
// when the bytes do not parse.
std::optional<locator> fieldLocator(std::string_view bytes, std::string_view path) {
  auto doc = yaml::Parse(bytes);
  if (!doc) return std::nullopt;
  auto at = std::make_shared<fieldLocation>();
  at->tree = std::move(*doc);
  at->index = yamlpos::BuildLineIndexWithEncoding(bytes, std::string(yamlpos::kUTF32));
  const std::string file(path);
  return locator([at, file](const std::string& fieldPath) -> std::optional<errors::SourceLocation> {
    auto range = yamlpos::FieldRange(at->tree.get(), at->index, fieldPath);
    if (!range) return std::nullopt;
    errors::SourceLocation loc;
    loc.File = file;
    loc.Line = range->Line;
    loc.Column = range->Column;
    return loc;
  });
}

vorlane::Error newSchemaError(std::string_view kind, std::string_view path, std::string_view bytes,
                              std::vector<Finding> findings) {
  std::optional<std::map<std::string, errors::SourceLocation>> positions;
  if (auto locate = fieldLocator(bytes, path)) {
    positions.emplace();
    for (const Finding& f : findings) {
      if (positions->contains(f.FieldPath)) continue;
      if (auto loc = (*locate)(f.FieldPath)) positions->emplace(f.FieldPath, *loc);
    }
  }
  return errorAccess::make(kind, path, std::move(findings), nullptr, "", std::move(positions));
}

// ---- Retired versions ----

const types::Any* member(const types::Any& v, const std::string& key) {
  if (const auto* m = v.As<types::MapRef>()) return *m ? (*m)->Find(key) : nullptr;
  if (const auto* p = v.As<types::PlainMap>()) {
    auto it = p->find(key);
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

std::optional<std::string> stringAtPath(const types::Any& value, const std::vector<std::string>& fieldPath) {
  const types::Any* at = &value;
  for (const std::string& key : fieldPath) {
    at = member(*at, key);
    if (at == nullptr) return std::nullopt;
  }
  if (const auto* text = at->As<std::string>()) return *text;
  return std::nullopt;
}

std::string schemaValue(std::string_view kind, const std::vector<std::string>& fieldPath) {
  std::string key(kind);
  for (const std::string& segment : fieldPath) {
    key.push_back('\0');
    key += segment;
  }
  {
    std::shared_lock lock(schemaValuesMu);
    if (auto it = schemaValues.find(key); it != schemaValues.end()) return it->second;
  }
  std::string pinned;
  const auto& source = fixed().schemaSource;
  if (auto text = source.find(kind); text != source.end()) {
    if (auto doc = json::Value::Parse(text->second)) {
      const json::Value* node = &*doc;
      for (const std::string& segment : fieldPath) {
        const json::Value* properties = node->kind() == json::Value::Kind::kObject ? node->Find("properties") : nullptr;
        node = properties != nullptr && properties->kind() == json::Value::Kind::kObject ? properties->Find(segment)
                                                                                           : nullptr;
        if (node == nullptr || node->kind() != json::Value::Kind::kObject) {
          node = nullptr;
          break;
        }
      }
      if (node != nullptr) {
        const json::Value* constant = node->Find("const");
        const json::Value* allowed = node->Find("enum");
        if (constant != nullptr && constant->kind() == json::Value::Kind::kString) {
          pinned = constant->StringValue();
        } else if (allowed != nullptr && allowed->kind() == json::Value::Kind::kArray && allowed->Items().size() == 1 &&
                   allowed->Items()[0].kind() == json::Value::Kind::kString) {
          pinned = allowed->Items()[0].StringValue();
        }
      }
    }
  }
  std::unique_lock lock(schemaValuesMu);
  schemaValues.insert_or_assign(std::move(key), pinned);
  return pinned;
}

vorlane::Error refuseRetired(std::string_view kind, std::string_view path, std::string_view bytes,
                             const types::Any& value) {
  for (const retiredField& row : fixed().retiredFields) {
    if (!row.kind.empty() && row.kind != kind) continue;
    auto declared = stringAtPath(value, row.path);
    if (!declared || !row.retired(*declared)) continue;
    const std::string pinned = schemaValue(kind, row.path);
    if (pinned.empty() || *declared == pinned) continue;
    const std::string fieldPath = strings::Join(row.path, ".");
    std::optional<std::map<std::string, errors::SourceLocation>> positions;
    if (auto locate = fieldLocator(bytes, path)) {
      if (auto loc = (*locate)(fieldPath)) positions.emplace().emplace(fieldPath, *loc);
    }
    return errorAccess::make(kind, path, {Finding(fieldPath, "", row.message(*declared, pinned))}, row.condition,
                             row.advice(pinned), std::move(positions));
  }
  return nullptr;
}

// ---- Repeated step ids ----

std::string stepIDPath(size_t i) { return Sprintf("spec.pipeline[%d].id", i); }

std::vector<cf::Objection> repeatedPipelineStepIDs(const cf::DocumentSubject& subject,
                                                   const std::vector<std::string>& ids) {
  std::vector<cf::Objection> out;
  std::map<std::string, size_t> first;
  for (size_t j = 0; j < ids.size(); ++j) {
    auto [it, fresh] = first.emplace(ids[j], j);
    if (fresh) continue;
    out.push_back(subject.RaiseWithAdvice(
        kDuplicateStepID.Get(),
        "give each step of the pipeline its own id, and point every `.steps.<id>` reference a later step makes at "
        "the step it means",
        {cf::Captioned("", ids[j]), cf::Captioned("declared again at", stepIDPath(j)),
         cf::Captioned("first declared at", stepIDPath(it->second))}));
  }
  return out;
}

template <class Record, class View>
std::vector<cf::Objection> stepIDObjectionsOf(std::string_view bytes, std::string_view path,
                                              View (*build)(std::string, const Record&),
                                              const cf::Check<cf::DocumentView, cf::DocumentSubject>& rule) {
  auto doc = yaml::Parse(bytes);
  if (!doc) return {};
  Record record;
  if (record::DecodeYAML(**doc, record)) return {};  // a record that does not decode has no step ids to judge
  const View view = build(std::string(path), record);
  return cf::RunOnDocument<cf::DocumentView>(std::string(path), view, rule);
}

std::vector<cf::Objection> pipelineStepIDObjections(std::string_view kind, std::string_view path,
                                                    std::string_view bytes) {
  if (kind == "Recipe") {
    return stepIDObjectionsOf<types::Recipe, documentview::Recipe>(bytes, path, &documentview::NewRecipe,
                                                                   fixed().recipeStepIDs);
  }
  if (kind == "FeatureRecipe") {
    return stepIDObjectionsOf<types::FeatureRecipe, documentview::FeatureRecipe>(
        bytes, path, &documentview::NewFeatureRecipe, fixed().featureRecipeStepIDs);
  }
  return {};
}

vorlane::Error pipelineStepIDsUnique(std::string_view kind, std::string_view reason, std::string_view path,
                                     std::string_view bytes) {
  const std::vector<cf::Objection> objections = pipelineStepIDObjections(kind, path, bytes);
  if (objections.empty()) return nullptr;
  std::map<std::string, errors::SourceLocation> positions;
  const std::optional<locator> locate = fieldLocator(bytes, path);
  std::vector<Finding> findings;
  for (const cf::Objection& o : objections) {
    const std::vector<std::string> detail = o.Detail();
    const std::string& id = detail.at(0);
    const std::string& again = detail.at(1);
    const std::string& firstAt = detail.at(2);
    std::string firstText = firstAt;
    if (locate) {
      if (auto loc = (*locate)(firstAt)) {
        positions.insert_or_assign(firstAt, *loc);
        firstText = Sprintf("%s (line %d, column %d)", firstAt, loc->Line, loc->Column);
      }
      if (auto loc = (*locate)(again)) positions.insert_or_assign(again, *loc);
    }
    findings.emplace_back(again, "",
                          reason.empty() ? Sprintf("step id %q is already declared at %s", id, firstText)
                                         : Sprintf("this step's id is already declared at %s%s", firstText, reason));
  }
  return errorAccess::make(kind, path, std::move(findings), objections.front().Sentinel(),
                           objections.front().Advice(), std::move(positions));
}

cf::Check<cf::DocumentView, cf::DocumentSubject> stepIDRule(
    std::vector<std::string> (cf::DocumentView::*stepIDs)(const std::string&) const) {
  cf::Check<cf::DocumentView, cf::DocumentSubject> check;
  check.Sentinel = kDuplicateStepID.Get();
  check.Severity = cf::kSeverityFatal;
  check.Run = [stepIDs](const cf::DocumentView& view, std::shared_ptr<const cf::DocumentSubject> subject) {
    return repeatedPipelineStepIDs(*subject, (view.*stepIDs)(subject->SourceFile()));
  };
  return check;
}

// ---- The whole check ----

Validated validateBytes(std::string_view kind, std::string_view reason, std::string_view bytes,
                        std::string_view path) {
  Validated out;
  if (vorlane::Error err = CheckDocumentSize(kind, bytes, path)) {
    out.Err = failure(std::move(err));
    return out;
  }
  // A kind whose parser text may quote what it holds gives the reason instead.
  auto parseFailure = [&](const vorlane::Error& err) {
    return failure(reason.empty() ? err : Errorf("parse %s: the parser's text is withheld%s", path, reason));
  };
  std::optional<types::Any> value;
  if (auto doc = yaml::Parse(bytes)) {
    // A key written twice is refused, as the record decoders refuse it, before anything else is
    // judged; otherwise the schema would judge one of its values and the records the other.
    if (vorlane::Error repeated = record::RefuseRepeatedKeys(**doc)) {
      out.Err = parseFailure(Errorf("envelope: parse %s: %w", path, repeated));
      return out;
    }
    out.Document = *doc;
    types::Any plain;
    if (!types::UntypedCodec::UnmarshalYAML(**doc, plain)) value = std::move(plain);
  }
  if (!value) {
    auto tree = ParseDecodable(bytes, path);
    if (!tree) {
      out.Err = parseFailure(tree.error());
      return out;
    }
    out.Document = *tree;
    auto converted = nodeToAny(**tree);
    if (!converted) {
      out.Err = failure(Errorf("envelope: parse %s: %w", path, converted.error()));
      return out;
    }
    value = std::move(*converted);
  }
  if (value->IsAbsent()) {
    out.Err = errorAccess::make(kind, path, {Finding("", "", "document is empty")});
    return out;
  }
  out.Value = NormaliseYAML(*value);
  if (vorlane::Error refused = refuseRetired(kind, path, bytes, out.Value)) {
    out.Err = std::move(refused);
    return out;
  }
  auto findings = validateInstance(kind, reason, out.Value);
  if (!findings) {
    out.Err = failure(findings.error());
    return out;
  }
  if (findings->empty()) {
    out.Err = pipelineStepIDsUnique(kind, reason, path, bytes);
    return out;
  }
  out.Err = newSchemaError(kind, path, bytes, std::move(*findings));
  return out;
}

}  // namespace

// ---- Package-internal ----

Result<std::vector<Finding>> validateInstance(std::string_view kind, std::string_view reason,
                                              const types::Any& value) {
  auto validator = compiledValidator(kind, reason);
  if (!validator) return std::unexpected(validator.error());
  auto report = (*validator)->Validate(value, nullptr);
  if (!report) return std::unexpected(Errorf("envelope: validate %s instance: %w", kind, report.error()));
  return std::move(report->Findings);
}

std::shared_ptr<const jsonschema::Validator> cachedValidator(std::string_view kind, std::string_view reason) {
  std::lock_guard<std::mutex> lock(compiledMu);
  auto it = compiled.find(compiledKey{std::string(kind), std::string(reason)});
  return it == compiled.end() ? nullptr : it->second;
}

size_t validatorBuilds() { return builds.load(std::memory_order_relaxed); }

Result<std::shared_ptr<const jsonschema::Validator>> buildValidator(std::string_view kind, std::string_view reason) {
  return compiledValidator(kind, reason);
}

// ---- Public ----

void Init() {
  kRetiredAPIVersion.Register("a document declares an API version this compiler no longer reads", "E0373", "", 1, "");
  kEntityEnvelope.Register("document envelope validation failed", "E0215", "", 1, "");
  kDuplicateStepID.Register("a pipeline declares one step id twice", "E0370", "", 1, "");

  auto* t = new tables();
  t->schemaSource = {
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
  t->retiredFields.push_back(retiredField{
      "",
      {"apiVersion"},
      [](std::string_view declared) { return declared == kRetiredAPIVersionText; },
      kRetiredAPIVersion.Get(),
      [](const std::string& declared, const std::string& pinned) {
        return Sprintf("the document declares %s, and this compiler reads %s", declared, pinned);
      },
      [](const std::string& pinned) { return Sprintf("change the apiVersion line to `apiVersion: %s`", pinned); },
  });
  t->retiredFields.push_back(retiredField{
      "Plugin",
      {"spec", "abiVersion"},
      [](std::string_view declared) { return pluginabi::IsRetired(declared); },
      pluginabi::ErrRetiredABIVersion(),
      [](const std::string& declared, const std::string& pinned) {
        return Sprintf("the Plugin declares abiVersion %s, and this compiler speaks %s", declared, pinned);
      },
      [](const std::string& pinned) {
        return Sprintf("%s; its Plugin entity then declares `abiVersion: %s`",
                       "rebuild the plugin against the current plugin kit and publish it again", pinned);
      },
  });
  t->recipeStepIDs = stepIDRule(&cf::DocumentView::RecipePipelineStepIds);
  t->featureRecipeStepIDs = stepIDRule(&cf::DocumentView::FeatureRecipePipelineStepIds);
  startupTables = t;
}

const errors::Identity& ErrEntityEnvelope() { return kEntityEnvelope.Get(); }
const errors::Identity& ErrDuplicatePipelineStepID() { return kDuplicateStepID.Get(); }
const errors::Identity& ErrRetiredAPIVersion() { return kRetiredAPIVersion.Get(); }

vorlane::Error Error::Condition() const { return condition ? condition : vorlane::Error(kEntityEnvelope.Get()); }

bool Error::SchemaRefuses() const {
  if (!condition) return true;
  for (const retiredField& row : fixed().retiredFields) {
    if (row.condition == condition) return true;
  }
  return false;
}

Unwrapped Error::Unwrap() const { return Unwrapped::One(Condition()); }

bool Error::Is(const vorlane::Error& target) const {
  if (!condition) return false;
  return target == vorlane::Error(kEntityEnvelope.Get());
}

std::string Error::Text() const {
  std::vector<std::string> details;
  if (!Kind.empty()) details.push_back(Kind);
  if (!Path.empty()) details.push_back("at " + Path);
  std::string out = errors::ComposeMessage(Condition(), details, "");
  const size_t shown = std::min<size_t>(Findings.size(), 4);
  for (size_t i = 0; i < shown; ++i) {
    const Finding& f = Findings[i];
    out += "; ";
    if (Positions) {
      auto at = Positions->find(f.FieldPath);
      if (at != Positions->end() && at->second.Line > 0) out += Sprintf("%d:%d: ", at->second.Line, at->second.Column);
    }
    out += (f.FieldPath.empty() ? std::string("(root)") : f.FieldPath) + ": " + f.Message;
  }
  if (Findings.size() > shown) out += Sprintf("; (+%d more)", Findings.size() - shown);
  const std::string remedy = condition ? advice : std::string("correct the document to match its kind's schema");
  if (!remedy.empty()) out += ". " + remedy;
  return out;
}

std::vector<Kind> Kinds() {
  std::vector<Kind> out;
  for (const auto& [kind, text] : fixed().schemaSource) out.push_back(kind);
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

Result<yaml::NodePtr> ParseDecodable(std::string_view bytes, std::string_view path) {
  auto doc = yaml::Parse(bytes);
  if (!doc) return std::unexpected(Errorf("envelope: parse %s: %w", path, doc.error()));
  if (auto anchor = anchorcycle::Find(doc->get())) {
    return std::unexpected(Errorf(
        "envelope: parse %s: %s", path,
        Sprintf("anchor &%s is aliased by *%s inside its own content, so the document expands without end; point "
                "that alias at content declared outside &%s, or write the content out in full",
                *anchor, *anchor, *anchor)));
  }
  scalariseMappingKeys(**doc);
  return *doc;
}

size_t MaxDocumentBytes(std::string_view kind) {
  if (kind == "VorlaneConfig" || kind == "EntityLock" || kind == "PluginsTrust") return size_t{1} << 20;
  if (kind == "Lockfile") return size_t{8} << 20;
  return size_t{4} << 20;
}

vorlane::Error CheckDocumentSize(std::string_view kind, std::string_view bytes, std::string_view path) {
  const size_t cap = MaxDocumentBytes(kind);
  if (bytes.size() <= cap) return nullptr;
  return Errorf("envelope: %s holds %d bytes, past the cap of %d bytes on one %s document", path, bytes.size(), cap,
                kind);
}

Validated ValidateBytes(std::string_view kind, std::string_view bytes, std::string_view path) {
  return validateBytes(kind, "", bytes, path);
}

Validated ValidateBytesWithholdingEvery(std::string_view kind, std::string_view bytes, std::string_view path,
                                        std::string_view reason) {
  return validateBytes(kind, reason, bytes, path);
}

Result<std::vector<Finding>> ValidateInstance(std::string_view kind, const types::Any& value) {
  return validateInstance(kind, "", value);
}

Result<std::vector<Finding>> ValidateInstanceWithholdingEvery(std::string_view kind, const types::Any& value,
                                                              std::string_view reason) {
  return validateInstance(kind, reason, value);
}

}  // namespace vorlane::validator::envelope
