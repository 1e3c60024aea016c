#pragma once

// Errors are values: an Error is empty (success) or shares an immutable node that has a text and
// unwraps to nothing, to one cause, or to a list of causes. Is and As walk the whole tree the way
// Go's errors package does.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane {

class ErrorNode;

class [[nodiscard]] Error {
 public:
  Error() noexcept = default;
  Error(std::nullptr_t) noexcept {}  // NOLINT: lets `return nullptr;` mean success
  explicit Error(std::shared_ptr<const ErrorNode> node) noexcept : node_(std::move(node)) {}

  // Builds a node of type N in place.
  template <class N, class... A>
  static Error Make(A&&... args) {
    return Error(std::make_shared<const N>(std::forward<A>(args)...));
  }

  // True when this is a failure.
  explicit operator bool() const noexcept { return node_ != nullptr; }

  // The node's text; "<nil>" for the empty error, as Go prints a nil error.
  std::string Text() const;

  const ErrorNode* Node() const noexcept { return node_.get(); }
  const std::shared_ptr<const ErrorNode>& Shared() const noexcept { return node_; }

  // Identity: the same node (or both empty).
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.node_ == b.node_; }

 private:
  std::shared_ptr<const ErrorNode> node_;
};

template <class T>
using Result = std::expected<T, Error>;

// What a node unwraps to. A chain walk follows a single cause and stops at a list.
class Unwrapped {
 public:
  enum class Kind { kNone, kOne, kMany };

  static Unwrapped None() { return Unwrapped(Kind::kNone, {}); }
  static Unwrapped One(Error cause) {
    std::vector<Error> v;
    v.push_back(std::move(cause));
    return Unwrapped(Kind::kOne, std::move(v));
  }
  static Unwrapped Many(std::vector<Error> causes) { return Unwrapped(Kind::kMany, std::move(causes)); }

  Kind kind() const noexcept { return kind_; }
  // The single cause (kOne), else the empty error.
  Error one() const { return kind_ == Kind::kOne ? causes_.front() : Error(); }
  // The causes: one for kOne, the list for kMany, none for kNone.
  const std::vector<Error>& causes() const noexcept { return causes_; }

 private:
  Unwrapped(Kind k, std::vector<Error> c) : kind_(k), causes_(std::move(c)) {}
  Kind kind_;
  std::vector<Error> causes_;
};

// An error type of its own derives from ErrorNode.
class ErrorNode {
 public:
  virtual ~ErrorNode() = default;

  virtual std::string Text() const = 0;
  virtual Unwrapped Unwrap() const { return Unwrapped::None(); }

  // The "is" hook: whether this node counts as target beyond identity.
  virtual bool Is(const Error& target) const {
    (void)target;
    return false;
  }

  // The "as" hook: a node the search tries in this node's place when this node is not of the
  // sought type. It must live as long as this node.
  virtual const ErrorNode* AsStandIn() const { return nullptr; }
};

// A plain error with a text and no cause.
Error New(std::string text);

// The errors that are not empty, joined; texts joined by line feeds. Empty when all are empty.
Error Join(std::vector<Error> errors);

// The single cause of err, or the empty error (also when err unwraps to a list).
Error Unwrap(const Error& err);

// Whether any node in err's tree is target (by identity) or says it is (by its hook).
bool Is(const Error& err, const Error& target);

namespace detail {
template <class Visit>
const ErrorNode* FindNode(const Error& err, const Visit& match) {
  for (Error cur = err; cur;) {
    const ErrorNode* node = cur.Node();
    if (match(node)) return node;
    if (const ErrorNode* standIn = node->AsStandIn(); standIn != nullptr && match(standIn)) return standIn;
    Unwrapped u = node->Unwrap();
    if (u.kind() == Unwrapped::Kind::kOne) {
      cur = u.one();
      continue;
    }
    if (u.kind() == Unwrapped::Kind::kMany) {
      for (const Error& cause : u.causes()) {
        if (const ErrorNode* found = FindNode(cause, match)) return found;
      }
    }
    return nullptr;
  }
  return nullptr;
}
}  // namespace detail

// The first node in err's tree (depth first, as Go's errors.As) that is a T, asking each node's
// stand-in too. The pointer lives as long as err.
template <class T>
const T* As(const Error& err) {
  const ErrorNode* found =
      detail::FindNode(err, [](const ErrorNode* n) { return dynamic_cast<const T*>(n) != nullptr; });
  return dynamic_cast<const T*>(found);
}

// A programming fault: prints the message to standard error and aborts.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace vorlane
