#include "guests/parser/yaml/yamltree.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/json/writer.h"
#include "platform/yaml/node.h"
#include "platform/yaml/parse.h"
#include "platform/yaml/resolve.h"

namespace vorlane::parser {

namespace {

using yaml::Kind;
using yaml::Node;

// A reason to stop, at a node.
struct fault {
  std::string message;
  std::string code;
  int line = 0;
  int column = 0;
};

struct entry {
  std::string_view key;  // the key node's text; the nodes outlive the conversion
  const Node* value = nullptr;
};

// The keys of one mapping: a short list is scanned, a long one hashed.
class keySet {
 public:
  bool insert(std::string_view key) {
    if (!hashed_.empty()) return hashed_.insert(key).second;
    for (std::string_view k : few_) {
      if (k == key) return false;
    }
    few_.push_back(key);
    if (few_.size() > 16) hashed_.insert(few_.begin(), few_.end());
    return true;
  }

 private:
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> hashed_;
};

struct frame {
  const Node* node = nullptr;  // the collection, aliases followed
  bool map = false;
  std::vector<entry> entries;  // a mapping's effective members, merges applied
  size_t next = 0;
  size_t pointerBase = 0;
  bool viaAlias = false;
};

const Node* follow(const Node* n) {
  // The parser links an alias to its anchor's node, which is never itself an alias.
  while (n && n->kind == Kind::kAlias && n->alias) n = n->alias;
  return n;
}

bool isMergeKey(const Node* key) {
  return key->kind == Kind::kScalar && key->value == "<<" && !key->IndicatedString() &&
         (key->tag.empty() || key->tag == yaml::kMergeTag);
}

class converter {
 public:
  converter(std::string_view input, const Options& options, abi::ParseOutput& out)
      : lines_(input), options_(options), out_(out) {}

  // Writes one document's value under the pointer; false with the fault set on failure.
  bool document(const Node* doc, std::string pointer, std::string& tree) {
    pointer_ = std::move(pointer);
    const Node* root = doc->content.empty() ? nullptr : doc->content[0].get();
    if (!root) {
      tree += "null";
      return true;
    }
    if (!value(root, tree, false)) return false;
    while (!stack_.empty()) {
      frame& f = stack_.back();
      const size_t count = f.map ? f.entries.size() : f.node->content.size();
      if (f.next == count) {
        tree.push_back(f.map ? '}' : ']');
        if (!f.node->anchor.empty()) active_.erase(f.node);
        pointer_.resize(f.pointerBase);
        stack_.pop_back();
        continue;
      }
      if (f.next > 0) tree.push_back(',');
      pointer_.resize(f.pointerBase);
      const Node* child;
      if (f.map) {
        const entry& e = f.entries[f.next];
        json::AppendString(tree, e.key, false);
        tree.push_back(':');
        if (options_.Spans) AppendPointer(pointer_, e.key);
        child = e.value;
      } else {
        if (options_.Spans) AppendPointer(pointer_, strconv::Itoa(static_cast<int64_t>(f.next)));
        child = f.node->content[f.next].get();
      }
      ++f.next;
      if (!value(child, tree, f.viaAlias)) return false;
    }
    return true;
  }

  fault failure;

  // Counts the nodes of the documents, for the alias budget.
  void countNodes(const Node* n) {
    std::vector<const Node*> pending{n};
    while (!pending.empty()) {
      const Node* c = pending.back();
      pending.pop_back();
      ++parsedNodes_;
      for (const auto& k : c->content) pending.push_back(k.get());
    }
  }

 private:
  bool fail(std::string message, std::string code, const Node* at) {
    failure = fault{std::move(message), std::move(code), at ? at->line : 0, at ? at->column : 0};
    return false;
  }

  void span(const Node* at) {
    if (!options_.Spans) return;
    Position p;
    p.Offset = lines_.Offset(at->line, at->column);
    p.Line = at->line > 0 ? at->line : 1;
    p.Column = at->column > 0 ? at->column : 1;
    out_.Spans.push_back(abi::NodeSpan{pointer_, SpanOf(p, p)});
  }

  bool value(const Node* written, std::string& tree, bool viaAlias) {
    span(written);
    const Node* n = written;
    if (written->kind == Kind::kAlias) {
      n = follow(written);
      if (!n) return fail(Sprintf("unknown anchor %q referenced", written->value), "syntax-error", written);
      viaAlias = true;
    }
    if (viaAlias && ++aliasNodes_ > kYAMLAliasBudget && aliasNodes_ > kYAMLAliasRatio * parsedNodes_) {
      return fail("document expands aliases too far", "alias-expansion", written);
    }
    switch (n->kind) {
      case Kind::kScalar:
        return scalar(n, written, tree);
      case Kind::kSequence:
      case Kind::kMapping: {
        if (active_.contains(n)) return fail("alias refers to its own ancestor", "alias-cycle", written);
        if (static_cast<int>(stack_.size()) >= kYAMLMaxDepth) {
          return fail(Sprintf("nesting deeper than %d", kYAMLMaxDepth), "nesting-too-deep", written);
        }
        frame f{.node = n, .map = n->kind == Kind::kMapping, .pointerBase = pointer_.size(), .viaAlias = viaAlias};
        if (f.map && !members(n, f.entries)) return false;
        // Only an anchored node can be an alias's target, so only those can close a cycle.
        if (!n->anchor.empty()) active_.insert(n);
        tree.push_back(f.map ? '{' : '[');
        stack_.push_back(std::move(f));
        return true;
      }
      default:
        tree += "null";
        return true;
    }
  }

  // A mapping's members in order, explicit keys first and then what its merge keys bring in
  // that no explicit key or earlier merge gave.
  bool members(const Node* map, std::vector<entry>& out) {
    keySet seen;
    out.reserve(map->content.size() / 2);
    std::vector<const Node*> merges;
    for (size_t i = 0; i + 1 < map->content.size(); i += 2) {
      const Node* k = map->content[i].get();
      const Node* v = map->content[i + 1].get();
      const Node* key = follow(k);
      if (!key) return fail(Sprintf("unknown anchor %q referenced", k->value), "syntax-error", k);
      if (key->kind != Kind::kScalar) return fail("mapping key is not a scalar", "non-scalar-key", k);
      if (k->kind != Kind::kAlias && isMergeKey(key)) {
        merges.push_back(v);
        continue;
      }
      if (!seen.insert(key->value)) {
        return fail(Sprintf("mapping key %q already defined", key->value), "duplicate-key", k);
      }
      out.push_back(entry{std::string_view(key->value), v});
    }
    for (const Node* m : merges) {
      const Node* target = follow(m);
      if (target && target->kind == Kind::kSequence) {
        for (const auto& item : target->content) {
          if (!merge(item.get(), seen, out, 0)) return false;
        }
      } else if (!merge(m, seen, out, 0)) {
        return false;
      }
    }
    return true;
  }

  bool merge(const Node* from, keySet& seen, std::vector<entry>& out, int depth) {
    const Node* m = follow(from);
    if (!m || m->kind != Kind::kMapping) {
      return fail("map merge requires map or sequence of maps as the value", "merge-value", from);
    }
    if (depth > 100 || active_.contains(m)) return fail("merge refers to its own ancestor", "alias-cycle", from);
    std::vector<entry> inner;
    active_.insert(m);
    // The merged mapping's own members, its own merges applied.
    std::vector<const Node*> merges;
    keySet innerSeen;
    bool ok = true;
    for (size_t i = 0; ok && i + 1 < m->content.size(); i += 2) {
      const Node* key = follow(m->content[i].get());
      if (!key || key->kind != Kind::kScalar) {
        ok = fail("mapping key is not a scalar", "non-scalar-key", m->content[i].get());
      } else if (m->content[i]->kind != Kind::kAlias && isMergeKey(key)) {
        merges.push_back(m->content[i + 1].get());
      } else if (!innerSeen.insert(key->value)) {
        ok = fail(Sprintf("mapping key %q already defined", key->value), "duplicate-key", m->content[i].get());
      } else {
        inner.push_back(entry{std::string_view(key->value), m->content[i + 1].get()});
      }
    }
    for (size_t i = 0; ok && i < merges.size(); ++i) {
      const Node* t = follow(merges[i]);
      if (t && t->kind == Kind::kSequence) {
        for (size_t j = 0; ok && j < t->content.size(); ++j) ok = merge(t->content[j].get(), innerSeen, inner, depth + 1);
      } else {
        ok = merge(merges[i], innerSeen, inner, depth + 1);
      }
    }
    active_.erase(m);
    if (!ok) return false;
    for (entry& e : inner) {
      if (seen.insert(e.key)) out.push_back(e);
    }
    return true;
  }

  bool scalar(const Node* n, const Node* written, std::string& tree) {
    std::string tag = n->tag;
    if (tag.empty() && n->IndicatedString()) tag = std::string(yaml::kStrTag);
    auto r = yaml::Resolve(tag, n->value);
    if (!r) return fail(r.error().Text(), "invalid-scalar", written);
    const std::string& t = r->tag;
    if (t == yaml::kNullTag) {
      tree += "null";
    } else if (t == yaml::kBoolTag) {
      tree += std::get<bool>(r->value) ? "true" : "false";
    } else if (t == yaml::kIntTag && std::holds_alternative<int64_t>(r->value)) {
      json::AppendInt(tree, std::get<int64_t>(r->value));
    } else if (t == yaml::kIntTag && std::holds_alternative<uint64_t>(r->value)) {
      json::AppendUint(tree, std::get<uint64_t>(r->value));
    } else if (t == yaml::kFloatTag && std::holds_alternative<double>(r->value)) {
      if (json::AppendFloat(tree, std::get<double>(r->value))) {
        json::AppendString(tree, n->value, false);
        Position p;
        p.Offset = lines_.Offset(written->line, written->column);
        p.Line = written->line > 0 ? written->line : 1;
        p.Column = written->column > 0 ? written->column : 1;
        Warn(out_, Sprintf("%q has no JSON number; kept as text", n->value), p, "non-finite-number");
      }
    } else {
      // Strings, timestamps, binary and the tags the layer leaves alone: the text.
      json::AppendString(tree, n->value, false);
    }
    return true;
  }

  LineStarts lines_;
  const Options& options_;
  abi::ParseOutput& out_;
  std::vector<frame> stack_;
  std::unordered_set<const Node*> active_;  // anchored collections being written or merged
  std::string pointer_;
  int64_t parsedNodes_ = 0;
  int64_t aliasNodes_ = 0;
};

}  // namespace

abi::ParseOutput ParseYAML(std::string_view input, const Options& options) {
  abi::ParseOutput out;
  const auto size = static_cast<int64_t>(input.size());
  LineStarts lines(input);
  auto haltAt = [&](std::string_view message, int line, int column, std::string_view code, bool positioned = false) {
    abi::ParseOutput h;
    Position p;
    p.Line = line > 0 ? line : 1;
    p.Column = column > 0 ? column : 1;
    p.Offset = lines.Offset(p.Line, p.Column);
    if (positioned) {
      HaltPositioned(h, message, p, size, code);
    } else {
      Halt(h, message, p, size, code);
    }
    return h;
  };
  if (input.size() > kYAMLMaxInput) {
    return haltAt(Sprintf("input larger than %d bytes", static_cast<int64_t>(kYAMLMaxInput)), 1, 1, "input-too-large");
  }
  auto docs = yaml::ParseStream(input);
  if (!docs) {
    if (const auto* s = As<yaml::SyntaxError>(docs.error())) {
      // Where the reference names the context's line, the halt stands there and names the context.
      if (s->AtContext()) return haltAt(s->Described(), s->ContextLine, s->ContextColumn, "syntax-error", true);
      return haltAt(s->Message, s->Line, s->Column, "syntax-error");
    }
    return haltAt(docs.error().Text(), 1, 1, "syntax-error");
  }
  if (docs->empty()) {
    out.Tree.Text = options.AllDocuments ? "[]" : "null";
    return out;
  }
  if (docs->size() > 1 && !options.AllDocuments) {
    const Node* second = (*docs)[1].get();
    return haltAt(Sprintf("the input holds %d documents; ask for \"documents\": \"all\"",
                          static_cast<int64_t>(docs->size())),
                  second->line, second->column, "multiple-documents");
  }
  converter c(input, options, out);
  for (const auto& d : *docs) c.countNodes(d.get());
  std::string tree;
  tree.reserve(input.size());
  if (options.AllDocuments) tree.push_back('[');
  for (size_t i = 0; i < docs->size(); ++i) {
    if (i > 0) tree.push_back(',');
    std::string pointer;
    if (options.AllDocuments) AppendPointer(pointer, strconv::Itoa(static_cast<int64_t>(i)));
    if (!c.document((*docs)[i].get(), std::move(pointer), tree)) {
      return haltAt(c.failure.message, c.failure.line, c.failure.column, c.failure.code);
    }
  }
  if (options.AllDocuments) tree.push_back(']');
  out.Tree.Text = std::move(tree);
  return out;
}

}  // namespace vorlane::parser
