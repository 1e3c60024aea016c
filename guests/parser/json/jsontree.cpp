#include "guests/parser/json/jsontree.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace vorlane::parser {

namespace {

struct frame {
  bool object = false;
  size_t pointerBase = 0;
  int64_t count = 0;
  size_t span = 0;  // the container's own span, when spans are kept
  std::unordered_set<std::string> keys;
};

abi::ParseOutput parse(std::string_view input, const Options& options, bool withComments) {
  abi::ParseOutput out;
  ForwardPositions pos(input);
  const auto size = static_cast<int64_t>(input.size());
  auto halt = [&](std::string_view message, int64_t offset, std::string_view code) {
    abi::ParseOutput h;
    Halt(h, message, pos.At(offset), size, code);
    return h;
  };
  const size_t bound = withComments ? kJSONCMaxInput : kJSONMaxInput;
  if (input.size() > bound) {
    return halt(Sprintf("input larger than %d bytes", static_cast<int64_t>(bound)), 0, "input-too-large");
  }
  // Refused as any other byte before the value would be, but named: it is invisible in an editor.
  if (input.starts_with("\xEF\xBB\xBF")) {
    return halt("the input starts with a UTF-8 byte-order mark, which JSON does not allow", 0, "syntax-error");
  }
  json::Reader r(input, json::ReaderOptions{.MaxDepth = kJSONMaxDepth,
                                            .NumbersAsText = true,
                                            .Comments = withComments,
                                            .TrailingCommas = withComments});
  std::string tree;
  tree.reserve(input.size());
  std::vector<frame> stack;
  std::string pointer;
  bool done = false;
  while (!done) {
    auto tok = r.Next();
    if (!tok) {
      const Error& err = tok.error();
      if (Is(err, json::ErrEndOfInput())) return halt("unexpected end of JSON input", size, "syntax-error");
      if (const auto* d = As<json::DepthError>(err)) {
        return halt(Sprintf("nesting deeper than %d", kJSONMaxDepth), d->Offset, "nesting-too-deep");
      }
      if (const auto* s = As<json::SyntaxError>(err)) return halt(s->Msg, s->Offset, "syntax-error");
      return halt(err.Text(), r.Offset(), "syntax-error");
    }
    const json::Token& t = *tok;
    if (t.IsKey) {
      frame& f = stack.back();
      std::string key(t.Text);
      if (!f.keys.insert(key).second) return halt(Sprintf("duplicate key %q", key), t.Offset, "duplicate-key");
      if (f.count++ > 0) tree.push_back(',');
      json::AppendString(tree, key, false);
      tree.push_back(':');
      if (options.Spans) {
        pointer.resize(f.pointerBase);
        AppendPointer(pointer, key);
      }
      continue;
    }
    if (t.Kind == json::TokenKind::kEndObject || t.Kind == json::TokenKind::kEndArray) {
      tree.push_back(t.Kind == json::TokenKind::kEndObject ? '}' : ']');
      if (options.Spans) {
        abi::SourceSpan& s = out.Spans[stack.back().span].Span;
        const Position end = pos.At(t.Offset + 1);
        s.EndOffset = end.Offset;
        s.EndLine = end.Line;
        s.EndColumn = end.Column;
        pointer.resize(stack.back().pointerBase);
      }
      stack.pop_back();
      done = stack.empty();
      continue;
    }
    // A value: an array's element, a member's value or the top value.
    if (!stack.empty() && !stack.back().object) {
      frame& f = stack.back();
      if (f.count > 0) tree.push_back(',');
      if (options.Spans) {
        pointer.resize(f.pointerBase);
        AppendPointer(pointer, strconv::Itoa(f.count));
      }
      ++f.count;
    }
    size_t spanIndex = 0;
    if (options.Spans) {
      const Position start = pos.At(t.Offset);
      spanIndex = out.Spans.size();
      out.Spans.push_back(abi::NodeSpan{pointer, SpanOf(start, start)});
    }
    switch (t.Kind) {
      case json::TokenKind::kBeginObject:
      case json::TokenKind::kBeginArray: {
        const bool object = t.Kind == json::TokenKind::kBeginObject;
        tree.push_back(object ? '{' : '[');
        stack.push_back(frame{.object = object, .pointerBase = pointer.size(), .span = spanIndex});
        continue;
      }
      case json::TokenKind::kString:
        json::AppendString(tree, t.Text, false);
        break;
      default:
        tree.append(t.Text.empty() ? t.Raw : t.Text);
        break;
    }
    if (options.Spans) {
      const Position end = pos.At(t.Offset + static_cast<int64_t>(t.Raw.size()));
      abi::SourceSpan& s = out.Spans[spanIndex].Span;
      s.EndOffset = end.Offset;
      s.EndLine = end.Line;
      s.EndColumn = end.Column;
    }
    done = stack.empty();
  }
  auto rest = r.Next();
  if (rest) return halt("invalid character after top-level value", rest->Offset, "syntax-error");
  if (!Is(rest.error(), json::ErrEndOfInput())) {
    if (const auto* s = As<json::SyntaxError>(rest.error())) return halt(s->Msg, s->Offset, "syntax-error");
    return halt(rest.error().Text(), r.Offset(), "syntax-error");
  }
  out.Tree.Text = std::move(tree);
  return out;
}

}  // namespace

abi::ParseOutput ParseJSON(std::string_view input, const Options& options) { return parse(input, options, false); }

abi::ParseOutput ParseJSONC(std::string_view input, const Options& options) { return parse(input, options, true); }

}  // namespace vorlane::parser
