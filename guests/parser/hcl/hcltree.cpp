#include "guests/parser/hcl/hcltree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"
#include "platform/json/writer.h"
#include "guests/parser/common/treewriter.h"
#include "guests/parser/hcl/hcllex.h"

namespace vorlane::parser {

namespace {

using hcl::isDigit;
using hcl::tok;
using hcl::token;

// One value of the tree. Bodies are built whole before the tree is written: the blocks of one type
// merge under it wherever they stand in the body.
struct node {
  enum class Kind : uint8_t { kObject, kArray, kScalar };
  Kind kind = Kind::kScalar;
  std::string scalar;  // a scalar's JSON text
  std::vector<std::pair<std::string, std::unique_ptr<node>>> members;
  std::unordered_map<std::string, node*> index;  // kept once an object grows past a few members
  std::vector<std::unique_ptr<node>> items;
  Position start, end;

  static constexpr size_t kLinear = 8;
  node* find(const std::string& key) const {
    if (members.size() <= kLinear) {
      for (const auto& [k, v] : members) {
        if (k == key) return v.get();
      }
      return nullptr;
    }
    auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
  }
  node* add(std::string key, std::unique_ptr<node> child) {
    node* raw = child.get();
    members.emplace_back(std::move(key), std::move(child));
    if (members.size() == kLinear + 1) {
      for (const auto& [k, v] : members) index.emplace(k, v.get());
    } else if (members.size() > kLinear + 1) {
      index.emplace(members.back().first, raw);
    }
    return raw;
  }
};

// An expression as parsed: its tree when it is a literal, a collection or a template, else none
// (the tree is then its source text as an interpolation).
struct expr {
  std::unique_ptr<node> tree;
  size_t start = 0, end = 0;
  Position startPos;
  // A template alone: its template text. A parenthesised expression alone: the range inside.
  bool isTemplate = false, parenthesised = false;
  bool number = false;  // a number literal alone
  std::string templateText;
  size_t innerStart = 0, innerEnd = 0;
};

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Writes a literal string as template text.
void appendTemplateText(std::string& out, std::string_view literal) {
  for (size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if ((c == '$' || c == '%') && i + 1 < literal.size() && literal[i + 1] == '{') out.push_back(c);
    out.push_back(c);
  }
}

// The parser over the lexer's tokens and, for templates and heredocs, its input at p_.
class reader : hcl::Lexer {
 public:
  reader(std::string_view input, const Options& options) : hcl::Lexer(input), opt_(options), pos_(input) {}

  abi::ParseOutput run() {
    if (in_.size() > kHCLMaxInput) {
      fail(Sprintf("input larger than %d bytes", static_cast<int64_t>(kHCLMaxInput)), 0, "input-too-large");
      return finish();
    }
    if (const size_t bad = FirstInvalidUTF8(in_); bad != std::string_view::npos) {
      fail("invalid UTF-8", bad, "invalid-utf8");
      return finish();
    }
    root_.kind = node::Kind::kObject;
    root_.start = at(0);
    if (in_.starts_with("\xEF\xBB\xBF")) p_ = 3;  // a byte-order mark
    if (body(root_, 0, false, 0)) root_.end = at(in_.size());
    return finish();
  }

 private:
  abi::ParseOutput finish() {
    abi::ParseOutput out;
    if (failed_) {
      Halt(out, message_, pos_.At(static_cast<int64_t>(at_)), static_cast<int64_t>(in_.size()), code_);
      return out;
    }
    std::string tree;
    tree.reserve(in_.size());
    std::string pointer;
    if (opt_.Spans) out.Spans.reserve(values_ + 1);
    WriteTree(root_, opt_.Spans, tree, pointer, out);
    out.Tree.Text = std::move(tree);
    return out;
  }

  Position at(size_t offset) { return opt_.Spans ? pos_.At(static_cast<int64_t>(offset)) : Position{}; }

  bool deeper(int depth, size_t offset) {
    if (depth <= kHCLMaxDepth) return true;
    return fail(Sprintf("nesting deeper than %d", kHCLMaxDepth), offset, "nesting-too-deep");
  }
  // Source text is copied and escaped again at each level that holds it (a template in a template,
  // an expression in a tuple indexed later), and the tree of such a level is thrown away; a budget
  // keeps that work in proportion to the input, however deep the nesting.
  size_t budget() const { return 8 * in_.size() + (size_t{16} << 20); }
  bool spend(size_t bytes, size_t offset) {
    work_ += bytes;
    if (work_ <= budget()) return true;
    return fail(Sprintf("more than %d bytes of text copied into the tree (8 times the input and 16 MiB)",
                        static_cast<int64_t>(budget())),
                offset, "document-too-large");
  }
  bool count(size_t offset) {
    if (++values_ <= kHCLMaxValues) return true;
    return fail(Sprintf("more than %d values", static_cast<int64_t>(kHCLMaxValues)), offset, "document-too-large");
  }

  // A number whose exponent a binary floating point of 32-bit exponent cannot reach has no value
  // (hcl/v2 refuses it).
  static bool numberInRange(std::string_view number) {
    const size_t e = number.find_first_of("eE");
    if (e == std::string_view::npos) return number.size() < 600000000;
    std::string_view exp = number.substr(e + 1);
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
    while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
    return exp.size() < 9 || (exp.size() == 9 && exp < "600000000");
  }

  // ---- bodies ----

  // What a body's names are: an attribute, or a block type with its number of labels.
  static constexpr int kAttribute = -1;

  bool body(node& out, int depth, bool nested, size_t openBrace) {
    if (!deeper(depth, p_)) return false;
    lines nl(*this, true);
    std::unordered_map<std::string, int> names;
    for (;;) {
      const token t = peek();
      if (failed_) return false;
      if (t.type == tok::kNewline) {
        next();
        continue;
      }
      if (t.type == tok::kEOF) {
        if (nested) return fail("unclosed block: no \"}\" for this \"{\"", openBrace);
        return true;
      }
      if (t.type == tok::kRBrace && nested) return true;
      if (t.type != tok::kIdent) return unexpected(t, "where an attribute or a block should be");
      if (!item(out, names, depth, false)) return false;
      const token after = peek();
      if (failed_) return false;
      if (after.type == tok::kNewline) {
        next();
      } else if (after.type != tok::kEOF) {
        return unexpected(after, "after an attribute or a block (each must end its line)");
      }
    }
  }

  // One attribute or block of a body, from its name to its end. oneLine: the one item of a
  // single-line block, which may not be a block.
  bool item(node& out, std::unordered_map<std::string, int>& names, int depth, bool oneLine) {
    const token name = next();
    const std::string key(text(name));
    const Position start = at(name.start);
    const token t = peek();
    if (t.type == tok::kEq) {
      next();
      if (auto it = names.find(key); it != names.end()) {
        return fail(it->second == kAttribute ? Sprintf("attribute %q is already defined", key)
                                             : Sprintf("%q is already the type of a block", key),
                    name.start, "duplicate-key");
      }
      names.emplace(key, kAttribute);
      expr e;
      if (!expression(e, depth + 1)) return false;
      if (!count(name.start)) return false;
      auto tree = treeOf(std::move(e));
      if (!tree) return false;
      out.add(key, std::move(tree));
      return true;
    }
    if (oneLine) return fail("a single-line block cannot hold a block", name.start);
    // A block: its labels, then its body.
    // Each label nests one object more, so labels count against the depth bound like any level.
    std::vector<std::string> labels;
    for (;;) {
      const token l = peek();
      if ((l.type == tok::kIdent || l.type == tok::kQuote) && !deeper(depth + 2 + static_cast<int>(labels.size()), l.start)) {
        return false;
      }
      if (l.type == tok::kIdent) {
        next();
        labels.emplace_back(text(l));
      } else if (l.type == tok::kQuote) {
        std::string label;
        if (!labelString(label)) return false;
        labels.push_back(std::move(label));
      } else {
        break;
      }
    }
    const token open = peek();
    if (open.type != tok::kLBrace) {
      if (failed_) return false;
      return unexpected(open, labels.empty() ? "after a name (expecting \"=\" or a block)" : "where a block's \"{\" should be");
    }
    next();
    if (auto it = names.find(key); it != names.end() && it->second != static_cast<int>(labels.size())) {
      return fail(it->second == kAttribute ? Sprintf("%q is already an attribute", key)
                                           : Sprintf("block type %q is used with %d and with %d labels", key, it->second,
                                                     static_cast<int64_t>(labels.size())),
                  name.start, "duplicate-key");
    }
    names.emplace(key, static_cast<int>(labels.size()));
    const int inner = depth + 1 + static_cast<int>(labels.size());
    auto b = std::make_unique<node>();
    b->kind = node::Kind::kObject;
    b->start = start;
    const token first = peek();
    if (failed_) return false;
    if (first.type == tok::kNewline) {
      if (!body(*b, inner, true, open.start)) return false;
    } else if (first.type == tok::kEOF) {
      return fail("unclosed block: no \"}\" for this \"{\"", open.start);
    } else if (first.type == tok::kIdent) {
      std::unordered_map<std::string, int> one;
      if (!deeper(inner, first.start) || !item(*b, one, inner, true)) return false;
      const token close = peek();
      if (failed_) return false;
      if (close.type == tok::kNewline) return fail("the \"}\" of a single-line block must be on its line", close.start);
      if (close.type != tok::kRBrace) return unexpected(close, "in a single-line block (it holds one attribute)");
    } else if (first.type != tok::kRBrace) {
      return unexpected(first, "where an attribute or a block should be");
    }
    next();  // the "}"
    b->end = at(last_);
    return place(out, key, labels, std::move(b), name.start);
  }

  // A block's body under its type and labels.
  bool place(node& out, const std::string& type, const std::vector<std::string>& labels, std::unique_ptr<node> b,
             size_t offset) {
    if (!count(offset)) return false;
    const Position start = b->start, end = b->end;
    node* at = &out;
    for (size_t i = 0; i <= labels.size(); ++i) {
      const std::string& key = i == 0 ? type : labels[i - 1];
      node* child = at->find(key);
      if (i == labels.size()) {
        if (!child) {
          at->add(key, std::move(b));
        } else if (child->kind == node::Kind::kArray) {
          child->items.push_back(std::move(b));
          child->end = end;
        } else {
          // The second block of one type and labels: the body becomes the first of an array, in
          // place, so that the member and the index keep pointing at it without a search.
          auto firstBody = std::make_unique<node>(std::move(*child));
          *child = node{};
          child->kind = node::Kind::kArray;
          child->start = firstBody->start;
          child->end = end;
          child->items.push_back(std::move(firstBody));
          child->items.push_back(std::move(b));
          if (!count(offset)) return false;
        }
        return true;
      }
      if (!child) {
        if (!count(offset)) return false;
        auto o = std::make_unique<node>();
        o->kind = node::Kind::kObject;
        o->start = start;
        child = at->add(key, std::move(o));
      }
      child->end = end;
      at = child;
    }
    return true;
  }

  // A quoted label: a string without template sequences, its escapes decoded.
  bool labelString(std::string& out) {
    p_ = peek().start;
    std::string unused;
    if (!quoted(&out, unused, 0)) return false;
    cached_ = false;
    last_ = p_;
    return true;
  }

  // ---- expressions ----

  std::unique_ptr<node> treeOf(expr e) {
    if (e.tree) return std::move(e.tree);
    const std::string_view source = in_.substr(e.start, e.end - e.start);
    if (!spend(source.size(), e.start)) return nullptr;
    auto n = std::make_unique<node>();
    std::string s;
    s.reserve(source.size() + 3);
    s += "${";
    s += source;
    s += "}";
    json::AppendString(n->scalar, s, false);
    n->start = e.startPos;
    n->end = at(e.end);
    return n;
  }

  void other(expr& e, size_t start, const Position& startPos) {
    e.tree.reset();
    e.isTemplate = e.parenthesised = e.number = false;
    e.start = start;
    e.startPos = startPos;
    e.end = last_;
  }

  // A conditional, or an operation of binary and unary operators.
  bool expression(expr& out, int depth) {
    if (!deeper(depth, peek().start)) return false;
    if (!binary(out, 1, depth)) return false;
    if (peek().type != tok::kQuestion) return !failed_;
    const size_t start = out.start;
    const Position startPos = out.startPos;
    next();
    expr yes, no;
    if (!expression(yes, depth + 1)) return false;
    const token colon = peek();
    if (colon.type != tok::kColon) return failed_ ? false : unexpected(colon, "in a conditional (expecting \":\")");
    next();
    if (!expression(no, depth + 1)) return false;
    other(out, start, startPos);
    return true;
  }

  static int precedence(tok t) {
    switch (t) {
      case tok::kOr: return 1;
      case tok::kAnd: return 2;
      case tok::kEqEq:
      case tok::kNotEq: return 3;
      case tok::kLt:
      case tok::kLe:
      case tok::kGt:
      case tok::kGe: return 4;
      case tok::kPlus:
      case tok::kMinus: return 5;
      case tok::kStar:
      case tok::kSlash:
      case tok::kPercent: return 6;
      default: return 0;
    }
  }

  bool binary(expr& out, int level, int depth) {
    if (!unary(out, depth)) return false;
    for (;;) {
      const int prec = precedence(peek().type);
      if (failed_) return false;
      if (prec < level) return true;
      const size_t start = out.start;
      const Position startPos = out.startPos;
      next();
      expr rhs;
      if (!deeper(depth + 1, peek().start) || !binary(rhs, prec + 1, depth + 1)) return false;
      other(out, start, startPos);
    }
  }

  bool unary(expr& out, int depth) {
    const token t = peek();
    if (t.type == tok::kMinus || t.type == tok::kBang) {
      const Position start = at(t.start);
      next();
      if (!deeper(depth + 1, peek().start) || !unary(out, depth + 1)) return false;
      if (t.type == tok::kMinus && out.number) {
        // A negated number literal is the negative number, as the JSON syntax writes it.
        out.tree->scalar.insert(out.tree->scalar.begin(), '-');
        out.tree->start = start;
        out.start = t.start;
        out.startPos = start;
        out.number = false;
        return true;
      }
      other(out, t.start, start);
      return true;
    }
    return term(out, depth);
  }

  // A term and what follows it: attributes, indexes, splats.
  bool term(expr& out, int depth) {
    const token t = peek();
    if (failed_) return false;
    out.start = t.start;
    out.startPos = at(t.start);
    bool literal = true;
    switch (t.type) {
      case tok::kNumber: {
        next();
        std::string_view digits = text(t);
        while (digits.size() > 1 && digits[0] == '0' && isDigit(digits[1])) digits.remove_prefix(1);
        if (!numberInRange(digits)) return fail("number out of range", t.start);
        out.tree = std::make_unique<node>();
        out.tree->scalar.assign(digits);
        out.number = true;
        break;
      }
      case tok::kIdent: {
        next();
        const std::string_view word = text(t);
        if (word == "true" || word == "false" || word == "null") {
          out.tree = std::make_unique<node>();
          out.tree->scalar.assign(word);
          break;
        }
        literal = false;
        if (peek().type == tok::kLParen) {
          next();
          if (!call(depth)) return false;
        }
        break;
      }
      case tok::kQuote:
      case tok::kHeredoc: {
        std::string templateText;
        if (t.type == tok::kQuote) {
          p_ = t.start;
          if (!quoted(nullptr, templateText, depth)) return false;
        } else if (!heredoc(t, templateText, depth)) {
          return false;
        }
        cached_ = false;
        last_ = p_;
        if (!spend(templateText.size(), t.start)) return false;
        out.tree = std::make_unique<node>();
        json::AppendString(out.tree->scalar, templateText, false);
        out.isTemplate = true;
        out.templateText = std::move(templateText);
        break;
      }
      case tok::kLBrack:
        next();
        if (!bracket(out, depth)) return false;
        literal = out.tree != nullptr;
        break;
      case tok::kLBrace:
        next();
        if (!brace(out, depth)) return false;
        literal = out.tree != nullptr;
        break;
      case tok::kLParen: {
        next();
        lines nl(*this, false);
        expr inner;
        if (!expression(inner, depth + 1)) return false;
        const token close = peek();
        if (close.type != tok::kRParen) return failed_ ? false : unexpected(close, "where \")\" should be");
        next();
        literal = false;
        out.innerStart = inner.start;
        out.innerEnd = inner.end;
        break;
      }
      default: return unexpected(t, "where an expression should be");
    }
    bool postfix = false;
    if (out.tree) out.tree->start = out.startPos;
    // What follows a term makes it another expression.
    for (;;) {
      const token s = peek();
      if (failed_) return false;
      if (s.type == tok::kDot) {
        next();
        const token a = peek();
        if (a.type == tok::kIdent || a.type == tok::kStar) {
          next();
        } else if (a.type == tok::kNumber) {
          if (text(a).find('.') != std::string_view::npos) {
            return fail("an index after \".\" is a whole number", a.start);
          }
          next();
        } else {
          return failed_ ? false : unexpected(a, "after \".\" (expecting an attribute name)");
        }
        postfix = true;
      } else if (s.type == tok::kLBrack) {
        next();
        lines nl(*this, false);
        if (peek().type == tok::kStar && peekSecond().type == tok::kRBrack) {
          next();
        } else {
          expr index;
          if (!expression(index, depth + 1)) return false;
        }
        const token close = peek();
        if (close.type != tok::kRBrack) return failed_ ? false : unexpected(close, "where \"]\" should be");
        next();
        postfix = true;
      } else {
        break;
      }
    }
    if (literal && !postfix) {
      out.end = last_;
      out.tree->end = at(last_);
    } else {
      const bool parenthesised = t.type == tok::kLParen && !postfix;
      other(out, out.start, out.startPos);
      out.parenthesised = parenthesised;
    }
    return true;
  }

  // A function call's arguments, after "(".
  bool call(int depth) {
    lines nl(*this, false);
    if (peek().type == tok::kRParen) {
      next();
      return true;
    }
    for (;;) {
      expr arg;
      if (!expression(arg, depth + 1)) return false;
      token t = peek();
      if (t.type == tok::kEllipsis) {
        next();
        t = peek();
        if (t.type != tok::kRParen) return failed_ ? false : unexpected(t, "after \"...\" (expecting \")\")");
      }
      if (t.type == tok::kComma) {
        next();
        if (peek().type == tok::kRParen) {
          next();
          return true;
        }
        continue;
      }
      if (t.type == tok::kRParen) {
        next();
        return true;
      }
      return failed_ ? false : unexpected(t, "in a function call (expecting \",\" or \")\")");
    }
  }

  // "for" first in brackets or braces: a for expression, never a collection.
  bool forAhead() { return isIdent(peek(), "for"); }

  // The head of a for expression, from "for" to ":".
  bool forHead(int depth) {
    next();  // for
    if (peek().type != tok::kIdent) return unexpected(peek(), "after \"for\" (expecting a name)");
    next();
    if (peek().type == tok::kComma) {
      next();
      if (peek().type != tok::kIdent) return failed_ ? false : unexpected(peek(), "after \",\" (expecting a name)");
      next();
    }
    if (!isIdent(peek(), "in")) return failed_ ? false : unexpected(peek(), "in a for expression (expecting \"in\")");
    next();
    expr collection;
    if (!expression(collection, depth + 1)) return false;
    if (peek().type != tok::kColon) return failed_ ? false : unexpected(peek(), "in a for expression (expecting \":\")");
    next();
    return true;
  }

  bool forCondition(int depth) {
    if (!isIdent(peek(), "if")) return !failed_;
    next();
    expr cond;
    return expression(cond, depth + 1);
  }

  // After "[": a tuple, or a for expression that makes one.
  bool bracket(expr& out, int depth) {
    lines nl(*this, false);
    if (forAhead()) {
      expr value;
      if (!forHead(depth) || !expression(value, depth + 1) || !forCondition(depth)) return false;
      if (peek().type != tok::kRBrack) return failed_ ? false : unexpected(peek(), "where \"]\" should be");
      next();
      out.tree.reset();
      return true;
    }
    auto array = std::make_unique<node>();
    array->kind = node::Kind::kArray;
    for (;;) {
      const token t = peek();
      if (failed_) return false;
      if (t.type == tok::kRBrack) break;
      expr item;
      if (!expression(item, depth + 1)) return false;
      if (!count(t.start)) return false;
      auto tree = treeOf(std::move(item));
      if (!tree) return false;
      array->items.push_back(std::move(tree));
      const token sep = peek();
      if (sep.type == tok::kComma) {
        next();
        continue;
      }
      if (sep.type == tok::kRBrack) break;
      return failed_ ? false : unexpected(sep, "in a tuple (expecting \",\" or \"]\")");
    }
    next();
    out.tree = std::move(array);
    return true;
  }

  // After "{": an object constructor, or a for expression that makes one.
  bool brace(expr& out, int depth) {
    lines nl(*this, true);
    while (peek().type == tok::kNewline) next();
    if (failed_) return false;
    if (forAhead()) {
      lines inner(*this, false);
      expr key, value;
      if (!forHead(depth) || !expression(key, depth + 1)) return false;
      if (peek().type != tok::kArrow) return failed_ ? false : unexpected(peek(), "in a for expression (expecting \"=>\")");
      next();
      if (!expression(value, depth + 1)) return false;
      if (peek().type == tok::kEllipsis) next();
      if (!forCondition(depth)) return false;
      if (peek().type != tok::kRBrace) return failed_ ? false : unexpected(peek(), "where \"}\" should be");
      next();
      out.tree.reset();
      return true;
    }
    auto object = std::make_unique<node>();
    object->kind = node::Kind::kObject;
    std::unordered_set<std::string> keys;
    for (;;) {
      token t = peek();
      while (t.type == tok::kNewline) {
        next();
        t = peek();
      }
      if (failed_) return false;
      if (t.type == tok::kRBrace) break;
      std::string key;
      if (!objectKey(key, depth)) return false;
      const token eq = peek();
      if (eq.type != tok::kEq && eq.type != tok::kColon) {
        return failed_ ? false : unexpected(eq, "after an object key (expecting \"=\" or \":\")");
      }
      next();
      expr value;
      if (!expression(value, depth + 1)) return false;
      if (!keys.insert(key).second) return fail(Sprintf("object key %q is already defined", key), t.start, "duplicate-key");
      if (!count(t.start)) return false;
      auto tree = treeOf(std::move(value));
      if (!tree) return false;
      object->add(std::move(key), std::move(tree));
      const token sep = peek();
      if (sep.type == tok::kComma || sep.type == tok::kNewline) {
        next();
        continue;
      }
      if (sep.type == tok::kRBrace) break;
      return failed_ ? false : unexpected(sep, "in an object (expecting \",\", a line break or \"}\")");
    }
    next();
    out.tree = std::move(object);
    return true;
  }

  // An object key: a name, a template's text, or any other expression as an interpolation (a
  // parenthesised one without its parentheses).
  bool objectKey(std::string& key, int depth) {
    const token t = peek();
    if (t.type == tok::kIdent) {
      const token after = peekSecond();
      if (after.type == tok::kEq || after.type == tok::kColon) {
        next();
        key.assign(text(t));
        return true;
      }
    }
    expr k;
    if (!expression(k, depth + 1)) return false;
    if (!k.isTemplate && !spend(k.end - k.start, k.start)) return false;
    if (k.isTemplate) {
      key = std::move(k.templateText);
    } else if (k.parenthesised) {
      key = "${" + std::string(in_.substr(k.innerStart, k.innerEnd - k.innerStart)) + "}";
    } else {
      key = "${" + std::string(in_.substr(k.start, k.end - k.start)) + "}";
    }
    return true;
  }

  // ---- templates ----

  // A quoted template at p_, its template text appended to text; p_ ends after the closing quote.
  // label: a plain string, its decoded text into *label, sequences refused.
  bool quoted(std::string* label, std::string& text, int depth) {
    const size_t start = p_;
    ++p_;
    const size_t savedBase = directiveBase_;
    directiveBase_ = directives_.size();
    std::string lit;
    for (;;) {
      if (atEnd(p_)) return fail("unterminated string", start);
      const char c = in_[p_];
      if (c == '\n' || c == '\r') return fail("line break in a quoted string", p_);
      if (c == '"') {
        ++p_;
        break;
      }
      if (c == '\\') {
        if (!escape(lit)) return false;
        continue;
      }
      if ((c == '$' || c == '%') && ch(p_ + 1) == c && ch(p_ + 2) == '{') {
        lit.push_back(c);
        lit.push_back('{');
        p_ += 3;
        continue;
      }
      if ((c == '$' || c == '%') && ch(p_ + 1) == '{') {
        if (label) return fail("a label is a plain string, without template sequences", p_);
        flush(text, lit, c);
        if (!sequence(text, depth)) return false;
        continue;
      }
      lit.push_back(c);
      ++p_;
    }
    if (directives_.size() > directiveBase_) {
      return fail(Sprintf("%%{%s} is not closed in its template", directives_.back().first), directives_.back().second);
    }
    directiveBase_ = savedBase;
    if (label) {
      *label = std::move(lit);
      return true;
    }
    flush(text, lit, '\0');
    return true;
  }

  // The literal text so far into the template text; a "$" or "%" that would join the sequence
  // after it into an escape is written as an interpolation of itself.
  static void flush(std::string& text, std::string& lit, char before) {
    std::string_view rest = lit;
    const bool split = before != '\0' && !rest.empty() && rest.back() == before;
    if (split) rest.remove_suffix(1);
    appendTemplateText(text, rest);
    if (split) text += before == '$' ? "${\"$\"}" : "${\"%\"}";
    lit.clear();
  }

  bool escape(std::string& out) {
    const size_t start = p_;
    const char c = ch(p_ + 1);
    switch (c) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'u':
      case 'U': {
        const size_t n = c == 'u' ? 4 : 8;
        uint32_t r = 0;
        for (size_t k = 2; k < n + 2; ++k) {
          const char h = ch(p_ + k);
          if (!isHex(h)) return fail("invalid unicode escape", start);
          r = r * 16 + static_cast<uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return fail("unicode escape is not a scalar value", start);
        utf8::AppendRune(out, static_cast<Rune>(r));
        p_ += n + 2;
        return true;
      }
      default: return fail("invalid escape sequence", start);
    }
    p_ += 2;
    return true;
  }

  // An interpolation or a directive at p_, appended to the template text as written.
  bool sequence(std::string& text, int depth) {
    const size_t start = p_;
    const bool directive = in_[p_] == '%';
    if (!deeper(depth + 1, start)) return false;
    p_ += 2;
    cached_ = false;
    if (ch(p_) == '~') ++p_;
    lines nl(*this, false);
    if (!directive) {
      expr e;
      if (!expression(e, depth + 1)) return false;
    } else if (!directiveBody(depth + 1, start)) {
      return false;
    }
    token t = peek();
    if (t.type == tok::kTilde) {
      next();
      t = peek();
    }
    if (t.type != tok::kRBrace) {
      if (failed_) return false;
      return unexpected(t, directive ? "in a template directive (expecting \"}\")" : "in an interpolation (expecting \"}\")");
    }
    next();
    cached_ = false;
    if (!spend(p_ - start, start)) return false;
    text.append(in_.substr(start, p_ - start));
    return true;
  }

  bool directiveBody(int depth, size_t start) {
    const token word = peek();
    const std::string_view w = text(word);
    if (word.type != tok::kIdent) return failed_ ? false : unexpected(word, "in a template directive");
    next();
    if (w == "if") {
      directives_.emplace_back("if", start);
      expr cond;
      return expression(cond, depth);
    }
    if (w == "for") {
      directives_.emplace_back("for", start);
      if (peek().type != tok::kIdent) return failed_ ? false : unexpected(peek(), "after \"for\" (expecting a name)");
      next();
      if (peek().type == tok::kComma) {
        next();
        if (peek().type != tok::kIdent) return failed_ ? false : unexpected(peek(), "after \",\" (expecting a name)");
        next();
      }
      if (!isIdent(peek(), "in")) return failed_ ? false : unexpected(peek(), "in a for directive (expecting \"in\")");
      next();
      expr collection;
      return expression(collection, depth);
    }
    const bool open = directives_.size() > directiveBase_;
    if (w == "else") {
      if (!open || directives_.back().first != "if") return fail("%{else} without its %{if}", start);
      directives_.back().first = "else";
      return true;
    }
    if (w == "endif") {
      if (!open || (directives_.back().first != "if" && directives_.back().first != "else")) {
        return fail("%{endif} without its %{if}", start);
      }
      directives_.pop_back();
      return true;
    }
    if (w == "endfor") {
      if (!open || directives_.back().first != "for") return fail("%{endfor} without its %{for}", start);
      directives_.pop_back();
      return true;
    }
    return fail(Sprintf("unknown template directive %q", std::string(w)), word.start);
  }

  // A heredoc from its opener: the lines up to its marker's line, the least indentation taken off
  // the lines of a "<<-" one.
  bool heredoc(const token& opener, std::string& text, int depth) {
    const bool flush = in_[opener.start + 2] == '-';
    const size_t markerStart = opener.start + (flush ? 3 : 2);
    const std::string_view marker = in_.substr(markerStart, identifierAt(markerStart));
    p_ = opener.end + (in_[opener.end] == '\r' ? 2 : 1);
    const size_t savedBase = directiveBase_;
    directiveBase_ = directives_.size();
    std::vector<lineStart> starts;
    std::string lit;
    bool lineBegins = true;
    for (;;) {
      if (lineBegins) {
        size_t i = p_, spaces = 0;
        for (size_t n; (n = spaceAt(i)) > 0; i += n) ++spaces;
        if (in_.substr(i, marker.size()) == marker) {
          // hcl/v2 trims the closing line, so white space may follow the marker too.
          size_t j = i + marker.size();
          for (size_t n; (n = spaceAt(j)) > 0;) j += n;
          if (ch(j) == '\n' || (ch(j) == '\r' && ch(j + 1) == '\n')) {
            p_ = j;
            break;
          }
        }
        const bool blank = atEnd(i) || in_[i] == '\n' || (in_[i] == '\r' && ch(i + 1) == '\n');
        flushHeredoc(text, lit);
        starts.push_back({text.size(), spaces, blank});
        lineBegins = false;
      }
      if (atEnd(p_)) {
        directiveBase_ = savedBase;
        return fail(Sprintf("unterminated heredoc: no line %q ends it", std::string(marker)), opener.start);
      }
      const char c = in_[p_];
      if (c == '\r' && ch(p_ + 1) != '\n') return fail("invalid character U+000D", p_);
      if (c == '\n') {
        lit.push_back(c);
        ++p_;
        lineBegins = true;
        continue;
      }
      if ((c == '$' || c == '%') && ch(p_ + 1) == c && ch(p_ + 2) == '{') {
        lit.append(in_.substr(p_, 3));
        p_ += 3;
        continue;
      }
      if ((c == '$' || c == '%') && ch(p_ + 1) == '{') {
        flushHeredoc(text, lit);
        if (!sequence(text, depth)) {
          directiveBase_ = savedBase;
          return false;
        }
        continue;
      }
      lit.push_back(c);
      ++p_;
    }
    flushHeredoc(text, lit);
    if (directives_.size() > directiveBase_) {
      const auto [word, offset] = directives_.back();
      directiveBase_ = savedBase;
      return fail(Sprintf("%%{%s} is not closed in its template", word), offset);
    }
    directiveBase_ = savedBase;
    if (flush) {
      if (!spend(text.size(), opener.start)) return false;
      text = unindent(text, starts);
    }
    return true;
  }

  // The length of a white-space character at i other than a line break, 0 when none is there.
  size_t spaceAt(size_t i) const {
    const char c = ch(i);
    if (c == ' ' || c == '\t') return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    const utf8::Decoded d = utf8::DecodeRune(in_.substr(i));
    return unicode::IsSpace(d.rune) ? static_cast<size_t>(d.size) : 0;
  }

  // A line of a heredoc: where it starts in the text, its leading white-space characters, whether
  // it holds nothing else.
  struct lineStart {
    size_t at;
    size_t spaces;
    bool blank;
  };

  // Heredocs know no escapes: the text is the source, "$${" and "%%{" included.
  static void flushHeredoc(std::string& text, std::string& lit) {
    text += lit;
    lit.clear();
  }

  // The least indentation taken off every line that holds more than white space; the text of a
  // heredoc is its source, so its characters are the source's.
  static std::string unindent(const std::string& text, const std::vector<lineStart>& starts) {
    size_t least = SIZE_MAX;
    for (const auto& s : starts) {
      if (!s.blank && s.spaces < least) least = s.spaces;
    }
    if (least == SIZE_MAX || least == 0) return text;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (const auto& s : starts) {
      out.append(text, from, s.at - from);
      from = s.at;
      if (s.blank) continue;
      for (size_t k = 0; k < least; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[from]);
        from += c < 0x80 ? 1 : static_cast<size_t>(utf8::DecodeRune(std::string_view(text).substr(from)).size);
      }
    }
    out.append(text, from);
    return out;
  }

  const Options& opt_;
  ForwardPositions pos_;
  node root_;
  size_t values_ = 0;
  size_t work_ = 0;  // bytes copied or escaped into the tree so far
  std::vector<std::pair<std::string, size_t>> directives_;  // open %{if} and %{for}, innermost last
  size_t directiveBase_ = 0;                               // those of the templates around this one
};

}  // namespace

abi::ParseOutput ParseHCL(std::string_view input, const Options& options) { return reader(input, options).run(); }

}  // namespace vorlane::parser
