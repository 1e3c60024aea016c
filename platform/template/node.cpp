// Nodes written back as text (Go's String methods), error context and empty trees.

#include "platform/template/node.h"

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"

namespace vorlane::tmpl {

std::string Node::String() const {
  std::string out;
  WriteTo(out);
  return out;
}

void ListNode::WriteTo(std::string& out) const {
  for (const NodePtr& n : Nodes) n->WriteTo(out);
}

void TextNode::WriteTo(std::string& out) const { out += Text; }

void CommentNode::WriteTo(std::string& out) const {
  out += "{{";
  out += Text;
  out += "}}";
}

void PipeNode::WriteTo(std::string& out) const {
  if (!Decl.empty()) {
    for (size_t i = 0; i < Decl.size(); ++i) {
      if (i > 0) out += ", ";
      Decl[i]->WriteTo(out);
    }
    out += " := ";
  }
  for (size_t i = 0; i < Cmds.size(); ++i) {
    if (i > 0) out += " | ";
    Cmds[i]->WriteTo(out);
  }
}

void ActionNode::WriteTo(std::string& out) const {
  out += "{{";
  Pipe->WriteTo(out);
  out += "}}";
}

void CommandNode::WriteTo(std::string& out) const {
  for (size_t i = 0; i < Args.size(); ++i) {
    if (i > 0) out += ' ';
    if (Args[i]->Type() == NodeType::kPipe) {
      out += '(';
      Args[i]->WriteTo(out);
      out += ')';
      continue;
    }
    Args[i]->WriteTo(out);
  }
}

void IdentifierNode::WriteTo(std::string& out) const { out += Ident; }

void VariableNode::WriteTo(std::string& out) const {
  for (size_t i = 0; i < Ident.size(); ++i) {
    if (i > 0) out += '.';
    out += Ident[i];
  }
}

void DotNode::WriteTo(std::string& out) const { out += '.'; }
void NilNode::WriteTo(std::string& out) const { out += "nil"; }

void FieldNode::WriteTo(std::string& out) const {
  for (const std::string& id : Ident) {
    out += '.';
    out += id;
  }
}

void ChainNode::WriteTo(std::string& out) const {
  if (Receiver->Type() == NodeType::kPipe) {
    out += '(';
    Receiver->WriteTo(out);
    out += ')';
  } else {
    Receiver->WriteTo(out);
  }
  for (const std::string& f : Field) {
    out += '.';
    out += f;
  }
}

void BoolNode::WriteTo(std::string& out) const { out += True ? "true" : "false"; }
void NumberNode::WriteTo(std::string& out) const { out += Text; }
void StringNode::WriteTo(std::string& out) const { out += Quoted; }
void ElseNode::WriteTo(std::string& out) const { out += "{{else}}"; }
void EndNode::WriteTo(std::string& out) const { out += "{{end}}"; }
void BreakNode::WriteTo(std::string& out) const { out += "{{break}}"; }
void ContinueNode::WriteTo(std::string& out) const { out += "{{continue}}"; }

void BranchNode::WriteTo(std::string& out) const {
  std::string_view name = Type() == NodeType::kIf ? "if" : Type() == NodeType::kRange ? "range" : "with";
  out += "{{";
  out += name;
  out += ' ';
  Pipe->WriteTo(out);
  out += "}}";
  List->WriteTo(out);
  if (ElseList) {
    out += "{{else}}";
    ElseList->WriteTo(out);
  }
  out += "{{end}}";
}

void TemplateNode::WriteTo(std::string& out) const {
  out += "{{template ";
  out += strconv::Quote(Name);
  if (Pipe) {
    out += ' ';
    Pipe->WriteTo(out);
  }
  out += "}}";
}

Tree::Context Tree::ErrorContext(const Node& n) const {
  const Tree* tree = n.tree() != nullptr ? n.tree() : this;
  std::string_view text = std::string_view(*tree->Text).substr(0, n.Position());
  size_t nl = text.rfind('\n');
  size_t byteNum = nl == std::string_view::npos ? text.size() : text.size() - (nl + 1);
  int lineNum = 1 + static_cast<int>(strings::Count(text, "\n"));
  return Context{vorlane::Sprintf("%s:%d:%d", tree->ParseName, lineNum, byteNum), n.String()};
}

bool IsEmptyTree(const Node* n) {
  if (n == nullptr) return true;
  switch (n->Type()) {
    case NodeType::kComment:
      return true;
    case NodeType::kList:
      for (const NodePtr& c : static_cast<const ListNode*>(n)->Nodes) {
        if (!IsEmptyTree(c.get())) return false;
      }
      return true;
    case NodeType::kText:
      return strings::TrimSpace(static_cast<const TextNode*>(n)->Text).empty();
    default:
      return false;
  }
}

}  // namespace vorlane::tmpl
