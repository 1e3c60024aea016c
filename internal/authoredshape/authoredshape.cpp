#include "internal/authoredshape/authoredshape.h"

#include <utility>

#include "internal/authoredshape/authoredshape_internal.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"
#include "platform/json/errors.h"

namespace vorlane::authoredshape {

using strings::Contains;
using strings::HasPrefix;
using strings::HasSuffix;
using strings::Join;
using strings::Split;
using strings::TrimPrefix;

namespace {

constexpr std::string_view kOtherPhrase = "a value that is not a number, text, a true/false value, a list or a map";
// Where a shape is expected rather than written, anything is acceptable.
constexpr std::string_view kAnyValue = "a value";

std::optional<Kind> builtinKind(std::string_view name) {
  static constexpr std::string_view numbers[] = {"int",    "int8",   "int16",   "int32",   "int64",
                                                 "uint",   "uint8",  "uint16",  "uint32",  "uint64",
                                                 "uintptr", "float32", "float64", "json.Number"};
  for (std::string_view n : numbers) {
    if (name == n) return KindNumber;
  }
  if (name == "string") return KindText;
  if (name == "bool") return KindTrueFalse;
  if (name == "any" || name == "interface {}") return KindOther;
  return std::nullopt;
}

bool isStructLiteral(std::string_view name) { return HasPrefix(name, "struct {") || HasPrefix(name, "struct{"); }

std::string_view stripReferences(std::string_view name) {
  while (!name.empty() && name.front() == '*') name.remove_prefix(1);
  return name;
}

bool namesMap(std::string_view name) {
  return HasPrefix(name, "map[") || Contains(name, "OrderedMap[") || isStructLiteral(name);
}

// The words of a type's own name: "VersionPin" is "version pin", "JSONPatchOp" "json patch op".
std::string typeWords(std::string_view name) {
  if (auto cut = name.find('['); cut != std::string_view::npos) name = name.substr(0, cut);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  std::vector<Rune> runes;
  for (size_t at = 0; at < name.size();) {
    utf8::Decoded d = utf8::DecodeRune(name.substr(at));
    runes.push_back(d.rune);
    at += d.size;
  }
  std::string out;
  for (size_t i = 0; i < runes.size(); ++i) {
    const Rune r = runes[i];
    if (i > 0 && unicode::IsUpper(r)) {
      const Rune prev = runes[i - 1];
      const bool nextLower = i + 1 < runes.size() && unicode::IsLower(runes[i + 1]);
      if (unicode::IsLower(prev) || unicode::IsDigit(prev) || (unicode::IsUpper(prev) && nextLower)) out += ' ';
    }
    utf8::AppendRune(out, unicode::ToLower(r));
  }
  return out.empty() ? "value" : out;
}

// Only the first byte decides, by design: "an user" is what it gives.
std::string article(std::string_view words) {
  const bool vowel = !words.empty() && std::string_view("aeiou").find(words.front()) != std::string_view::npos;
  return std::string(vowel ? "an " : "a ") + std::string(words);
}

std::string plural(std::string_view name) {
  name = stripReferences(name);
  if (HasPrefix(name, "[]")) return "lists";
  if (namesMap(name)) return "maps";
  if (auto kind = builtinKind(name)) {
    switch (*kind) {
      case KindNumber:
        return "numbers";
      case KindText:
        return "text values";
      case KindTrueFalse:
        return "true/false values";
      default:
        return "values";
    }
  }
  std::string w = typeWords(name);
  if (HasSuffix(w, "s") || HasSuffix(w, "x") || HasSuffix(w, "ch") || HasSuffix(w, "sh")) return w + "es";
  if (HasSuffix(w, "y") && w.size() > 1 && std::string_view("aeiou").find(w[w.size() - 2]) == std::string_view::npos) {
    w.pop_back();
    return w + "ies";
  }
  return w + "s";
}

std::string ofJSONValue(std::string_view cls) {
  if (cls == "string") return "text";
  if (cls == "number" || HasPrefix(cls, "number ")) return "a number";
  if (cls == "bool") return "a true/false value";
  if (cls == "array") return "a list";
  if (cls == "object") return "a map";
  return std::string(kOtherPhrase);
}

// The expected shape of a JSON decode target, from the reader's description of it: the type's
// name in Go's notation and its broad class.
std::string ofReflectType(const json::UnmarshalTypeError& e) {
  const std::string_view type = stripReferences(e.Type);
  if (type.empty() && e.Kind == json::ExpectedKind::kOther) return std::string(kAnyValue);
  switch (e.Kind) {
    case json::ExpectedKind::kList:
      return "a list of " + plural(!e.ElemType.empty() ? std::string_view(e.ElemType) : TrimPrefix(type, "[]"));
    case json::ExpectedKind::kMap:
      return "a map";
    case json::ExpectedKind::kText:
      return "text";
    case json::ExpectedKind::kNumber:
      return "a number";
    case json::ExpectedKind::kBool:
      return "a true/false value";
    case json::ExpectedKind::kValue:
    case json::ExpectedKind::kOther:
      break;
  }
  return std::string(kAnyValue);
}

}  // namespace

namespace detail {

Kind kindOfJSON(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::kNull:
      return KindNone;
    case json::Value::Kind::kBool:
      return KindTrueFalse;
    case json::Value::Kind::kNumber:
      return KindNumber;
    case json::Value::Kind::kString:
      return KindText;
    case json::Value::Kind::kArray:
      return KindList;
    case json::Value::Kind::kObject:
      return KindMap;
  }
  return KindOther;
}

}  // namespace detail

std::string Phrase(Kind kind) {
  switch (kind) {
    case KindNone:
      return "no value";
    case KindNumber:
      return "a number";
    case KindText:
      return "text";
    case KindTrueFalse:
      return "a true/false value";
    case KindList:
      return "a list";
    case KindMap:
      return "a map";
    default:
      return std::string(kOtherPhrase);
  }
}

std::string WrittenWhereExpected(std::string_view written, std::string_view expected) {
  return std::string(written) + " is written where " + std::string(expected) + " is expected";
}

std::string ofYAMLTag(std::string_view tag) {
  static constexpr std::pair<std::string_view, std::string_view> phrases[] = {
      {"!!seq", "a list"},  {"!!str", "text"},      {"!!int", "a number"},   {"!!map", "a map"},
      {"!!bool", "a true/false value"}, {"!!null", "no value"}, {"!!float", "a number"},
      {"!!binary", "text"}, {"!!timestamp", "text"},
  };
  for (const auto& [t, phrase] : phrases) {
    if (tag == t) return std::string(phrase);
  }
  return "a value tagged " + std::string(tag);
}

std::string OfYAMLNode(const yaml::Node* node) {
  // An alias chain is followed to its end; a chain that comes back on itself has no shape.
  for (int hops = 0; node != nullptr && node->kind == yaml::Kind::kAlias; ++hops) {
    if (hops > 1000) return Phrase(KindNone);
    node = node->alias;
  }
  if (node == nullptr) return Phrase(KindNone);
  switch (node->kind) {
    case yaml::Kind::kDocument:
      return node->content.empty() ? Phrase(KindNone) : OfYAMLNode(node->content.front().get());
    case yaml::Kind::kSequence:
      return Phrase(KindList);
    case yaml::Kind::kMapping:
      return Phrase(KindMap);
    default:
      return ofYAMLTag(node->ShortTag());
  }
}

std::string OfTypeName(std::string_view typeName) {
  std::string_view name = stripReferences(typeName);
  if (HasPrefix(name, "[]")) return "a list of " + plural(name.substr(2));
  if (namesMap(name)) return "a map";
  if (auto kind = builtinKind(name)) {
    if (*kind == KindOther) return std::string(kAnyValue);
    return Phrase(*kind);
  }
  return article(typeWords(name));
}

Error describedDecodeError(std::string message) { return Error::Make<describedDecodeErrorNode>(std::move(message)); }

Error DescribeJSONDecodeError(const Error& err) {
  const auto* mismatch = As<json::UnmarshalTypeError>(err);
  if (mismatch == nullptr) return err;
  std::string text = WrittenWhereExpected(ofJSONValue(mismatch->Value), ofReflectType(*mismatch));
  if (!mismatch->Field.empty()) text = strconv::Quote(mismatch->Field) + ": " + text;
  return describedDecodeError(std::move(text));
}

}  // namespace vorlane::authoredshape
