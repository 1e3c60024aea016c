#include "platform/record/json.h"

namespace vorlane::record::detail {

Error wrapMarshalerError(std::string_view type, const Error& err) {
  return Errorf("json: error calling MarshalJSON for type %s: %w", type, err);
}

void joinPath(std::string& out, const std::vector<std::string_view>& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += path[i];
  }
}

std::string_view classOf(const json::Token& t) {
  switch (t.Kind) {
    case json::TokenKind::kBeginObject: return "object";
    case json::TokenKind::kBeginArray: return "array";
    case json::TokenKind::kString: return "string";
    case json::TokenKind::kNumber: return "number";
    case json::TokenKind::kTrue:
    case json::TokenKind::kFalse: return "bool";
    default: return "null";
  }
}

Error enterContainer(DecodeState& s, const json::Token& t) {
  if (s.depth >= kMaxTypedDepth) return Error::Make<json::DepthError>(kMaxTypedDepth, t.Offset);
  ++s.depth;
  return nullptr;
}

json::ReaderOptions decodeOptions() {
  json::ReaderOptions opt;
  opt.NumbersAsText = true;  // each number is parsed by the type that receives it
  return opt;
}

Error checkValid(std::string_view data) {
  json::Reader r(data, decodeOptions());
  auto raw = r.RawValue();
  if (!raw) {
    if (raw.error() == json::ErrEndOfInput()) {
      return Error::Make<json::SyntaxError>("unexpected end of JSON input", static_cast<int64_t>(data.size()));
    }
    return raw.error();
  }
  if (r.Peek()) return Error::Make<json::SyntaxError>("unexpected data after top-level value", r.Offset());
  return nullptr;
}

}  // namespace vorlane::record::detail
