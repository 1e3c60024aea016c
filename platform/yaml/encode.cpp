#include "platform/yaml/encode.h"

#include <utility>
#include <vector>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/utf8.h"
#include "platform/yaml/emitter.h"
#include "platform/yaml/resolve.h"

namespace vorlane::yaml {
namespace {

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
// order as the reference's (some are found while converting, some while writing). The walk keeps
// its own stack: trees as deep as the parser allows must not exhaust the native one.
class Converter {
 public:
  explicit Converter(emit::Emitter& emitter) : emitter_(emitter) {}

  Error Document(const Node& node) {
    if (node.kind == Kind::kDocument) return walk(node);
    emit::Event start{.type = emit::EventType::kDocumentStart};
    start.implicit = true;
    if (Error err = emit(std::move(start))) return err;
    if (Error err = walk(node)) return err;
    emit::Event end{.type = emit::EventType::kDocumentEnd};
    end.implicit = true;
    return emit(std::move(end));
  }

 private:
  // A collection (or document) whose children are being written.
  struct Frame {
    const Node* node;
    bool dropFoot;        // written as a key: its foot comment moves on to the next key
    size_t next = 0;      // the next child
    std::string pending;  // a mapping: the foot comment of the key before
  };

  Error emit(emit::Event e) { return emitter_.Emit(std::move(e)); }

  Error walk(const Node& root) {
    frames_.clear();
    if (Error err = open(root, "", false)) return err;
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      const Node& n = *f.node;
      if (n.kind == Kind::kMapping) {
        if (f.next % 2 == 0 && f.next + 1 < n.content.size()) {
          // A key's foot comment can only be written once its value is complete: it travels to
          // the next key, or to the mapping's end.
          const Node& key = *n.content[f.next++];
          std::string tail = std::exchange(f.pending, key.footComment);
          if (Error err = open(key, tail, !key.footComment.empty())) return err;
          continue;
        }
        if (f.next % 2 == 1) {
          if (Error err = open(*n.content[f.next++], "", false)) return err;
          continue;
        }
      } else if (f.next < n.content.size()) {
        if (Error err = open(*n.content[f.next++], "", false)) return err;
        continue;
      }
      Error err = close(f);
      frames_.pop_back();
      if (err) return err;
    }
    return {};
  }

  // Writes a leaf whole, or a collection's start (its children follow from walk).
  // tail: the foot comment of the previous key of the same mapping, written before this node.
  Error open(const Node& node, const std::string& tail, bool dropFoot) {
    std::string foot = dropFoot ? std::string() : node.footComment;
    if (node.kind == Kind::kZero) {
      Node plain = node;
      if (dropFoot) plain.footComment.clear();
      if (plain.IsZero()) {
        emit::Event e{.type = emit::EventType::kScalar, .value = "null"};
        e.implicit = e.quotedImplicit = true;
        e.scalarStyle = emit::ScalarStyle::kPlain;
        return emit(std::move(e));
      }
    }

    // A tag that was not written explicitly is dropped where leaving it out reads back the same.
    std::string tag = node.tag;
    std::string stag = ShortTagOf(tag);
    bool forceQuoting = false;
    if (!tag.empty() && !Has(node.style, Style::kTagged)) {
      if (node.kind == Kind::kScalar) {
        if (stag == kStrTag && Has(node.style, Style::kSingleQuoted | Style::kDoubleQuoted |
                                                   Style::kLiteral | Style::kFolded)) {
          tag.clear();
        } else {
          std::string rtag = ResolveTag(node.value);
          if (rtag == stag) {
            tag.clear();
          } else if (stag == kStrTag) {
            tag.clear();
            forceQuoting = true;
          }
        }
      } else if ((node.kind == Kind::kMapping && stag == kMapTag) ||
                 (node.kind == Kind::kSequence && stag == kSeqTag)) {
        tag.clear();
      }
    }

    switch (node.kind) {
      case Kind::kDocument: {
        emit::Event start{.type = emit::EventType::kDocumentStart};
        start.implicit = true;
        start.headComment = node.headComment;
        frames_.push_back({&node, dropFoot});
        return emit(std::move(start));
      }
      case Kind::kSequence:
      case Kind::kMapping: {
        bool mapping = node.kind == Kind::kMapping;
        emit::Event start{.type = mapping ? emit::EventType::kMappingStart : emit::EventType::kSequenceStart,
                    .anchor = node.anchor,
                    .tag = LongTagOf(tag)};
        start.implicit = tag.empty();
        start.flow = Has(node.style, Style::kFlow);
        if (mapping) start.tailComment = tail;  // a sequence key drops it, as the reference does
        start.headComment = node.headComment;
        frames_.push_back({&node, dropFoot});
        return emit(std::move(start));
      }
      case Kind::kAlias: {
        emit::Event e{.type = emit::EventType::kAlias, .anchor = node.value};
        e.headComment = node.headComment;
        e.lineComment = node.lineComment;
        e.footComment = foot;
        return emit(std::move(e));
      }
      case Kind::kScalar: {
        std::string value = node.value;
        if (!utf8::ValidString(value)) {
          if (stag == kBinaryTag) {
            return New("yaml: explicitly tagged !!binary data must be base64-encoded");
          }
          if (!stag.empty()) return Errorf("yaml: cannot marshal invalid UTF-8 data as %s", stag);
          tag = std::string(kBinaryTag);
          value = base64Lines(value);
        }
        emit::ScalarStyle style = emit::ScalarStyle::kPlain;
        if (Has(node.style, Style::kDoubleQuoted)) {
          style = emit::ScalarStyle::kDoubleQuoted;
        } else if (Has(node.style, Style::kSingleQuoted)) {
          style = emit::ScalarStyle::kSingleQuoted;
        } else if (Has(node.style, Style::kLiteral)) {
          style = emit::ScalarStyle::kLiteral;
        } else if (Has(node.style, Style::kFolded)) {
          style = emit::ScalarStyle::kFolded;
        } else if (value.find('\n') != std::string::npos) {
          style = emit::ScalarStyle::kLiteral;
        } else if (forceQuoting) {
          style = emit::ScalarStyle::kDoubleQuoted;
        }
        emit::Event e{.type = emit::EventType::kScalar, .anchor = node.anchor, .value = std::move(value)};
        e.implicit = e.quotedImplicit = tag.empty();
        if (!tag.empty()) e.tag = LongTagOf(tag);
        e.scalarStyle = style;
        e.headComment = node.headComment;
        e.lineComment = node.lineComment;
        e.footComment = foot;
        e.tailComment = tail;
        return emit(std::move(e));
      }
      case Kind::kZero: break;
    }
    return Errorf("yaml: cannot encode node with unknown kind %d", static_cast<uint32_t>(node.kind));
  }

  Error close(const Frame& f) {
    const Node& n = *f.node;
    std::string foot = f.dropFoot ? std::string() : n.footComment;
    emit::Event end;
    switch (n.kind) {
      case Kind::kDocument:
        end.type = emit::EventType::kDocumentEnd;
        end.implicit = true;
        end.footComment = foot;
        return emit(std::move(end));
      case Kind::kSequence: end.type = emit::EventType::kSequenceEnd; break;
      default:
        end.type = emit::EventType::kMappingEnd;
        end.tailComment = f.pending;
        break;
    }
    end.lineComment = n.lineComment;
    end.footComment = foot;
    return emit(std::move(end));
  }

  emit::Emitter& emitter_;
  std::vector<Frame> frames_;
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
    emitter_ = std::make_unique<emit::Emitter>(indent_ == 0 ? kDefaultIndent : indent_);
    started_ = true;
    if (Error err = emitter_->Emit(emit::Event{.type = emit::EventType::kStreamStart})) return fail(err);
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
  if (Error err = emitter_->Emit(emit::Event{.type = emit::EventType::kStreamEnd})) return std::unexpected(fail(err));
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
