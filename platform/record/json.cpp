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

Error atValue(const DecodeState& s, std::string_view raw, Error err) {
  const int64_t base = raw.data() - s.reader.Input().data();
  if (!err || base == 0) return err;
  // Only a failure that is itself one of these: a wrapper around one keeps its own text.
  const ErrorNode* n = err.Node();
  if (const auto* e = dynamic_cast<const json::SyntaxError*>(n)) {
    return Error::Make<json::SyntaxError>(e->Msg, e->Offset + base);
  }
  if (const auto* e = dynamic_cast<const json::DuplicateKeyError*>(n); e != nullptr && e->Offset >= 0) {
    return Error::Make<json::DuplicateKeyError>(e->Key, e->Offset + base);
  }
  if (const auto* e = dynamic_cast<const json::DepthError*>(n)) {
    return Error::Make<json::DepthError>(e->MaxDepth, e->Offset + base);
  }
  return err;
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

Error unknownField(std::string_view name) { return Errorf("json: unknown field %q", name); }

Result<size_t> firstValueEnd(std::string_view data) {
  static const Error eof = New("EOF");
  static const Error unexpectedEOF = New("unexpected EOF");
  json::Reader r(data, decodeOptions());
  auto raw = r.RawValue();
  if (raw) return static_cast<size_t>(raw->data() - data.data()) + raw->size();
  if (raw.error() == json::ErrEndOfInput()) {
    return std::unexpected(strings::TrimLeft(data, " \t\r\n").empty() ? eof : unexpectedEOF);
  }
  const auto* e = As<json::SyntaxError>(raw.error());
  if (e == nullptr) return std::unexpected(raw.error());
  if (e->Offset >= static_cast<int64_t>(data.size())) return std::unexpected(unexpectedEOF);
  // The reader looks one token past a top-level scalar; what it found there is not ours to judge.
  if (e->Msg.ends_with("after top-level value")) return static_cast<size_t>(e->Offset);
  return std::unexpected(raw.error());
}

}  // namespace vorlane::record::detail
