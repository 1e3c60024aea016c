#include "pkg/types/untyped.h"

#include "pkg/types/orderedmap.h"
#include "platform/base/strconv.h"
#include "platform/json/reader.h"
#include "platform/record/custom.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

namespace vorlane::types {

namespace {

Result<Any> plainValue(json::Reader& r, int depth) {
  auto t = r.Next();
  if (!t) return std::unexpected(t.error());
  switch (t->Kind) {
    case json::TokenKind::kString: return Any(std::string(t->Text));
    case json::TokenKind::kNumber:
      if (t->NumberIsText) return Any(NumberText{std::string(t->Text)});
      return Any(t->Number);
    case json::TokenKind::kTrue: return Any(true);
    case json::TokenKind::kFalse: return Any(false);
    case json::TokenKind::kNull: return Any();
    case json::TokenKind::kBeginArray: {
      List list;
      while (r.More()) {
        auto v = plainValue(r, depth + 1);
        if (!v) return v;
        list.push_back(std::move(*v));
      }
      if (auto close = r.Next(); !close) return std::unexpected(close.error());
      return Any(std::move(list));
    }
    case json::TokenKind::kBeginObject: {
      PlainMap m;
      while (r.More()) {
        auto key = r.Next();
        if (!key) return std::unexpected(key.error());
        std::string name(key->Text);
        auto v = plainValue(r, depth + 1);
        if (!v) return v;
        m.insert_or_assign(std::move(name), std::move(*v));
      }
      if (auto close = r.Next(); !close) return std::unexpected(close.error());
      return Any(std::move(m));
    }
    default: return std::unexpected(Errorf("json: unexpected token %v", *t));
  }
}

// Go's message for an untyped list that meets another kind of value.
Error notAList(std::string_view value, int64_t offset) {
  auto e = std::make_shared<json::UnmarshalTypeError>();
  e->Value = std::string(value);
  e->Type = "[]interface {}";
  e->Kind = json::ExpectedKind::kList;
  e->ElemType = "interface {}";
  e->Offset = offset;
  return Error(std::move(e));
}

std::string_view classOf(const Any& v) {
  switch (v.GetKind()) {
    case Any::Kind::kBool: return "bool";
    case Any::Kind::kText: return "string";
    case Any::Kind::kPlainMap:
    case Any::Kind::kMap: return "object";
    default: return "number";
  }
}

}  // namespace

Result<Any> DecodePlainJSON(std::string_view text) {
  json::ReaderOptions opts;
  opts.MaxDepth = record::kMaxTypedDepth;
  json::Reader r(text, opts);
  return plainValue(r, 0);
}

Result<Any> DecodePlainJSONNumberText(std::string_view text) {
  json::ReaderOptions opts;
  opts.MaxDepth = record::kMaxTypedDepth;
  opts.NumbersAsText = true;
  json::Reader r(text, opts);
  return plainValue(r, 0);
}

Error UntypedCodec::UnmarshalJSON(std::string_view text, Any& out) {
  auto v = DecodePlainJSON(text);
  if (!v) return v.error();
  out = std::move(*v);
  return nullptr;
}

Error UntypedCodec::UnmarshalJSON(std::string_view text, List& out) {
  auto v = DecodePlainJSON(text);
  if (!v) return v.error();
  if (v->IsAbsent()) {
    out.clear();
    return nullptr;
  }
  List* list = v->As<List>();
  if (list == nullptr) return notAList(classOf(*v), 0);
  out = std::move(*list);
  return nullptr;
}

Result<std::string> UntypedCodec::MarshalJSON(const Any& v) {
  std::string out;
  if (Error err = encodeJSONValue(out, v)) return std::unexpected(err);
  return out;
}

Result<std::string> UntypedCodec::MarshalJSON(const List& v) { return MarshalJSON(Any(v)); }

Error UntypedCodec::UnmarshalYAML(const yaml::Node& n, Any& out) {
  record::Custom::YAMLState s;
  auto v = detail::decodeYAMLAnyPlain(n, s);
  if (!v) return v.error();
  out = std::move(*v);
  return nullptr;
}

Error UntypedCodec::UnmarshalYAML(const yaml::Node& n, List& out) {
  if (n.kind != yaml::Kind::kSequence) {
    record::Custom::YAMLState s;
    std::string tag = n.ShortTag();
    record::Custom::TypeMismatch(s, n, tag, "[]interface {}");
    return record::Custom::YAMLResult(s);
  }
  Any v;
  if (Error err = UnmarshalYAML(n, v)) return err;
  if (List* list = v.As<List>()) out = std::move(*list);
  return nullptr;
}

Result<yaml::NodePtr> UntypedCodec::MarshalYAML(const Any& v) { return detail::encodeYAMLAny(v); }

Result<yaml::NodePtr> UntypedCodec::MarshalYAML(const List& v) { return detail::encodeYAMLAny(Any(v)); }

bool UntypedCodec::IsEmpty(const Any& v) {
  // Go's omitempty on an interface member: only a nil interface is empty.
  return v.IsAbsent();
}

}  // namespace vorlane::types
