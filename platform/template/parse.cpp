// The parser: Go's recursive descent with its three-item lookahead, its error texts and its rules
// for definitions. Errors stop the parse; every step checks for them on the way back up.

#include <cmath>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/template/lex.h"
#include "platform/template/template.h"

namespace vorlane::tmpl {

namespace {

using detail::Item;
using detail::ItemType;
using TreeSet = std::map<std::string, std::shared_ptr<Tree>, std::less<>>;

constexpr int kMaxParseDepth = 100;

// The state shared by one text's parse: the items, the cursor, the definitions found so far.
struct Shared {
  std::vector<Item> items;
  int depth = 0;  // nesting of parentheses and control structures, bounded for the stack's sake
  size_t next = 0;
  TreeSet treeSet;
  const FuncMap* funcs = nullptr;
  Error err;
};

class Parser {
 public:
  Parser(Shared& sh, std::shared_ptr<Tree> tree) : sh_(sh), t_(std::move(tree)) {}

  // The top level: text and actions, with {{define}} taken out as trees of their own.
  void parse() {
    t_->Root = std::make_unique<ListNode>(peek().pos, t_.get());
    while (peek().typ != ItemType::kEOF) {
      if (peek().typ == ItemType::kLeftDelim) {
        Item delim = next();
        if (nextNonSpace().typ == ItemType::kDefine) {
          auto nt = std::make_shared<Tree>();
          nt->Name = "definition";
          nt->ParseName = t_->ParseName;
          nt->Text = t_->Text;
          Parser p(sh_, nt);
          p.parseDefinition();
          if (failed()) return;
          continue;
        }
        if (failed()) return;
        backup2(delim);
      }
      NodePtr n = textOrAction();
      if (failed()) return;
      if (n->Type() == NodeType::kEnd || n->Type() == NodeType::kElse) {
        return errorf("unexpected %s", n->String());
      }
      t_->Root->Nodes.push_back(std::move(n));
    }
  }

  // Adds the tree to the set unless a non-empty one of that name is there.
  void add() {
    auto it = sh_.treeSet.find(t_->Name);
    if (it == sh_.treeSet.end() || IsEmptyTree(it->second->Root.get())) {
      sh_.treeSet[t_->Name] = t_;
      return;
    }
    if (!IsEmptyTree(t_->Root.get())) {
      errorf("template: multiple definition of template %q", t_->Name);
    }
  }

  bool failed() const { return static_cast<bool>(sh_.err); }

 private:
  Shared& sh_;
  std::shared_ptr<Tree> t_;
  Item token_[3];
  int peekCount_ = 0;
  std::vector<std::string> vars_{"$"};
  int actionLine_ = 0;
  int rangeDepth_ = 0;

  const Item& lexNext() {
    const Item& it = sh_.items[sh_.next];
    if (sh_.next + 1 < sh_.items.size()) ++sh_.next;
    return it;
  }
  Item next() {
    if (peekCount_ > 0) {
      --peekCount_;
    } else {
      token_[0] = lexNext();
    }
    return token_[peekCount_];
  }
  void backup() { ++peekCount_; }
  void backup2(const Item& t1) {
    token_[1] = t1;
    peekCount_ = 2;
  }
  void backup3(const Item& t2, const Item& t1) {
    token_[1] = t1;
    token_[2] = t2;
    peekCount_ = 3;
  }
  Item peek() {
    if (peekCount_ > 0) return token_[peekCount_ - 1];
    peekCount_ = 1;
    token_[0] = lexNext();
    return token_[0];
  }
  Item nextNonSpace() {
    Item token;
    for (;;) {
      token = next();
      if (token.typ != ItemType::kSpace) break;
    }
    return token;
  }
  Item peekNonSpace() {
    Item token = nextNonSpace();
    backup();
    return token;
  }

  // Go's errorf: the name and line are put into the format itself, so a "%" in a name is read as
  // a verb there too, as Go does.
  template <class... A>
  void errorf(std::string_view format, const A&... args) {
    if (failed()) return;
    t_->Root.reset();
    std::string full = vorlane::Sprintf("template: %s:%d: %s", t_->ParseName, token_[0].line, format);
    sh_.err = vorlane::Errorf(full, args...);
  }

  void unexpected(const Item& token, std::string_view context) {
    if (token.typ == ItemType::kError) {
      std::string extra;
      if (actionLine_ != 0 && actionLine_ != token.line) {
        extra = vorlane::Sprintf(" in action started at %s:%d", t_->ParseName, actionLine_);
        if (strings::HasSuffix(token.val, " action")) extra = extra.substr(std::string_view(" in action").size());
      }
      return errorf("%s%s", token.String(), extra);
    }
    errorf("unexpected %s in %s", token.String(), context);
  }

  Item expect(ItemType expected, std::string_view context) {
    Item token = nextNonSpace();
    if (token.typ != expected) unexpected(token, context);
    return token;
  }
  Item expectOneOf(ItemType e1, ItemType e2, std::string_view context) {
    Item token = nextNonSpace();
    if (token.typ != e1 && token.typ != e2) unexpected(token, context);
    return token;
  }

  void parseDefinition() {
    constexpr std::string_view context = "define clause";
    Item name = expectOneOf(ItemType::kString, ItemType::kRawString, context);
    if (failed()) return;
    Result<std::string> unq = strconv::Unquote(name.val);
    if (!unq) return errorf("%s", unq.error().Text());
    t_->Name = *unq;
    expect(ItemType::kRightDelim, context);
    if (failed()) return;
    NodePtr end;
    t_->Root = itemList(end);
    if (failed()) return;
    if (end->Type() != NodeType::kEnd) return errorf("unexpected %s in %s", end->String(), context);
    add();
  }

  std::unique_ptr<ListNode> itemList(NodePtr& end) {
    auto list = std::make_unique<ListNode>(peekNonSpace().pos, t_.get());
    while (peekNonSpace().typ != ItemType::kEOF) {
      NodePtr n = textOrAction();
      if (failed()) return nullptr;
      if (n->Type() == NodeType::kEnd || n->Type() == NodeType::kElse) {
        end = std::move(n);
        return list;
      }
      list->Nodes.push_back(std::move(n));
    }
    errorf("unexpected EOF");
    return nullptr;
  }

  NodePtr textOrAction() {
    Item token = nextNonSpace();
    switch (token.typ) {
      case ItemType::kText:
        return std::make_unique<TextNode>(token.pos, t_.get(), token.val);
      case ItemType::kLeftDelim: {
        actionLine_ = token.line;
        NodePtr n = action();
        actionLine_ = 0;
        return n;
      }
      case ItemType::kComment:
        return std::make_unique<CommentNode>(token.pos, t_.get(), token.val);
      default:
        unexpected(token, "input");
        return nullptr;
    }
  }

  NodePtr action() {
    Item token = nextNonSpace();
    switch (token.typ) {
      case ItemType::kBlock: return blockControl();
      case ItemType::kBreak: return breakControl(token.pos, token.line, true);
      case ItemType::kContinue: return breakControl(token.pos, token.line, false);
      case ItemType::kElse: return elseControl();
      case ItemType::kEnd: return endControl();
      case ItemType::kIf: return branchControl(NodeType::kIf);
      case ItemType::kRange: return branchControl(NodeType::kRange);
      case ItemType::kTemplate: return templateControl();
      case ItemType::kWith: return branchControl(NodeType::kWith);
      default: break;
    }
    backup();
    Item tok = peek();
    auto pipe = pipeline("command", ItemType::kRightDelim);
    if (failed()) return nullptr;
    return std::make_unique<ActionNode>(tok.pos, t_.get(), tok.line, std::move(pipe));
  }

  NodePtr breakControl(Pos pos, int line, bool isBreak) {
    std::string_view word = isBreak ? "{{break}}" : "{{continue}}";
    Item token = nextNonSpace();
    if (token.typ != ItemType::kRightDelim) {
      unexpected(token, word);
      return nullptr;
    }
    if (rangeDepth_ == 0) {
      errorf("%s outside {{range}}", word);
      return nullptr;
    }
    if (isBreak) return std::make_unique<BreakNode>(pos, t_.get(), line);
    return std::make_unique<ContinueNode>(pos, t_.get(), line);
  }

  std::unique_ptr<VariableNode> newVariable(Pos pos, std::string_view ident) {
    std::vector<std::string> parts;
    for (std::string_view p : strings::Split(ident, ".")) parts.emplace_back(p);
    return std::make_unique<VariableNode>(pos, t_.get(), std::move(parts));
  }

  std::unique_ptr<PipeNode> pipeline(std::string_view context, ItemType end) {
    Item token = peekNonSpace();
    auto pipe = std::make_unique<PipeNode>(token.pos, t_.get(), token.line);
    for (;;) {  // decls
      Item v = peekNonSpace();
      if (v.typ != ItemType::kVariable) break;
      next();
      Item tokenAfterVariable = peek();
      Item nx = peekNonSpace();
      if (nx.typ == ItemType::kAssign || nx.typ == ItemType::kDeclare) {
        pipe->IsAssign = nx.typ == ItemType::kAssign;
        nextNonSpace();
        pipe->Decl.push_back(newVariable(v.pos, v.val));
        vars_.emplace_back(v.val);
      } else if (nx.typ == ItemType::kChar && nx.val == ",") {
        nextNonSpace();
        pipe->Decl.push_back(newVariable(v.pos, v.val));
        vars_.emplace_back(v.val);
        if (context == "range" && pipe->Decl.size() < 2) {
          ItemType p = peekNonSpace().typ;
          if (p == ItemType::kVariable || p == ItemType::kRightDelim || p == ItemType::kRightParen) continue;
          errorf("range can only initialize variables");
          return nullptr;
        }
        errorf("too many declarations in %s", context);
        return nullptr;
      } else if (tokenAfterVariable.typ == ItemType::kSpace) {
        backup3(v, tokenAfterVariable);
      } else {
        backup2(v);
      }
      break;
    }
    for (;;) {
      Item tok = nextNonSpace();
      if (tok.typ == end) {
        checkPipeline(*pipe, context);
        if (failed()) return nullptr;
        return pipe;
      }
      switch (tok.typ) {
        case ItemType::kBool: case ItemType::kCharConstant: case ItemType::kComplex: case ItemType::kDot:
        case ItemType::kField: case ItemType::kIdentifier: case ItemType::kNumber: case ItemType::kNil:
        case ItemType::kRawString: case ItemType::kString: case ItemType::kVariable: case ItemType::kLeftParen: {
          backup();
          auto cmd = command();
          if (failed()) return nullptr;
          pipe->Cmds.push_back(std::move(cmd));
          break;
        }
        default:
          unexpected(tok, context);
          return nullptr;
      }
    }
  }

  void checkPipeline(const PipeNode& pipe, std::string_view context) {
    if (pipe.Cmds.empty()) return errorf("missing value for %s", context);
    for (size_t i = 1; i < pipe.Cmds.size(); ++i) {
      switch (pipe.Cmds[i]->Args[0]->Type()) {
        case NodeType::kBool: case NodeType::kDot: case NodeType::kNil: case NodeType::kNumber:
        case NodeType::kString:
          return errorf("non executable command in pipeline stage %d", i + 1);
        default:
          break;
      }
    }
  }

  // Nesting is bounded so that neither parsing nor execution can exhaust the stack.
  bool enter() {
    if (++sh_.depth > kMaxParseDepth) {
      errorf("exceeded maximum nesting depth (%d)", kMaxParseDepth);
      return false;
    }
    return true;
  }
  void leave() { --sh_.depth; }

  NodePtr branchControl(NodeType type) {
    if (!enter()) return nullptr;
    NodePtr n = branch(type);
    leave();
    return n;
  }

  NodePtr branch(NodeType type) {
    std::string_view context = type == NodeType::kIf ? "if" : type == NodeType::kRange ? "range" : "with";
    const size_t nvars = vars_.size();
    auto pipe = pipeline(context, ItemType::kRightDelim);
    if (failed()) return nullptr;
    if (type == NodeType::kRange) ++rangeDepth_;
    NodePtr nx;
    auto list = itemList(nx);
    if (type == NodeType::kRange) --rangeDepth_;
    if (failed()) return nullptr;
    std::unique_ptr<ListNode> elseList;
    if (nx->Type() == NodeType::kElse) {
      if (type == NodeType::kIf && peek().typ == ItemType::kIf) {
        next();  // the "if" of "else if"
        elseList = std::make_unique<ListNode>(nx->Position(), t_.get());
        NodePtr inner = branchControl(NodeType::kIf);
        if (failed()) return nullptr;
        elseList->Nodes.push_back(std::move(inner));
      } else {
        NodePtr end;
        elseList = itemList(end);
        if (failed()) return nullptr;
        if (end->Type() != NodeType::kEnd) {
          errorf("expected end; found %s", end->String());
          return nullptr;
        }
      }
    }
    vars_.resize(nvars);
    std::unique_ptr<BranchNode> b;
    Pos pos = pipe->Position();
    int line = pipe->Line;
    if (type == NodeType::kIf) b = std::make_unique<IfNode>(pos, t_.get(), line);
    else if (type == NodeType::kRange) b = std::make_unique<RangeNode>(pos, t_.get(), line);
    else b = std::make_unique<WithNode>(pos, t_.get(), line);
    b->Pipe = std::move(pipe);
    b->List = std::move(list);
    b->ElseList = std::move(elseList);
    return b;
  }

  NodePtr endControl() {
    Item tok = expect(ItemType::kRightDelim, "end");
    if (failed()) return nullptr;
    return std::make_unique<EndNode>(tok.pos, t_.get());
  }

  NodePtr elseControl() {
    Item p = peekNonSpace();
    if (p.typ == ItemType::kIf) return std::make_unique<ElseNode>(p.pos, t_.get(), p.line);
    Item tok = expect(ItemType::kRightDelim, "else");
    if (failed()) return nullptr;
    return std::make_unique<ElseNode>(tok.pos, t_.get(), tok.line);
  }

  NodePtr blockControl() {
    if (!enter()) return nullptr;
    NodePtr n = block();
    leave();
    return n;
  }

  NodePtr block() {
    constexpr std::string_view context = "block clause";
    Item token = nextNonSpace();
    std::string name = parseTemplateName(token, context);
    if (failed()) return nullptr;
    auto pipe = pipeline(context, ItemType::kRightDelim);
    if (failed()) return nullptr;
    auto block = std::make_shared<Tree>();
    block->Name = name;
    block->ParseName = t_->ParseName;
    block->Text = t_->Text;
    Parser p(sh_, block);
    NodePtr end;
    block->Root = p.itemList(end);
    if (failed()) return nullptr;
    if (end->Type() != NodeType::kEnd) {
      errorf("unexpected %s in %s", end->String(), context);
      return nullptr;
    }
    p.add();
    if (failed()) return nullptr;
    return std::make_unique<TemplateNode>(token.pos, t_.get(), token.line, name, std::move(pipe));
  }

  NodePtr templateControl() {
    constexpr std::string_view context = "template clause";
    Item token = nextNonSpace();
    std::string name = parseTemplateName(token, context);
    if (failed()) return nullptr;
    std::unique_ptr<PipeNode> pipe;
    if (nextNonSpace().typ != ItemType::kRightDelim) {
      backup();
      pipe = pipeline(context, ItemType::kRightDelim);
      if (failed()) return nullptr;
    }
    return std::make_unique<TemplateNode>(token.pos, t_.get(), token.line, name, std::move(pipe));
  }

  std::string parseTemplateName(const Item& token, std::string_view context) {
    if (token.typ == ItemType::kString || token.typ == ItemType::kRawString) {
      Result<std::string> s = strconv::Unquote(token.val);
      if (!s) {
        errorf("%s", s.error().Text());
        return {};
      }
      return *s;
    }
    unexpected(token, context);
    return {};
  }

  std::unique_ptr<CommandNode> command() {
    auto cmd = std::make_unique<CommandNode>(peekNonSpace().pos, t_.get());
    for (;;) {
      peekNonSpace();  // skip leading spaces
      NodePtr operand = this->operand();
      if (failed()) return nullptr;
      if (operand) cmd->Args.push_back(std::move(operand));
      Item token = next();
      if (token.typ == ItemType::kSpace) continue;
      if (token.typ == ItemType::kRightDelim || token.typ == ItemType::kRightParen) {
        backup();
      } else if (token.typ != ItemType::kPipe) {
        unexpected(token, "operand");
        return nullptr;
      }
      break;
    }
    if (cmd->Args.empty()) {
      errorf("empty command");
      return nullptr;
    }
    return cmd;
  }

  NodePtr operand() {
    NodePtr node = term();
    if (!node) return nullptr;
    if (peek().typ == ItemType::kField) {
      Pos pos = peek().pos;
      NodeType nt = node->Type();
      auto chain = std::make_unique<ChainNode>(pos, t_.get(), std::move(node));
      while (peek().typ == ItemType::kField) {
        std::string_view f = next().val.substr(1);
        chain->Field.emplace_back(f);
      }
      switch (nt) {
        case NodeType::kField: {
          std::string s = chain->String();
          std::vector<std::string> ident;
          for (std::string_view p : strings::Split(std::string_view(s).substr(1), ".")) ident.emplace_back(p);
          return std::make_unique<FieldNode>(pos, t_.get(), std::move(ident));
        }
        case NodeType::kVariable:
          return newVariable(pos, chain->String());
        case NodeType::kBool: case NodeType::kString: case NodeType::kNumber: case NodeType::kNil:
        case NodeType::kDot:
          errorf("unexpected . after term %q", chain->Receiver->String());
          return nullptr;
        default:
          return chain;
      }
    }
    return node;
  }

  bool hasFunction(std::string_view name) const {
    if (sh_.funcs != nullptr && sh_.funcs->find(name) != sh_.funcs->end()) return true;
    return Builtins().find(name) != Builtins().end();
  }

  NodePtr term() {
    Item token = nextNonSpace();
    switch (token.typ) {
      case ItemType::kIdentifier:
        if (!hasFunction(token.val)) {
          errorf("function %q not defined", token.val);
          return nullptr;
        }
        return std::make_unique<IdentifierNode>(token.pos, t_.get(), std::string(token.val));
      case ItemType::kDot:
        return std::make_unique<DotNode>(token.pos, t_.get());
      case ItemType::kNil:
        return std::make_unique<NilNode>(token.pos, t_.get());
      case ItemType::kVariable:
        return useVar(token.pos, token.val);
      case ItemType::kField: {
        std::vector<std::string> ident;
        for (std::string_view p : strings::Split(token.val.substr(1), ".")) ident.emplace_back(p);
        return std::make_unique<FieldNode>(token.pos, t_.get(), std::move(ident));
      }
      case ItemType::kBool:
        return std::make_unique<BoolNode>(token.pos, t_.get(), token.val == "true");
      case ItemType::kCharConstant: case ItemType::kComplex: case ItemType::kNumber: {
        auto n = newNumber(token.pos, token.val, token.typ);
        if (!n) {
          errorf("%s", n.error().Text());
          return nullptr;
        }
        return std::move(*n);
      }
      case ItemType::kLeftParen: {
        if (!enter()) return nullptr;
        NodePtr p = pipeline("parenthesized pipeline", ItemType::kRightParen);
        leave();
        return p;
      }
      case ItemType::kString: case ItemType::kRawString: {
        Result<std::string> s = strconv::Unquote(token.val);
        if (!s) {
          errorf("%s", s.error().Text());
          return nullptr;
        }
        return std::make_unique<StringNode>(token.pos, t_.get(), token.val, std::move(*s));
      }
      default:
        backup();
        return nullptr;
    }
  }

  NodePtr useVar(Pos pos, std::string_view name) {
    auto v = newVariable(pos, name);
    for (const std::string& var : vars_) {
      if (var == v->Ident[0]) return v;
    }
    errorf("undefined variable %q", v->Ident[0]);
    return nullptr;
  }

  static void simplifyComplex(NumberNode& n) {
    n.IsFloat = n.Imag == 0;
    if (n.IsFloat) {
      n.Float64 = n.Real;
      n.IsInt = std::isfinite(n.Float64) && std::fabs(n.Float64) < 9.3e18 &&
                static_cast<double>(static_cast<int64_t>(n.Float64)) == n.Float64;
      if (n.IsInt) n.Int64 = static_cast<int64_t>(n.Float64);
      n.IsUint = std::isfinite(n.Float64) && n.Float64 >= 0 && n.Float64 < 1.8e19 &&
                 static_cast<double>(static_cast<uint64_t>(n.Float64)) == n.Float64;
      if (n.IsUint) n.Uint64 = static_cast<uint64_t>(n.Float64);
    }
  }

  Result<std::unique_ptr<NumberNode>> newNumber(Pos pos, std::string_view text, ItemType typ) {
    auto n = std::make_unique<NumberNode>(pos, t_.get(), text);
    if (typ == ItemType::kCharConstant) {
      Result<strconv::UnquotedChar> c = strconv::UnquoteChar(text.substr(1), text[0]);
      if (!c) return std::unexpected(c.error());
      if (c->tail != "'") return std::unexpected(New(vorlane::Sprintf("malformed character constant: %s", text)));
      n->Int64 = c->value;
      n->IsInt = true;
      n->Uint64 = static_cast<uint64_t>(c->value);
      n->IsUint = true;
      n->Float64 = c->value;
      n->IsFloat = true;
      return n;
    }
    if (typ == ItemType::kComplex) {
      // real+imagi or real-imagi
      size_t split = text.find_last_of("+-");
      while (split != std::string_view::npos && split > 0 &&
             (text[split - 1] == 'e' || text[split - 1] == 'E' || text[split - 1] == 'p' || text[split - 1] == 'P')) {
        split = text.find_last_of("+-", split - 1);
      }
      if (split == std::string_view::npos || split == 0) return std::unexpected(New("expected integer"));
      Result<double> re = strconv::ParseFloat(text.substr(0, split), 64);
      Result<double> im = strconv::ParseFloat(text.substr(split, text.size() - split - 1), 64);
      if (!re || !im) return std::unexpected(New("expected integer"));
      n->IsComplex = true;
      n->Real = *re;
      n->Imag = *im;
      simplifyComplex(*n);
      return n;
    }
    if (!text.empty() && text.back() == 'i') {
      Result<double> f = strconv::ParseFloat(text.substr(0, text.size() - 1), 64);
      if (f) {
        n->IsComplex = true;
        n->Real = 0;
        n->Imag = *f;
        simplifyComplex(*n);
        return n;
      }
    }
    Result<uint64_t> u = strconv::ParseUint(text, 0, 64);
    if (u) {
      n->IsUint = true;
      n->Uint64 = *u;
    }
    Result<int64_t> i = strconv::ParseInt(text, 0, 64);
    if (i) {
      n->IsInt = true;
      n->Int64 = *i;
      if (*i == 0) {
        n->IsUint = true;  // in case of -0
        n->Uint64 = u ? *u : 0;
      }
    }
    if (n->IsInt) {
      n->IsFloat = true;
      n->Float64 = static_cast<double>(n->Int64);
    } else if (n->IsUint) {
      n->IsFloat = true;
      n->Float64 = static_cast<double>(n->Uint64);
    } else {
      Result<double> f = strconv::ParseFloat(text, 64);
      if (f) {
        if (!strings::ContainsAny(text, ".eEpP")) {
          return std::unexpected(New(vorlane::Sprintf("integer overflow: %q", text)));
        }
        n->IsFloat = true;
        n->Float64 = *f;
        double x = *f;
        if (std::isfinite(x) && x >= -9.223372036854775808e18 && x < 9.223372036854775808e18 &&
            static_cast<double>(static_cast<int64_t>(x)) == x) {
          n->IsInt = true;
          n->Int64 = static_cast<int64_t>(x);
        }
        if (std::isfinite(x) && x >= 0 && x < 1.8446744073709551616e19 &&
            static_cast<double>(static_cast<uint64_t>(x)) == x) {
          n->IsUint = true;
          n->Uint64 = static_cast<uint64_t>(x);
        }
      }
    }
    if (!n->IsInt && !n->IsUint && !n->IsFloat) {
      return std::unexpected(New(vorlane::Sprintf("illegal number syntax: %q", text)));
    }
    return n;
  }
};

}  // namespace

Result<std::map<std::string, std::shared_ptr<Tree>, std::less<>>> ParseTrees(
    std::string_view name, std::string_view text, std::string_view left, std::string_view right,
    const FuncMap* funcs) {
  auto tree = std::make_shared<Tree>();
  tree->Name = std::string(name);
  tree->ParseName = tree->Name;
  tree->Text = std::make_shared<const std::string>(text);
  Shared sh;
  sh.funcs = funcs;
  std::vector<std::string> lexErrors;
  sh.items = detail::Lex(*tree->Text, left, right, lexErrors);
  Parser p(sh, tree);
  p.parse();
  if (!sh.err) p.add();
  if (sh.err) return std::unexpected(sh.err);
  return std::move(sh.treeSet);
}

}  // namespace vorlane::tmpl
