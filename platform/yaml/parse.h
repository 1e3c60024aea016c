#pragma once

// Parsing YAML 1.2 streams into node trees (node.h), with the positions, styles, tags and
// comments Go's gopkg.in/yaml.v3 gives, and its error texts.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::yaml {

// Collections nested deeper than this are refused.
inline constexpr int kMaxDepth = 10000;

// A document that cannot be read. Text() is the reference's message, "yaml: line 3: mapping
// values are not allowed in this context", with the line only where the reference gives one;
// the position of the problem is always kept in the fields, and that of its context where there
// is one.
class SyntaxError final : public ErrorNode {
 public:
  SyntaxError(std::string message, int textLine, int line, int column)
      : Message(std::move(message)), TextLine(textLine), Line(line), Column(column) {}
  std::string Text() const override;

  // Where a reader points the author: the context where the reference names its line (a key
  // missing its ':' is named where the key starts, an unclosed flow collection where it opens),
  // else the problem.
  bool AtContext() const { return !Context.empty() && ContextLine > 1; }
  int ReportedLine() const { return AtContext() ? ContextLine : Line; }
  int ReportedColumn() const { return AtContext() ? ContextColumn : Column; }
  // The message with its context: "while scanning a simple key at line 3, column 3: could not
  // find expected ':'" where reported at the context, else the message alone.
  std::string Described() const;

  std::string Message;  // the problem alone ("mapping values are not allowed in this context")
  int TextLine;         // the line the text names, 0 when it names none
  int Line;             // 1-based line of the problem, 0 when unknown
  int Column;           // 1-based column (in characters) of the problem, 0 when unknown
  std::string Context;  // "while scanning a simple key", or empty
  int ContextLine = 0, ContextColumn = 0;  // 1-based, 0 when there is no context
  // The reference's parser, not its scanner, failed: its text then counts lines from 0.
  bool ParserFailure = false;
};

// Every document of the stream, as document nodes, in order. An empty stream has none.
Result<std::vector<NodePtr>> ParseStream(std::string_view input);

// The first document of the input as a document node, the later ones left unread, as the
// reference's one-document reading does; a node of the zero kind when the input holds none.
Result<NodePtr> Parse(std::string_view input);

}  // namespace vorlane::yaml
