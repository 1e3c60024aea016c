#include "internal/compiler/jsonpatch/jsonpatch.h"

#include <charconv>
#include <memory>
#include <optional>
#include <utility>

#include "internal/compiler/jsonpatch/value.h"
#include "pkg/errors/slot.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::compiler::jsonpatch {

namespace {

constinit errors::Slot kTestFailed("jsonpatch", "patch-test-operation-failed");

using types::Any;
using types::List;

// The parent of a target: an object changed in place, or a list.
struct container {
  Document* obj = nullptr;
  List* arr = nullptr;
  bool isArr() const { return arr != nullptr; }
};

Result<std::vector<std::string>> parsePointer(std::string_view text) {
  std::vector<std::string> tokens;
  if (text.empty()) return tokens;
  if (text[0] != '/') {
    return std::unexpected(Errorf("invalid JSON pointer %q: must be empty or begin with %q", text, "/"));
  }
  for (std::string_view raw : strings::Split(text.substr(1), "/")) {
    tokens.push_back(strings::ReplaceAll(strings::ReplaceAll(raw, "~1", "/"), "~0", "~"));
  }
  return tokens;
}

Result<int64_t> arrayIndex(std::string_view token, size_t length, bool allowEnd) {
  if (token == "-") {
    if (allowEnd) return static_cast<int64_t>(length);
    return std::unexpected(Errorf("array index %q is only valid for add", token));
  }
  if (token.empty()) return std::unexpected(New("empty array index"));
  if (token.size() >= 2 && token[0] == '0') return std::unexpected(Errorf("array index %q has a leading zero", token));
  int64_t v = 0;
  bool digits = true;
  for (char c : token) digits = digits && c >= '0' && c <= '9';
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (!digits || ec != std::errc{} || end != token.data() + token.size()) {
    return std::unexpected(Errorf("invalid array index %q", token));
  }
  return v;
}

// Where one value leads: into an object, into a list, or nowhere.
container enter(Any& v) {
  if (Document* m = asOrderedMap(v)) return {m, nullptr};
  if (List* l = v.As<List>()) return {nullptr, l};
  return {};
}

Result<container> navigateToParent(Document& root, const std::vector<std::string>& tokens) {
  container cur{&root, nullptr};
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::string& tok = tokens[i];
    Any* next = nullptr;
    if (cur.obj != nullptr) {
      next = cur.obj->Find(tok);
      if (next == nullptr) return std::unexpected(Errorf("path segment %q not found", tok));
    } else if (cur.arr != nullptr) {
      auto idx = arrayIndex(tok, cur.arr->size(), false);
      if (!idx) return std::unexpected(idx.error());
      if (static_cast<uint64_t>(*idx) >= cur.arr->size()) {
        return std::unexpected(Errorf("array index %d out of range (len %d)", *idx, cur.arr->size()));
      }
      next = &(*cur.arr)[static_cast<size_t>(*idx)];
    } else {
      return std::unexpected(Errorf("cannot descend through %q: parent is not an object or array", tok));
    }
    cur = enter(*next);
  }
  if (cur.obj == nullptr && cur.arr == nullptr) return std::unexpected(New("target parent is not an object or array"));
  return cur;
}

// The value at the pointer, or none; the root comes back as a map value of its own.
std::optional<Any> getAt(Document& root, const std::vector<std::string>& tokens) {
  if (tokens.empty()) return Any(std::make_shared<Document>(root));
  auto parent = navigateToParent(root, tokens);
  if (!parent) return std::nullopt;
  if (parent->obj != nullptr) {
    const Any* v = parent->obj->Find(tokens.back());
    if (v == nullptr) return std::nullopt;
    return *v;
  }
  auto idx = arrayIndex(tokens.back(), parent->arr->size(), false);
  if (!idx || static_cast<uint64_t>(*idx) >= parent->arr->size()) return std::nullopt;
  return (*parent->arr)[static_cast<size_t>(*idx)];
}

void clearObject(Document& doc) {
  for (const std::string& k : doc.Keys()) doc.Delete(k);
}

Error setRoot(Document& root, const Any& value) {
  const Document* m = nullptr;
  Any ordered;
  if (value.Is<types::PlainMap>()) {
    ordered = deepCopy(value);
    m = ordered.As<types::MapRef>()->get();
  } else if (const types::MapRef* ref = value.As<types::MapRef>()) {
    m = ref->get();
  } else {
    return New("whole-document replacement requires a JSON object value");
  }
  // Copied before the root is emptied: the value may hold parts of it.
  Document fresh;
  if (m != nullptr) {
    for (const std::string& k : m->KeyList()) fresh.Set(k, deepCopy(*m->Find(k)));
  }
  clearObject(root);
  for (const std::string& k : fresh.KeyList()) root.Set(k, std::move(*fresh.Find(k)));
  return nullptr;
}

void insertAt(List& l, size_t i, Any v) { l.insert(l.begin() + static_cast<std::ptrdiff_t>(i), std::move(v)); }

Any removeAt(List& l, size_t i) {
  Any v = std::move(l[i]);
  l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
  return v;
}

// The value is already the document's own (a deep copy or a moved value).
Error doAdd(Document& root, const std::vector<std::string>& tokens, Any value) {
  if (tokens.empty()) return setRoot(root, value);
  auto parent = navigateToParent(root, tokens);
  if (!parent) return parent.error();
  if (parent->obj != nullptr) {
    parent->obj->Set(tokens.back(), std::move(value));
    return nullptr;
  }
  List& l = *parent->arr;
  auto idx = arrayIndex(tokens.back(), l.size(), true);
  if (!idx) return idx.error();
  if (static_cast<uint64_t>(*idx) > l.size()) {
    return Errorf("array index %d out of range for add (len %d)", *idx, l.size());
  }
  insertAt(l, static_cast<size_t>(*idx), std::move(value));
  return nullptr;
}

Result<Any> doRemove(Document& root, const std::vector<std::string>& tokens) {
  if (tokens.empty()) {
    Any before = deepCopy(Any(std::make_shared<Document>(root)));
    clearObject(root);
    return before;
  }
  auto parent = navigateToParent(root, tokens);
  if (!parent) return std::unexpected(parent.error());
  if (parent->obj != nullptr) {
    Any* v = parent->obj->Find(tokens.back());
    if (v == nullptr) return std::unexpected(Errorf("cannot remove %q: member does not exist", tokens.back()));
    Any removed = std::move(*v);
    parent->obj->Delete(tokens.back());
    return removed;
  }
  List& l = *parent->arr;
  auto idx = arrayIndex(tokens.back(), l.size(), false);
  if (!idx) return std::unexpected(idx.error());
  if (static_cast<uint64_t>(*idx) >= l.size()) {
    return std::unexpected(Errorf("cannot remove array index %d: out of range (len %d)", *idx, l.size()));
  }
  return removeAt(l, static_cast<size_t>(*idx));
}

Error doReplace(Document& root, const std::vector<std::string>& tokens, Any value) {
  if (tokens.empty()) return setRoot(root, value);
  auto parent = navigateToParent(root, tokens);
  if (!parent) return parent.error();
  if (parent->obj != nullptr) {
    Any* v = parent->obj->Find(tokens.back());
    if (v == nullptr) return Errorf("cannot replace %q: member does not exist", tokens.back());
    *v = std::move(value);
    return nullptr;
  }
  List& l = *parent->arr;
  auto idx = arrayIndex(tokens.back(), l.size(), false);
  if (!idx) return idx.error();
  if (static_cast<uint64_t>(*idx) >= l.size()) {
    return Errorf("cannot replace array index %d: out of range (len %d)", *idx, l.size());
  }
  l[static_cast<size_t>(*idx)] = std::move(value);
  return nullptr;
}

Error doTest(Document& root, const std::vector<std::string>& tokens, const Any& value) {
  std::optional<Any> got = getAt(root, tokens);
  if (!got) return Errorf("%w: no value at path", Error(ErrTestFailed()));
  if (deepEqual(*got, value)) return nullptr;
  return Error(ErrTestFailed());
}

bool isProperPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
  if (prefix.size() >= path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] != path[i]) return false;
  }
  return true;
}

Error doMove(Document& root, const std::vector<std::string>& tokens, const Op& op) {
  if (op.From.empty()) return New("move requires a non-empty \"from\" location");
  auto from = parsePointer(op.From);
  if (!from) return from.error();
  if (isProperPrefix(*from, tokens)) return Errorf("cannot move: from %q is a proper prefix of path", op.From);
  if (!getAt(root, *from)) return Errorf("cannot move: from %q does not exist", op.From);
  auto removed = doRemove(root, *from);
  if (!removed) return removed.error();
  return doAdd(root, tokens, std::move(*removed));
}

Error doCopy(Document& root, const std::vector<std::string>& tokens, const Op& op) {
  if (op.From.empty()) return New("copy requires a non-empty \"from\" location");
  auto from = parsePointer(op.From);
  if (!from) return from.error();
  std::optional<Any> v = getAt(root, *from);
  if (!v) return Errorf("cannot copy: from %q does not exist", op.From);
  return doAdd(root, tokens, deepCopy(*v));
}

Error applyOne(Document& root, const Op& op) {
  auto tokens = parsePointer(op.Path);
  if (!tokens) return tokens.error();
  if (op.Op == "add") return doAdd(root, *tokens, deepCopy(op.Value));
  if (op.Op == "remove") {
    auto removed = doRemove(root, *tokens);
    return removed ? Error() : removed.error();
  }
  if (op.Op == "replace") return doReplace(root, *tokens, deepCopy(op.Value));
  if (op.Op == "move") return doMove(root, *tokens, op);
  if (op.Op == "copy") return doCopy(root, *tokens, op);
  if (op.Op == "test") return doTest(root, *tokens, op.Value);
  return Errorf("unknown operation %q", op.Op);
}

}  // namespace

void Init() {
  kTestFailed.Register("jsonpatch: test operation failed", "E0016", "", 4,
      "An RFC 6902 test operation did not match the document at its path: the outcome of the patch's own test, "
      "not a rule the compiler declares over authored content.");
}

const errors::Identity& ErrTestFailed() { return kTestFailed.Get(); }

Error Apply(Document* doc, const std::vector<Op>& ops) {
  if (doc == nullptr) return New("jsonpatch: nil document");
  for (size_t i = 0; i < ops.size(); ++i) {
    if (Error err = applyOne(*doc, ops[i])) {
      return Errorf("jsonpatch: op %d (%q %q): %w", i, ops[i].Op, ops[i].Path, err);
    }
  }
  return nullptr;
}

}  // namespace vorlane::compiler::jsonpatch
