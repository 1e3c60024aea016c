#include "guests/parser/common/parse.h"

#include "platform/base/fmt.h"
#include "platform/base/utf8.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"

namespace vorlane::parser {

Result<Options> ReadOptions(std::string_view raw, bool withDocuments) {
  Options opt;
  size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\n' || raw[i] == '\r')) ++i;
  if (i == raw.size()) return opt;
  json::Reader r(raw, json::ReaderOptions{.MaxDepth = 64, .NumbersAsText = true});
  auto first = r.Next();
  if (!first) return std::unexpected(Errorf("options: %w", first.error()));
  if (first->Kind != json::TokenKind::kBeginObject) return std::unexpected(New("options: not a JSON object"));
  while (true) {
    auto key = r.Next();
    if (!key) return std::unexpected(Errorf("options: %w", key.error()));
    if (key->Kind == json::TokenKind::kEndObject) break;
    const std::string name(key->Text);
    auto value = r.Next();
    if (!value) return std::unexpected(Errorf("options: %w", value.error()));
    if (name == "spans") {
      if (value->Kind != json::TokenKind::kTrue && value->Kind != json::TokenKind::kFalse) {
        return std::unexpected(New("options: \"spans\" must be a boolean"));
      }
      opt.Spans = value->Kind == json::TokenKind::kTrue;
    } else if (withDocuments && name == "documents") {
      if (value->Kind != json::TokenKind::kString || (value->Text != "one" && value->Text != "all")) {
        return std::unexpected(New("options: \"documents\" must be \"one\" or \"all\""));
      }
      opt.AllDocuments = value->Text == "all";
    } else if (Error err = r.SkipRest(*value)) {
      return std::unexpected(Errorf("options: %w", err));
    }
  }
  auto rest = r.Next();
  if (rest) return std::unexpected(New("options: more than one JSON value"));
  if (!Is(rest.error(), json::ErrEndOfInput())) return std::unexpected(Errorf("options: %w", rest.error()));
  return opt;
}

namespace {

abi::Diagnostic diagnostic(std::string_view severity, std::string_view message, const Position& at,
                           int64_t end, std::string_view code, bool positioned = false) {
  abi::Diagnostic d;
  d.Severity = std::string(severity);
  d.Message = positioned ? std::string(message) : Sprintf("%s at line %d, column %d", message, at.Line, at.Column);
  d.Code = std::string(code);
  // The span covers the byte at the fault (nothing at the end of the input).
  const int64_t endColumn = end > at.Offset ? at.Column + 1 : at.Column;
  d.Location = abi::Location{.Span = abi::Span{at.Offset, end, at.Line, at.Column, at.Line, endColumn},
                             .Line = at.Line};
  return d;
}

}  // namespace

void Halt(abi::ParseOutput& out, std::string_view message, const Position& at, int64_t inputSize,
          std::string_view code) {
  out.Tree.Text = "null";
  out.Spans.clear();
  const int64_t end = at.Offset < inputSize ? at.Offset + 1 : at.Offset;
  out.Diagnostics.push_back(diagnostic("halt", message, at, end, code));
}

void HaltPositioned(abi::ParseOutput& out, std::string_view text, const Position& at, int64_t inputSize,
                    std::string_view code) {
  out.Tree.Text = "null";
  out.Spans.clear();
  const int64_t end = at.Offset < inputSize ? at.Offset + 1 : at.Offset;
  out.Diagnostics.push_back(diagnostic("halt", text, at, end, code, true));
}

void Warn(abi::ParseOutput& out, std::string_view message, const Position& at, std::string_view code) {
  out.Diagnostics.push_back(diagnostic("warn", message, at, at.Offset, code));
}

size_t FirstInvalidUTF8(std::string_view input) {
  if (utf8::ValidString(input)) return std::string_view::npos;
  size_t i = 0;
  while (i < input.size()) {
    const utf8::Decoded d = utf8::DecodeRune(input.substr(i));
    if (d.rune == utf8::kRuneError && d.size <= 1) break;
    i += static_cast<size_t>(d.size);
  }
  return i;
}

void AppendPointer(std::string& pointer, std::string_view token) {
  pointer.push_back('/');
  for (char c : token) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer.push_back(c);
    }
  }
}

abi::ParseOutput WrongFormat(std::string_view parser, std::string_view format) {
  abi::ParseOutput out;
  out.Tree.Text = "null";
  out.Error = Sprintf("the %s parser does not parse format %q", parser, format);
  return out;
}

}  // namespace vorlane::parser
