#pragma once

// Contexts after Go's context package: a value that carries cancellation, a deadline and typed
// values down a call tree. Cheap to copy (one shared pointer) and safe to use from any thread.
// Children end with their parent; a cancel function may be called any number of times.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/base/error.h"
#include "platform/os/event.h"
#include "platform/os/time.h"

namespace vorlane::os {

// "context canceled" and "context deadline exceeded": what Err() gives, matched with Is.
const Error& Canceled();
const Error& DeadlineExceeded();

using CancelFunc = std::function<void()>;
using CancelCauseFunc = std::function<void(const Error& cause)>;

namespace detail {
struct CancelState;

// One address per type: the identity of a value key or of a value's type.
template <class T>
inline constexpr char kTypeTag = 0;

struct ContextNode {
  std::shared_ptr<const ContextNode> parent;
  // This node's own cancellation, or the nearest ancestor's; empty when the context never ends.
  std::shared_ptr<CancelState> cancel;
  std::optional<MonoTime> deadline;
  // A value node: its key's tag, and the value with its type's tag.
  const char* key = nullptr;
  const char* valueType = nullptr;
  std::shared_ptr<const void> value;
};
}  // namespace detail

class Context {
 public:
  // The background context: never cancelled, no deadline, no values.
  Context();

  // Empty while the context is live; then Canceled() or DeadlineExceeded().
  Error Err() const;
  // The deadline, if the context has one.
  std::optional<MonoTime> Deadline() const;
  // Set when the context ends. Never set for a context that cannot end.
  Event Done() const;
  // Whether a value stored under Key is reachable (even an empty one).
  template <class Key>
  bool HasValue() const {
    return findValue(&detail::kTypeTag<Key>) != nullptr;
  }
  // The value stored under Key by the nearest WithValue, if it is a V; else null. The pointer
  // lives as long as this context.
  template <class Key, class V>
  const V* Value() const {
    const detail::ContextNode* n = findValue(&detail::kTypeTag<Key>);
    if (n == nullptr || n->valueType != &detail::kTypeTag<V>) return nullptr;
    return static_cast<const V*>(n->value.get());
  }

  const std::shared_ptr<const detail::ContextNode>& Node() const { return node_; }
  explicit Context(std::shared_ptr<const detail::ContextNode> node) : node_(std::move(node)) {}

 private:
  const detail::ContextNode* findValue(const char* key) const;
  std::shared_ptr<const detail::ContextNode> node_;
};

Context Background();

struct CancelableContext {
  Context ctx;
  CancelFunc cancel;
};
struct CancelCauseContext {
  Context ctx;
  CancelCauseFunc cancel;
};

// A child that ends when cancel is called or the parent ends.
CancelableContext WithCancel(const Context& parent);
// The same, where cancel records a cause (Cause gives it; Err stays "context canceled"). An empty
// cause records Canceled().
CancelCauseContext WithCancelCause(const Context& parent);
// A child that also ends at the deadline (an earlier parent deadline wins).
CancelableContext WithDeadline(const Context& parent, MonoTime deadline);
CancelableContext WithTimeout(const Context& parent, Duration timeout);

// A child carrying value under the key type Key.
template <class Key, class V>
Context WithValue(const Context& parent, V value) {
  auto node = std::make_shared<detail::ContextNode>();
  node->parent = parent.Node();
  node->cancel = parent.Node()->cancel;
  node->deadline = parent.Node()->deadline;
  node->key = &detail::kTypeTag<Key>;
  node->valueType = &detail::kTypeTag<V>;
  node->value = std::make_shared<const V>(std::move(value));
  return Context(std::move(node));
}

// Why the context ended: the cause given to its cancel function, else Err(). Empty while live.
Error Cause(const Context& ctx);

// Calls fn on a thread of its own once ctx ends (at once if it has). The returned function stops
// that; it gives true when it stopped fn from being started.
std::function<bool()> AfterFunc(const Context& ctx, std::function<void()> fn);

// Waits d or until ctx ends; the context's error in the second case.
Error Sleep(const Context& ctx, Duration d);

}  // namespace vorlane::os
