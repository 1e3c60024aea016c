// The root-reference walk: the parse tree followed with the dot's path and the variables' paths,
// recording every path from the root data that an argument reads. Nothing is executed.

#include <map>
#include <optional>
#include <unordered_map>

#include "internal/gotmpl/rootrefs_internal.h"
#include "platform/base/strings.h"

namespace vorlane::gotmpl {

namespace rootrefs_detail {

using Path = std::vector<std::string>;
using tmpl::NodeType;

// The dot's path; when it is not known, reads through the dot are not recorded.
struct dotPath {
  Path segs;
  bool known = false;
};

using varPaths = std::map<std::string, Path, std::less<>>;

Path joined(const Path& head, std::span<const std::string> tail) {
  Path out = head;
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

std::string printed(std::string_view anchor, const Path& segs) { return std::string(anchor) + strings::Join(segs, "."); }

const tmpl::Node* singleArg(const tmpl::PipeNode& pipe) {
  if (pipe.Cmds.size() != 1 || pipe.Cmds[0]->Args.size() != 1) return nullptr;
  return pipe.Cmds[0]->Args[0].get();
}

class walker {
 public:
  detail::RootRefWalk result;

  void walk(const tmpl::Node* node, const dotPath& dot, varPaths& vars) {
    if (node == nullptr) return;
    switch (node->Type()) {
      case NodeType::kList:
        for (const auto& n : static_cast<const tmpl::ListNode*>(node)->Nodes) walk(n.get(), dot, vars);
        return;
      case NodeType::kAction: {
        const tmpl::PipeNode& pipe = *static_cast<const tmpl::ActionNode*>(node)->Pipe;
        recordPipe(pipe, dot, vars, false);
        if (depth_ == 0 && pipe.Decl.empty()) {
          if (std::optional<Path> p = printedPath(pipe, dot, vars)) markPrinted(*p);
        }
        bind(pipe, pipeDot(pipe, dot, vars), vars);
        return;
      }
      case NodeType::kTemplate: {
        const auto* t = static_cast<const tmpl::TemplateNode*>(node);
        if (t->Pipe) recordPipe(*t->Pipe, dot, vars, false);
        return;
      }
      case NodeType::kIf:
      case NodeType::kWith:
      case NodeType::kRange:
        walkBranch(*static_cast<const tmpl::BranchNode*>(node), dot, vars);
        return;
      default:
        return;
    }
  }

 private:
  int depth_ = 0;  // if, with and range bodies and else branches around the node
  std::unordered_map<std::string, size_t> index_;

  void walkBranch(const tmpl::BranchNode& b, const dotPath& dot, const varPaths& vars) {
    const NodeType type = b.Type();
    recordPipe(*b.Pipe, dot, vars, type == NodeType::kRange);
    const std::optional<Path> path = type == NodeType::kRange ? std::nullopt : pipeDot(*b.Pipe, dot, vars);
    ++depth_;
    varPaths body = vars;
    dotPath bodyDot = dot;
    if (type == NodeType::kRange) {
      for (const auto& decl : b.Pipe->Decl) body.erase(decl->Ident[0]);
      bodyDot = dotPath{};
    } else {
      bind(*b.Pipe, path, body);
      if (type == NodeType::kWith) bodyDot = path ? dotPath{*path, true} : dotPath{};
    }
    walk(b.List.get(), bodyDot, body);
    varPaths otherwise = vars;
    if (type == NodeType::kIf) bind(*b.Pipe, path, otherwise);
    walk(b.ElseList.get(), dot, otherwise);
    --depth_;
  }

  // Each declared variable to the pipeline's path, or unbound when it has none.
  static void bind(const tmpl::PipeNode& pipe, const std::optional<Path>& path, varPaths& vars) {
    for (const auto& decl : pipe.Decl) {
      if (path) {
        vars[decl->Ident[0]] = *path;
      } else {
        vars.erase(decl->Ident[0]);
      }
    }
  }

  // The path an argument stands for, when it stands for one.
  static std::optional<Path> argPath(const tmpl::Node& arg, const dotPath& dot, const varPaths& vars) {
    switch (arg.Type()) {
      case NodeType::kField:
        if (!dot.known) return std::nullopt;
        return joined(dot.segs, static_cast<const tmpl::FieldNode&>(arg).Ident);
      case NodeType::kDot:
        if (!dot.known) return std::nullopt;
        return dot.segs;
      case NodeType::kPipe:
        return pipeDot(static_cast<const tmpl::PipeNode&>(arg), dot, vars);
      case NodeType::kVariable: {
        const auto& ident = static_cast<const tmpl::VariableNode&>(arg).Ident;
        const std::span<const std::string> fields = std::span(ident).subspan(1);
        if (ident[0] == "$") return Path(fields.begin(), fields.end());
        auto bound = vars.find(ident[0]);
        if (bound == vars.end()) return std::nullopt;
        return joined(bound->second, fields);
      }
      default:
        return std::nullopt;
    }
  }

  // The path of a pipeline of one command with one argument.
  static std::optional<Path> pipeDot(const tmpl::PipeNode& pipe, const dotPath& dot, const varPaths& vars) {
    const tmpl::Node* arg = singleArg(pipe);
    if (arg == nullptr) return std::nullopt;
    return argPath(*arg, dot, vars);
  }

  // "$." when the pipeline reaches its path through $, else ".".
  static std::string_view pipeAnchor(const tmpl::PipeNode& pipe) {
    const tmpl::Node* arg = singleArg(pipe);
    if (arg != nullptr && arg->Type() == NodeType::kVariable) {
      const auto& ident = static_cast<const tmpl::VariableNode*>(arg)->Ident;
      if (ident.size() == 1 && ident[0] == "$") return "$.";
    }
    if (arg != nullptr && arg->Type() == NodeType::kPipe) return pipeAnchor(*static_cast<const tmpl::PipeNode*>(arg));
    return ".";
  }

  // The path a top-level action prints directly.
  static std::optional<Path> printedPath(const tmpl::PipeNode& pipe, const dotPath& dot, const varPaths& vars) {
    const tmpl::Node* arg = singleArg(pipe);
    if (arg == nullptr) return std::nullopt;
    if (arg->Type() == NodeType::kChain) {
      const auto& chain = static_cast<const tmpl::ChainNode&>(*arg);
      std::optional<Path> receiver = chain.Receiver ? argPath(*chain.Receiver, dot, vars) : std::nullopt;
      if (receiver) return joined(*receiver, chain.Field);
    }
    if (arg->Type() == NodeType::kPipe) return printedPath(static_cast<const tmpl::PipeNode&>(*arg), dot, vars);
    std::optional<Path> p = argPath(*arg, dot, vars);
    if (p && p->empty()) return std::nullopt;
    return p;
  }

  void recordPipe(const tmpl::PipeNode& pipe, const dotPath& dot, const varPaths& vars, bool iterated) {
    for (const auto& cmd : pipe.Cmds) {
      for (const auto& arg : cmd->Args) recordArg(*arg, dot, vars, iterated);
    }
  }

  void recordArg(const tmpl::Node& arg, const dotPath& dot, const varPaths& vars, bool iterated) {
    switch (arg.Type()) {
      case NodeType::kPipe:
        recordPipe(static_cast<const tmpl::PipeNode&>(arg), dot, vars, iterated);
        return;
      case NodeType::kVariable: {
        const auto& ident = static_cast<const tmpl::VariableNode&>(arg).Ident;
        if (ident[0] == "$") {
          if (ident.size() == 1) {
            result.wholeRoot = true;
          } else {
            Path segs(ident.begin() + 1, ident.end());
            std::string shown = printed("$.", segs);
            record(std::move(segs), std::move(shown), iterated);
          }
          return;
        }
        auto bound = vars.find(ident[0]);
        if (bound == vars.end()) return;
        Path segs = joined(bound->second, std::span(ident).subspan(1));
        if (segs.empty()) {
          result.wholeRoot = true;
          return;
        }
        std::string shown = printed(".", segs);
        record(std::move(segs), std::move(shown), iterated);
        return;
      }
      case NodeType::kDot:
        if (dot.known && dot.segs.empty()) result.wholeRoot = true;
        return;
      case NodeType::kField: {
        if (!dot.known) return;
        Path segs = joined(dot.segs, static_cast<const tmpl::FieldNode&>(arg).Ident);
        std::string shown = printed(".", segs);
        record(std::move(segs), std::move(shown), iterated);
        return;
      }
      case NodeType::kChain: {
        const auto& chain = static_cast<const tmpl::ChainNode&>(arg);
        if (!chain.Receiver) return;
        if (chain.Receiver->Type() == NodeType::kPipe) {
          const auto& receiver = static_cast<const tmpl::PipeNode&>(*chain.Receiver);
          if (std::optional<Path> p = pipeDot(receiver, dot, vars)) {
            Path segs = joined(*p, chain.Field);
            std::string shown = printed(pipeAnchor(receiver), segs);
            record(std::move(segs), std::move(shown), iterated);
            return;
          }
        }
        recordArg(*chain.Receiver, dot, vars, iterated);
        return;
      }
      default:
        return;
    }
  }

  void record(Path segs, std::string shown, bool iterated) {
    if (segs.empty() || segs[0].empty()) return;
    std::string key = strings::Join(segs, std::string_view("\0", 1));
    auto [it, added] = index_.emplace(std::move(key), result.refs.size());
    if (!added) {
      if (iterated) result.refs[it->second].Iterated = true;
      return;
    }
    result.refs.push_back(RootRef{.Segs = std::move(segs), .Path = std::move(shown), .Iterated = iterated});
  }

  void markPrinted(const Path& segs) {
    auto it = index_.find(strings::Join(segs, std::string_view("\0", 1)));
    if (it != index_.end()) result.refs[it->second].Printed = true;
  }
};

}  // namespace rootrefs_detail

namespace detail {

RootRefWalk WalkRootRefs(const tmpl::Node& node) {
  rootrefs_detail::walker w;
  rootrefs_detail::varPaths vars;
  w.walk(&node, rootrefs_detail::dotPath{.segs = {}, .known = true}, vars);
  return std::move(w.result);
}

}  // namespace detail

std::vector<RootRef> CollectRootRefs(const tmpl::Node& node) { return detail::WalkRootRefs(node).refs; }

}  // namespace vorlane::gotmpl
