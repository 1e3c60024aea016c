#include "platform/yaml/parse.h"

#include <unordered_map>
#include <utility>

#include "platform/base/strconv.h"
#include "platform/yaml/parser.h"
#include "platform/yaml/reader.h"
#include "platform/yaml/resolve.h"

namespace vorlane::yaml {

namespace {

using detail::Event;
using detail::EventType;
using detail::ScalarStyle;

Error syntaxError(std::string message, int textLine, int line, int column) {
  return Error::Make<SyntaxError>(std::move(message), textLine, line, column);
}

Error fromScanError(const detail::ScanError& e) { return detail::SyntaxErrorOf(e); }

// Line and column (1-based, in characters) of a byte offset.
void positionOf(std::string_view text, size_t offset, int& line, int& column) {
  line = 1;
  column = 1;
  for (size_t i = 0; i < offset && i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      line++;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      column++;
    }
  }
}

class Builder {
 public:
  explicit Builder(std::string text) : parser_(std::move(text)) {}

  // The next document, or a null handle at the end of the stream.
  Result<NodePtr> Document();

 private:
  bool peek();
  void consume() { haveEvent_ = false; }
  NodePtr makeNode(Kind kind, std::string_view defaultTag, const std::string& tag, std::string value);
  Result<NodePtr> node();
  Error parserError() { return fromScanError(parser_.error()); }

  detail::Parser parser_;
  Event event_;
  bool haveEvent_ = false;
  bool started_ = false;
  std::unordered_map<std::string, Node*> anchors_;
};

bool Builder::peek() {
  if (haveEvent_) return true;
  if (!parser_.Next(event_) || parser_.error().set) return false;
  haveEvent_ = true;
  return true;
}

NodePtr Builder::makeNode(Kind kind, std::string_view defaultTag, const std::string& tag, std::string value) {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  if (!tag.empty() && tag != "!") {
    n->tag = ShortTagOf(tag);
    n->style = Style::kTagged;
  } else if (!defaultTag.empty()) {
    n->tag = std::string(defaultTag);
  } else if (kind == Kind::kScalar) {
    n->tag = ResolveTag(value);
  }
  n->value = std::move(value);
  n->line = event_.start.line + 1;
  n->column = event_.start.column + 1;
  n->headComment = std::move(event_.headComment);
  n->lineComment = std::move(event_.lineComment);
  n->footComment = std::move(event_.footComment);
  return n;
}

Result<NodePtr> Builder::Document() {
  if (!started_) {
    if (!peek()) return std::unexpected(parserError());
    consume();  // the stream start
    started_ = true;
  }
  if (!peek()) return std::unexpected(parserError());
  if (event_.type == EventType::kStreamEnd) return NodePtr();
  // Anchors name nodes of their own document only.
  anchors_.clear();
  NodePtr doc = makeNode(Kind::kDocument, "", "", "");
  consume();
  auto root = node();
  if (!root) return std::unexpected(root.error());
  doc->content.push_back(std::move(*root));
  if (!peek()) return std::unexpected(parserError());
  if (event_.type == EventType::kDocumentEnd) doc->footComment = std::move(event_.footComment);
  consume();
  return doc;
}

// One node and everything under it, built with an explicit stack: nesting depth costs heap,
// never native stack.
Result<NodePtr> Builder::node() {
  struct Frame {
    NodePtr node;
    bool mapping;
    bool block;
  };
  std::vector<Frame> stack;
  NodePtr result;

  auto attach = [&](NodePtr child) {
    if (stack.empty()) {
      result = std::move(child);
      return;
    }
    Frame& parent = stack.back();
    std::vector<NodePtr>& content = parent.node->content;
    content.push_back(std::move(child));
    if (!parent.mapping) return;
    Node& added = *content.back();
    if (content.size() % 2 == 1) {
      // A key's foot comment, when dedented, is the foot of the value before it.
      if (parent.block && !added.footComment.empty() && content.size() > 2) {
        content[content.size() - 3]->footComment = std::move(added.footComment);
        added.footComment.clear();
      }
    } else {
      Node& key = *content[content.size() - 2];
      if (key.footComment.empty() && !added.footComment.empty()) {
        key.footComment = std::move(added.footComment);
        added.footComment.clear();
      }
    }
  };

  for (;;) {
    if (!peek()) return std::unexpected(parserError());
    switch (event_.type) {
      case EventType::kScalar: {
        Style style = Style::kNone;
        switch (event_.style) {
          case ScalarStyle::kDoubleQuoted: style = Style::kDoubleQuoted; break;
          case ScalarStyle::kSingleQuoted: style = Style::kSingleQuoted; break;
          case ScalarStyle::kLiteral: style = Style::kLiteral; break;
          case ScalarStyle::kFolded: style = Style::kFolded; break;
          default: break;
        }
        std::string_view defaultTag;
        if (style == Style::kNone) {
          if (event_.value == "<<") defaultTag = kMergeTag;
        } else {
          defaultTag = kStrTag;
        }
        NodePtr n = makeNode(Kind::kScalar, defaultTag, event_.tag, std::move(event_.value));
        n->style = n->style | style;
        if (!event_.anchor.empty()) {
          n->anchor = event_.anchor;
          anchors_[n->anchor] = n.get();
        }
        consume();
        attach(std::move(n));
        break;
      }
      case EventType::kAlias: {
        NodePtr n = makeNode(Kind::kAlias, "", "", event_.anchor);
        auto it = anchors_.find(n->value);
        if (it == anchors_.end()) {
          if (parser_.referenceFailure().set) return std::unexpected(fromScanError(parser_.referenceFailure()));
          return std::unexpected(
              syntaxError("unknown anchor '" + n->value + "' referenced", 0, n->line, n->column));
        }
        n->alias = it->second;
        consume();
        attach(std::move(n));
        break;
      }
      case EventType::kSequenceStart:
      case EventType::kMappingStart: {
        bool mapping = event_.type == EventType::kMappingStart;
        if (int(stack.size()) >= kMaxDepth) {
          return std::unexpected(syntaxError("exceeded max depth of " + strconv::Itoa(kMaxDepth), event_.start.line + 1,
                                             event_.start.line + 1, event_.start.column + 1));
        }
        NodePtr n = makeNode(mapping ? Kind::kMapping : Kind::kSequence, mapping ? kMapTag : kSeqTag, event_.tag, "");
        if (event_.flow) n->style = n->style | Style::kFlow;
        if (!event_.anchor.empty()) {
          n->anchor = event_.anchor;
          anchors_[n->anchor] = n.get();
        }
        bool block = !event_.flow;
        // Most collections hold a few entries: one allocation for them, not one per doubling.
        n->content.reserve(mapping ? 8 : 4);
        consume();
        stack.push_back(Frame{std::move(n), mapping, block});
        break;
      }
      case EventType::kSequenceEnd:
      case EventType::kMappingEnd: {
        Frame frame = std::move(stack.back());
        stack.pop_back();
        Node& n = *frame.node;
        n.lineComment = std::move(event_.lineComment);
        n.footComment = std::move(event_.footComment);
        if (frame.mapping && frame.block && !n.footComment.empty() && n.content.size() > 1) {
          n.content[n.content.size() - 2]->footComment = std::move(n.footComment);
          n.footComment.clear();
        }
        consume();
        attach(std::move(frame.node));
        break;
      }
      default: {
        auto err = std::make_shared<SyntaxError>("did not find expected node content", event_.start.line,
                                                 event_.start.line + 1, event_.start.column + 1);
        err->ParserFailure = true;
        return std::unexpected(Error(std::move(err)));
      }
    }
    if (stack.empty() && result) return result;
  }
}

Result<std::string> decoded(std::string_view input) {
  // Empty input reads as one empty line, as the reference does.
  if (input.empty()) input = "\n";
  std::string text;
  detail::ReaderError rerr;
  if (!detail::DecodeInput(input, text, rerr)) {
    int line = 0, column = 0;
    positionOf(input, rerr.offset, line, column);
    return std::unexpected(syntaxError(rerr.problem, 0, line, column));
  }
  return text;
}

}  // namespace

namespace detail {

// The reference names the line of the context mark, else of the problem mark; scanner marks
// are reported 1-based, parser marks as they are (0-based), and line 0 is never named.
Error SyntaxErrorOf(const ScanError& e) {
  int textLine = 0;
  if (e.contextMark.line != 0) {
    textLine = e.contextMark.line + (e.scanner ? 1 : 0);
  } else if (e.problemMark.line != 0) {
    textLine = e.problemMark.line + (e.scanner ? 1 : 0);
  }
  std::string message = e.problem.empty() ? "unknown problem parsing YAML content" : e.problem;
  auto err = std::make_shared<SyntaxError>(std::move(message), textLine, e.problemMark.line + 1,
                                           e.problemMark.column + 1);
  err->ParserFailure = !e.scanner;
  if (e.hasContext && !e.context.empty()) {
    err->Context = e.context;
    err->ContextLine = e.contextMark.line + 1;
    err->ContextColumn = e.contextMark.column + 1;
  }
  return Error(std::move(err));
}

}  // namespace detail

std::string SyntaxError::Described() const {
  if (!AtContext()) return Message;
  return Context + " at line " + strconv::Itoa(ContextLine) + ", column " + strconv::Itoa(ContextColumn) + ": " +
         Message;
}

std::string SyntaxError::Text() const {
  if (TextLine > 0) return "yaml: line " + strconv::Itoa(TextLine) + ": " + Message;
  return "yaml: " + Message;
}

Result<std::vector<NodePtr>> ParseStream(std::string_view input) {
  auto text = decoded(input);
  if (!text) return std::unexpected(text.error());
  Builder builder(std::move(*text));
  std::vector<NodePtr> docs;
  for (;;) {
    auto doc = builder.Document();
    if (!doc) return std::unexpected(doc.error());
    if (!*doc) break;
    docs.push_back(std::move(*doc));
  }
  return docs;
}

Result<NodePtr> Parse(std::string_view input) {
  auto text = decoded(input);
  if (!text) return std::unexpected(text.error());
  Builder builder(std::move(*text));
  auto doc = builder.Document();
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return std::make_shared<Node>();
  return std::move(*doc);
}

}  // namespace vorlane::yaml
