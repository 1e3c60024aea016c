// The one way the analyses parse template text, and the visit of its pipelines.

#include "internal/gotmpl/gotmpl.h"
#include "internal/gotmpl/rootrefs.h"
#include "platform/template/template.h"

namespace vorlane::gotmpl {

namespace parsetree_detail {

constexpr std::string_view kRootWalkName = "root-walk";

using Visitor = std::function<void(const tmpl::PipeNode&, bool)>;

void visitArg(const tmpl::Node& arg, bool dotIsRoot, const Visitor& visit);

void visitPipe(const tmpl::PipeNode& pipe, bool dotIsRoot, const Visitor& visit) {
  visit(pipe, dotIsRoot);
  for (const auto& cmd : pipe.Cmds) {
    for (const auto& arg : cmd->Args) visitArg(*arg, dotIsRoot, visit);
  }
}

void visitArg(const tmpl::Node& arg, bool dotIsRoot, const Visitor& visit) {
  if (arg.Type() == tmpl::NodeType::kPipe) {
    visitPipe(static_cast<const tmpl::PipeNode&>(arg), dotIsRoot, visit);
  } else if (arg.Type() == tmpl::NodeType::kChain) {
    const auto& chain = static_cast<const tmpl::ChainNode&>(arg);
    if (chain.Receiver) visitArg(*chain.Receiver, dotIsRoot, visit);
  }
}

void walkNode(const tmpl::Node* node, bool dotIsRoot, const Visitor& visit) {
  if (node == nullptr) return;
  switch (node->Type()) {
    case tmpl::NodeType::kList:
      for (const auto& n : static_cast<const tmpl::ListNode*>(node)->Nodes) walkNode(n.get(), dotIsRoot, visit);
      return;
    case tmpl::NodeType::kAction:
      visitPipe(*static_cast<const tmpl::ActionNode*>(node)->Pipe, dotIsRoot, visit);
      return;
    case tmpl::NodeType::kTemplate: {
      const auto* t = static_cast<const tmpl::TemplateNode*>(node);
      if (t->Pipe) visitPipe(*t->Pipe, dotIsRoot, visit);
      return;
    }
    case tmpl::NodeType::kIf:
    case tmpl::NodeType::kWith:
    case tmpl::NodeType::kRange: {
      const auto* b = static_cast<const tmpl::BranchNode*>(node);
      const bool bodyDotIsRoot = node->Type() == tmpl::NodeType::kIf && dotIsRoot;
      if (b->Pipe) visitPipe(*b->Pipe, dotIsRoot, visit);
      walkNode(b->List.get(), bodyDotIsRoot, visit);
      walkNode(b->ElseList.get(), dotIsRoot, visit);
      return;
    }
    default:
      return;
  }
}

}  // namespace parsetree_detail

Result<ParsedTree> ParseTree(std::string_view text, std::string_view left, std::string_view right) {
  const tmpl::FuncMap funcs = FuncMap();
  auto trees = tmpl::ParseTrees(parsetree_detail::kRootWalkName, text, left, right, &funcs);
  if (!trees) return std::unexpected(trees.error());
  auto main = trees->find(parsetree_detail::kRootWalkName);
  if (main == trees->end()) return std::unexpected(New("template: root-walk: no main template"));
  return ParsedTree(std::move(main->second));
}

void WalkPipelines(const tmpl::Node& node, const std::function<void(const tmpl::PipeNode&, bool dotIsRoot)>& visit) {
  parsetree_detail::walkNode(&node, true, visit);
}

}  // namespace vorlane::gotmpl
