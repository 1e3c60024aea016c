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
// the position of the problem is always kept in the fields.
class SyntaxError final : public ErrorNode {
 public:
  SyntaxError(std::string message, int textLine, int line, int column)
      : Message(std::move(message)), TextLine(textLine), Line(line), Column(column) {}
  std::string Text() const override;

  std::string Message;  // the problem alone ("mapping values are not allowed in this context")
  int TextLine;         // the line the text names, 0 when it names none
  int Line;             // 1-based line of the problem, 0 when unknown
  int Column;           // 1-based column (in characters) of the problem, 0 when unknown
};

// Every document of the stream, as document nodes, in order. An empty stream has none.
Result<std::vector<NodePtr>> ParseStream(std::string_view input);

// The first document of the input as a document node, the later ones left unread, as the
// reference's one-document reading does; a node of the zero kind when the input holds none.
Result<NodePtr> Parse(std::string_view input);

}  // namespace vorlane::yaml
