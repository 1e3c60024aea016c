// The meta-schema check and the one-call compile of a schema document.

#include "platform/base/fmt.h"
#include "platform/jsonschema/jsonschema.h"

namespace vorlane::jsonschema {

namespace {

// The resolved meta-schema of draft 2020-12, built once.
const Resolved& draftMetaSchema() {
  static const Resolved* r = [] {
    auto s = Read(*MetaSchema(kDraft202012));
    if (!s) Fatal("jsonschema: embedded meta-schema does not read: " + s.error().Text());
    auto res = Resolve(*s);
    if (!res) Fatal("jsonschema: embedded meta-schema does not resolve: " + res.error().Text());
    return new Resolved(std::move(*res));
  }();
  return *r;
}

}  // namespace

Error CheckMetaSchema(const json::Value& doc, const Options& options) {
  std::string uri(kDraft202012);
  if (doc.kind() == json::Value::Kind::kObject) {
    if (const json::Value* s = doc.Find("$schema"); s != nullptr && s->kind() == json::Value::Kind::kString) {
      uri = s->StringValue();
    }
  }
  Error err;
  if (MetaSchema(uri) == MetaSchema(kDraft202012) && MetaSchema(uri) != nullptr) {
    err = draftMetaSchema().ValidateTree(doc);
  } else {
    Schema ref;
    ref.Ref = uri;
    Options o = options;
    o.Keywords.clear();
    auto meta = Resolve(ref, o);
    if (!meta) return Errorf("jsonschema: meta-schema %q: %w", uri, meta.error());
    err = meta->ValidateTree(doc);
  }
  if (!err) return {};
  if (As<TreeError>(err) == nullptr) return err;
  return Error::Make<MetaSchemaError>(err);
}

Result<Resolved> Compile(std::string_view text, const Options& options) {
  auto doc = json::Value::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  if (Error err = CheckMetaSchema(*doc, options)) return std::unexpected(err);
  auto s = Read(*doc);
  if (!s) return std::unexpected(s.error());
  return Resolve(*s, options);
}

}  // namespace vorlane::jsonschema
