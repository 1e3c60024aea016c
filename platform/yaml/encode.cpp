#include "platform/yaml/encode.h"

#include <vector>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/utf8.h"
#include "platform/yaml/emitter.h"
#include "platform/yaml/encode_resolve.h"

namespace vorlane::yaml {
namespace {

using detail::Event;
using detail::EventType;
using detail::ScalarStyle;

constexpr std::string_view kLongTagPrefix = "tag:yaml.org,2002:";

std::string shortTag(const std::string& tag) {
  if (tag.starts_with(kLongTagPrefix)) return "!!" + tag.substr(kLongTagPrefix.size());
  return tag;
}

std::string longTag(const std::string& tag) {
  if (tag.starts_with("!!")) return std::string(kLongTagPrefix) + tag.substr(2);
  return tag;
}

// Invalid UTF-8 travels as !!binary, in lines of 70 base64 characters when it needs more than one.
std::string base64Lines(const std::string& s) {
  constexpr size_t kLineLen = 70;
  std::string enc = base64::StdEncoding.EncodeToString(std::string_view(s));
  bool several = enc.size() / kLineLen + 1 > 1;
  std::string out;
  for (size_t i = 0; i < enc.size(); i += kLineLen) {
    out.append(enc, i, kLineLen);
    if (several) out.push_back('\n');
  }
  return out;
}

// Turns a tree into the emitter's events, feeding them one by one so that errors come in the same
// order as the reference's (some are found while converting, some while writing).
class Converter {
 public:
  explicit Converter(detail::Emitter& emitter) : emitter_(emitter) {}

  Error Emit(Event e) { return emitter_.Emit(std::move(e)); }

  Error Document(const Node& node) {
    if (node.kind == Kind::kDocument) return convert(node, "");
    Event start{.type = EventType::kDocumentStart};
    start.implicit = true;
    if (Error err = Emit(std::move(start))) return err;
    if (Error err = convert(node, "")) return err;
    Event end{.type = EventType::kDocumentEnd};
    end.implicit = true;
    return Emit(std::move(end));
  }

 private:
  Error nullScalar() {
    Event e{.type = EventType::kScalar, .value = "null"};
    e.implicit = e.quotedImplicit = true;
    e.scalarStyle = ScalarStyle::kPlain;
    return Emit(std::move(e));
  }

  // tail: the foot comment of the previous key of the same mapping, written before this node.
  Error convert(const Node& node, const std::string& tail) {
    if (node.kind == Kind::kZero && node.IsZero()) return nullScalar();

    // A tag that was not written explicitly is dropped where leaving it out reads back the same.
    std::string tag = node.tag;
    std::string stag = shortTag(tag);
    bool forceQuoting = false;
    if (!tag.empty() && !Has(node.style, Style::kTagged)) {
      if (node.kind == Kind::kScalar) {
        if (stag == "!!str" && Has(node.style, Style::kSingleQuoted | Style::kDoubleQuoted |
                                                   Style::kLiteral | Style::kFolded)) {
          tag.clear();
        } else {
          std::string rtag = ResolvePlainTag(node.value);
          if (rtag == stag) {
            tag.clear();
          } else if (stag == "!!str") {
            tag.clear();
            forceQuoting = true;
          }
        }
      } else if ((node.kind == Kind::kMapping && stag == "!!map") ||
                 (node.kind == Kind::kSequence && stag == "!!seq")) {
        tag.clear();
      }
    }

    switch (node.kind) {
      case Kind::kDocument: {
        Event start{.type = EventType::kDocumentStart};
        start.implicit = true;
        start.headComment = node.headComment;
        if (Error err = Emit(std::move(start))) return err;
        for (const NodePtr& child : node.content) {
          if (Error err = convert(*child, "")) return err;
        }
        Event end{.type = EventType::kDocumentEnd};
        end.implicit = true;
        end.footComment = node.footComment;
        return Emit(std::move(end));
      }
      case Kind::kSequence: {
        Event start{.type = EventType::kSequenceStart, .anchor = node.anchor, .tag = longTag(tag)};
        start.implicit = tag.empty();
        start.flow = Has(node.style, Style::kFlow);
        start.headComment = node.headComment;
        if (Error err = Emit(std::move(start))) return err;
        for (const NodePtr& child : node.content) {
          if (Error err = convert(*child, "")) return err;
        }
        Event end{.type = EventType::kSequenceEnd};
        end.lineComment = node.lineComment;
        end.footComment = node.footComment;
        return Emit(std::move(end));
      }
      case Kind::kMapping: {
        Event start{.type = EventType::kMappingStart, .anchor = node.anchor, .tag = longTag(tag)};
        start.implicit = tag.empty();
        start.flow = Has(node.style, Style::kFlow);
        start.tailComment = tail;
        start.headComment = node.headComment;
        if (Error err = Emit(std::move(start))) return err;
        // A key's foot comment can only be written once its value is complete: it travels to the
        // next key, or to the mapping's end.
        std::string pending;
        for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
          const Node& key = *node.content[i];
          if (key.footComment.empty()) {
            if (Error err = convert(key, pending)) return err;
          } else {
            Node copy = key;
            copy.footComment.clear();
            if (Error err = convert(copy, pending)) return err;
          }
          pending = key.footComment;
          if (Error err = convert(*node.content[i + 1], "")) return err;
        }
        Event end{.type = EventType::kMappingEnd};
        end.tailComment = pending;
        end.lineComment = node.lineComment;
        end.footComment = node.footComment;
        return Emit(std::move(end));
      }
      case Kind::kAlias: {
        Event e{.type = EventType::kAlias, .anchor = node.value};
        e.headComment = node.headComment;
        e.lineComment = node.lineComment;
        e.footComment = node.footComment;
        return Emit(std::move(e));
      }
      case Kind::kScalar: {
        std::string value = node.value;
        if (!utf8::ValidString(value)) {
          if (stag == "!!binary") {
            return New("yaml: explicitly tagged !!binary data must be base64-encoded");
          }
          if (!stag.empty()) return Errorf("yaml: cannot marshal invalid UTF-8 data as %s", stag);
          tag = "!!binary";
          value = base64Lines(value);
        }
        ScalarStyle style = ScalarStyle::kPlain;
        if (Has(node.style, Style::kDoubleQuoted)) {
          style = ScalarStyle::kDoubleQuoted;
        } else if (Has(node.style, Style::kSingleQuoted)) {
          style = ScalarStyle::kSingleQuoted;
        } else if (Has(node.style, Style::kLiteral)) {
          style = ScalarStyle::kLiteral;
        } else if (Has(node.style, Style::kFolded)) {
          style = ScalarStyle::kFolded;
        } else if (value.find('\n') != std::string::npos) {
          style = ScalarStyle::kLiteral;
        } else if (forceQuoting) {
          style = ScalarStyle::kDoubleQuoted;
        }
        Event e{.type = EventType::kScalar, .anchor = node.anchor, .value = std::move(value)};
        e.implicit = e.quotedImplicit = tag.empty();
        if (!tag.empty()) e.tag = longTag(tag);
        e.scalarStyle = style;
        e.headComment = node.headComment;
        e.lineComment = node.lineComment;
        e.footComment = node.footComment;
        e.tailComment = tail;
        return Emit(std::move(e));
      }
      case Kind::kZero: break;
    }
    return Errorf("yaml: cannot encode node with unknown kind %d", static_cast<uint32_t>(node.kind));
  }

  detail::Emitter& emitter_;
};

Error emitterError(Error err) {
  // The emitter's problems carry no prefix of their own; conversion errors already have it.
  std::string text = err.Text();
  if (text.starts_with("yaml: ")) return err;
  return New("yaml: " + text);
}

}  // namespace

Encoder::Encoder() = default;
Encoder::~Encoder() = default;

void Encoder::SetIndent(int spaces) { indent_ = spaces; }

Error Encoder::fail(Error err) {
  failed_ = emitterError(std::move(err));
  return failed_;
}

Error Encoder::Encode(const Node& node) {
  if (failed_) return failed_;
  if (closed_) return fail(New("encoder is closed"));
  if (!started_) {
    if (indent_ < 0) return fail(New("cannot indent to a negative number of spaces"));
    emitter_ = std::make_unique<detail::Emitter>(indent_ == 0 ? kDefaultIndent : indent_);
    started_ = true;
    if (Error err = emitter_->Emit(Event{.type = EventType::kStreamStart})) return fail(err);
  }
  Converter conv(*emitter_);
  if (Error err = conv.Document(node)) return fail(err);
  return {};
}

Result<std::string> Encoder::Close() {
  if (failed_) return std::unexpected(failed_);
  if (closed_) return std::unexpected(fail(New("encoder is closed")));
  closed_ = true;
  // Closing a stream that never started is the reference's error too.
  if (!started_) return std::unexpected(fail(New("expected STREAM-START")));
  // Closing never writes the "..." end marker.
  emitter_->ClearOpenEnded();
  if (Error err = emitter_->Emit(Event{.type = EventType::kStreamEnd})) return std::unexpected(fail(err));
  return std::move(emitter_->Output());
}

Result<std::string> Encode(const Node& node, int indent) {
  Encoder enc;
  enc.SetIndent(indent);
  if (Error err = enc.Encode(node)) return std::unexpected(err);
  return enc.Close();
}

Result<std::string> EncodeStream(std::span<const NodePtr> documents, int indent) {
  Encoder enc;
  enc.SetIndent(indent);
  for (const NodePtr& doc : documents) {
    if (Error err = enc.Encode(*doc)) return std::unexpected(err);
  }
  return enc.Close();
}

}  // namespace vorlane::yaml
