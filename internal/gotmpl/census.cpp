#include "internal/gotmpl/census.h"

#include <algorithm>
#include <set>

#include "internal/gotmpl/rootrefs.h"
#include "platform/base/strings.h"

namespace vorlane::gotmpl {

namespace census_detail {

using tmpl::NodeType;

struct census {
  std::set<std::string> fields;
  bool dotRead = false;

  void add(std::span<const std::string> segs) { fields.insert("." + strings::Join(segs, ".")); }

  // Nested pipelines are not looked into: the visit reaches them as pipelines of their own.
  void look(const tmpl::Node& arg, bool dotIsRoot) {
    switch (arg.Type()) {
      case NodeType::kField: {
        const auto& ident = static_cast<const tmpl::FieldNode&>(arg).Ident;
        if (!ident.empty()) add(ident);
        return;
      }
      case NodeType::kChain: {
        const auto& chain = static_cast<const tmpl::ChainNode&>(arg);
        if (!chain.Field.empty()) add(chain.Field);
        if (chain.Receiver) look(*chain.Receiver, dotIsRoot);
        return;
      }
      case NodeType::kDot:
        if (dotIsRoot) dotRead = true;
        return;
      case NodeType::kVariable: {
        const auto& ident = static_cast<const tmpl::VariableNode&>(arg).Ident;
        if (ident[0] != "$") return;
        if (ident.size() == 1) {
          dotRead = true;
        } else {
          add(std::span(ident).subspan(1));
        }
        return;
      }
      default:
        return;
    }
  }
};

census count(const tmpl::Node& node) {
  census c;
  WalkPipelines(node, [&c](const tmpl::PipeNode& pipe, bool dotIsRoot) {
    for (const auto& cmd : pipe.Cmds) {
      for (const auto& arg : cmd->Args) c.look(*arg, dotIsRoot);
    }
  });
  return c;
}

}  // namespace census_detail

Result<std::vector<std::string>> CollectTemplateFieldAccessesWithDelims(std::string_view text, std::string_view left,
                                                                        std::string_view right) {
  if (text.empty()) return std::vector<std::string>{};
  Result<ParsedTree> tree = ParseTree(text, left, right);
  if (!tree) return std::unexpected(tree.error());
  return TreeFieldAccesses(*(*tree)->Root);
}

Result<std::vector<std::string>> CollectTemplateFieldAccesses(std::string_view text) {
  return CollectTemplateFieldAccessesWithDelims(text, "{{", "}}");
}

std::vector<std::string> TreeFieldAccesses(const tmpl::Node& node) {
  census_detail::census c = census_detail::count(node);
  return {c.fields.begin(), c.fields.end()};
}

std::vector<std::string> TreeDataReads(const tmpl::Node& node) {
  census_detail::census c = census_detail::count(node);
  std::vector<std::string> out;
  if (c.dotRead) out.emplace_back(".");
  out.insert(out.end(), c.fields.begin(), c.fields.end());
  return out;
}

std::vector<std::string> UnreadKeys(std::span<const std::string> reads, std::string_view root,
                                    std::span<const std::string> declared) {
  if (declared.empty()) return {};
  const std::string prefix = strings::HasPrefix(root, ".") ? std::string(root) : "." + std::string(root);
  std::set<std::string, std::less<>> read;
  for (const std::string& path : reads) {
    if (path == prefix) return {};
    if (!strings::HasPrefix(path, prefix + ".")) continue;
    std::string_view rest = std::string_view(path).substr(prefix.size() + 1);
    read.emplace(rest.substr(0, rest.find('.')));
  }
  std::vector<std::string> out;
  for (const std::string& key : declared) {
    if (!read.contains(key)) out.push_back(key);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vorlane::gotmpl
