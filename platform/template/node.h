#pragma once

// The parse tree, open to inspection: the node kinds of Go's text/template/parse, each with its
// byte position in the text and the tree it belongs to (for error context).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::tmpl {

class Tree;

enum class NodeType : uint8_t {
  kText,
  kAction,
  kBool,
  kChain,
  kCommand,
  kDot,
  kField,
  kIdentifier,
  kIf,
  kList,
  kNil,
  kNumber,
  kPipe,
  kRange,
  kString,
  kTemplate,
  kVariable,
  kWith,
  kComment,
  kBreak,
  kContinue,
  // Only while parsing; never in a finished tree.
  kElse,
  kEnd,
};

// A byte offset into the template text.
using Pos = size_t;

class Node {
 public:
  Node(NodeType type, Pos pos, const Tree* tree) : type_(type), pos_(pos), tree_(tree) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeType Type() const { return type_; }
  Pos Position() const { return pos_; }
  const Tree* tree() const { return tree_; }
  // The node written back as template text, as Go's String().
  std::string String() const;
  virtual void WriteTo(std::string& out) const = 0;

 private:
  NodeType type_;
  Pos pos_;
  const Tree* tree_;
};

using NodePtr = std::unique_ptr<Node>;

class ListNode final : public Node {
 public:
  ListNode(Pos pos, const Tree* t) : Node(NodeType::kList, pos, t) {}
  std::vector<NodePtr> Nodes;
  void WriteTo(std::string& out) const override;
};

class TextNode final : public Node {
 public:
  TextNode(Pos pos, const Tree* t, std::string_view text) : Node(NodeType::kText, pos, t), Text(text) {}
  std::string_view Text;  // borrows the tree's text
  void WriteTo(std::string& out) const override;
};

class CommentNode final : public Node {
 public:
  CommentNode(Pos pos, const Tree* t, std::string_view text) : Node(NodeType::kComment, pos, t), Text(text) {}
  std::string_view Text;
  void WriteTo(std::string& out) const override;
};

class CommandNode final : public Node {
 public:
  CommandNode(Pos pos, const Tree* t) : Node(NodeType::kCommand, pos, t) {}
  std::vector<NodePtr> Args;  // the function or first operand, then the arguments
  void WriteTo(std::string& out) const override;
};

// A function name.
class IdentifierNode final : public Node {
 public:
  IdentifierNode(Pos pos, const Tree* t, std::string ident) : Node(NodeType::kIdentifier, pos, t), Ident(std::move(ident)) {}
  std::string Ident;
  void WriteTo(std::string& out) const override;
};

// $x, $x.Field.Other: the variable name (with its $) and then the fields.
class VariableNode final : public Node {
 public:
  VariableNode(Pos pos, const Tree* t, std::vector<std::string> ident)
      : Node(NodeType::kVariable, pos, t), Ident(std::move(ident)) {}
  std::vector<std::string> Ident;
  void WriteTo(std::string& out) const override;
};

class PipeNode final : public Node {
 public:
  PipeNode(Pos pos, const Tree* t, int line) : Node(NodeType::kPipe, pos, t), Line(line) {}
  int Line;
  bool IsAssign = false;                             // = rather than :=
  std::vector<std::unique_ptr<VariableNode>> Decl;   // declared variables, in lexical order
  std::vector<std::unique_ptr<CommandNode>> Cmds;
  void WriteTo(std::string& out) const override;
};

class ActionNode final : public Node {
 public:
  ActionNode(Pos pos, const Tree* t, int line, std::unique_ptr<PipeNode> pipe)
      : Node(NodeType::kAction, pos, t), Line(line), Pipe(std::move(pipe)) {}
  int Line;
  std::unique_ptr<PipeNode> Pipe;
  void WriteTo(std::string& out) const override;
};

class DotNode final : public Node {
 public:
  DotNode(Pos pos, const Tree* t) : Node(NodeType::kDot, pos, t) {}
  void WriteTo(std::string& out) const override;
};

class NilNode final : public Node {
 public:
  NilNode(Pos pos, const Tree* t) : Node(NodeType::kNil, pos, t) {}
  void WriteTo(std::string& out) const override;
};

// .A.B: the field names without their dots.
class FieldNode final : public Node {
 public:
  FieldNode(Pos pos, const Tree* t, std::vector<std::string> ident) : Node(NodeType::kField, pos, t), Ident(std::move(ident)) {}
  std::vector<std::string> Ident;
  void WriteTo(std::string& out) const override;
};

// (pipeline).A.B or another term followed by fields.
class ChainNode final : public Node {
 public:
  ChainNode(Pos pos, const Tree* t, NodePtr node) : Node(NodeType::kChain, pos, t), Receiver(std::move(node)) {}
  NodePtr Receiver;               // Go's Node
  std::vector<std::string> Field;
  void WriteTo(std::string& out) const override;
};

class BoolNode final : public Node {
 public:
  BoolNode(Pos pos, const Tree* t, bool v) : Node(NodeType::kBool, pos, t), True(v) {}
  bool True;
  void WriteTo(std::string& out) const override;
};

class NumberNode final : public Node {
 public:
  NumberNode(Pos pos, const Tree* t, std::string_view text) : Node(NodeType::kNumber, pos, t), Text(text) {}
  bool IsInt = false;
  bool IsUint = false;
  bool IsFloat = false;
  bool IsComplex = false;
  int64_t Int64 = 0;
  uint64_t Uint64 = 0;
  double Float64 = 0;
  double Real = 0, Imag = 0;  // the complex value
  std::string_view Text;
  void WriteTo(std::string& out) const override;
};

class StringNode final : public Node {
 public:
  StringNode(Pos pos, const Tree* t, std::string_view quoted, std::string text)
      : Node(NodeType::kString, pos, t), Quoted(quoted), Text(std::move(text)) {}
  std::string_view Quoted;  // as written, with its quotes
  std::string Text;         // after unquoting
  void WriteTo(std::string& out) const override;
};

// if, range and with.
class BranchNode : public Node {
 public:
  BranchNode(NodeType type, Pos pos, const Tree* t, int line) : Node(type, pos, t), Line(line) {}
  int Line;
  std::unique_ptr<PipeNode> Pipe;
  std::unique_ptr<ListNode> List;
  std::unique_ptr<ListNode> ElseList;  // nullptr when there is no else
  void WriteTo(std::string& out) const override;
};

class IfNode final : public BranchNode {
 public:
  IfNode(Pos pos, const Tree* t, int line) : BranchNode(NodeType::kIf, pos, t, line) {}
};
class RangeNode final : public BranchNode {
 public:
  RangeNode(Pos pos, const Tree* t, int line) : BranchNode(NodeType::kRange, pos, t, line) {}
};
class WithNode final : public BranchNode {
 public:
  WithNode(Pos pos, const Tree* t, int line) : BranchNode(NodeType::kWith, pos, t, line) {}
};

class BreakNode final : public Node {
 public:
  BreakNode(Pos pos, const Tree* t, int line) : Node(NodeType::kBreak, pos, t), Line(line) {}
  int Line;
  void WriteTo(std::string& out) const override;
};

class ContinueNode final : public Node {
 public:
  ContinueNode(Pos pos, const Tree* t, int line) : Node(NodeType::kContinue, pos, t), Line(line) {}
  int Line;
  void WriteTo(std::string& out) const override;
};

// {{template "name" pipeline}} (also what {{block}} leaves in place).
class TemplateNode final : public Node {
 public:
  TemplateNode(Pos pos, const Tree* t, int line, std::string name, std::unique_ptr<PipeNode> pipe)
      : Node(NodeType::kTemplate, pos, t), Line(line), Name(std::move(name)), Pipe(std::move(pipe)) {}
  int Line;
  std::string Name;
  std::unique_ptr<PipeNode> Pipe;  // nullptr when none is given
  void WriteTo(std::string& out) const override;
};

// {{else}} and {{end}}: only while parsing.
class ElseNode final : public Node {
 public:
  ElseNode(Pos pos, const Tree* t, int line) : Node(NodeType::kElse, pos, t), Line(line) {}
  int Line;
  void WriteTo(std::string& out) const override;
};
class EndNode final : public Node {
 public:
  EndNode(Pos pos, const Tree* t) : Node(NodeType::kEnd, pos, t) {}
  void WriteTo(std::string& out) const override;
};

// One parsed template: its name, the name of the top-level template it was parsed in (for error
// messages), the text it was parsed from (shared by the whole set) and its root list.
class Tree {
 public:
  std::string Name;
  std::string ParseName;
  std::shared_ptr<const std::string> Text;
  std::unique_ptr<ListNode> Root;

  // Go's ErrorContext: "NAME:LINE:COL" of the node and the node's text.
  struct Context {
    std::string location;
    std::string context;
  };
  Context ErrorContext(const Node& n) const;
};

// Whether a tree holds nothing but space and comments (a definition that may be replaced).
bool IsEmptyTree(const Node* n);

}  // namespace vorlane::tmpl
