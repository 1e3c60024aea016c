#include "platform/os/context.h"

#include <atomic>
#include <mutex>

#include "platform/os/timer.h"

namespace vorlane::os {

namespace {

class deadlineExceededNode final : public ErrorNode {
 public:
  std::string Text() const override { return "context deadline exceeded"; }
};

}  // namespace

const Error& Canceled() {
  static const Error e = New("context canceled");
  return e;
}

const Error& DeadlineExceeded() {
  static const Error e = Error::Make<deadlineExceededNode>();
  return e;
}

namespace detail {

struct CancelState {
  Event done;
  std::mutex mu;
  Error err;     // guarded by mu; set once
  Error cause;   // guarded by mu
  uint64_t parentSub = 0;  // guarded by mu
  Timer timer;             // guarded by mu
  std::shared_ptr<CancelState> parent;  // set before the state is shared

  void Cancel(const Error& why, const Error& because) {
    uint64_t sub;
    Timer t;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      cause = because ? because : why;
      sub = parentSub;
      parentSub = 0;
      t = timer;
    }
    done.Set();
    if (parent) parent->done.Unsubscribe(sub);
    t.Stop();
  }

  ~CancelState() {
    // A context dropped without being cancelled leaves nothing behind in its parent or the timer
    // queue.
    if (parent && parentSub != 0) parent->done.Unsubscribe(parentSub);
    timer.Stop();
  }
};

}  // namespace detail

namespace {

std::shared_ptr<const detail::ContextNode> backgroundNode() {
  static auto* node = new std::shared_ptr<const detail::ContextNode>(std::make_shared<detail::ContextNode>());
  return *node;
}

// A cancellable child of parent, registered to end with it.
std::shared_ptr<detail::ContextNode> newCancelNode(const Context& parent) {
  auto state = std::make_shared<detail::CancelState>();
  state->parent = parent.Node()->cancel;
  auto node = std::make_shared<detail::ContextNode>();
  node->parent = parent.Node();
  node->cancel = state;
  node->deadline = parent.Node()->deadline;
  if (state->parent) {
    std::weak_ptr<detail::CancelState> weak = state;
    std::shared_ptr<detail::CancelState> up = state->parent;
    uint64_t id = up->done.Subscribe([weak, up] {
      Error err, cause;
      {
        std::lock_guard l(up->mu);
        err = up->err;
        cause = up->cause;
      }
      if (auto child = weak.lock()) child->Cancel(err, cause);
    });
    // When the parent ended meanwhile, the subscription has already run and left the parent.
    std::lock_guard lock(state->mu);
    if (!state->err) state->parentSub = id;
  }
  return node;
}

CancelFunc cancelFor(const std::shared_ptr<detail::CancelState>& state) {
  return [state] { state->Cancel(Canceled(), Error()); };
}

}  // namespace

Context::Context() : node_(backgroundNode()) {}

Context Background() { return Context(); }

Error Context::Err() const {
  if (!node_->cancel) return Error();
  std::lock_guard lock(node_->cancel->mu);
  return node_->cancel->err;
}

std::optional<MonoTime> Context::Deadline() const { return node_->deadline; }

Event Context::Done() const { return node_->cancel ? node_->cancel->done : Event::Never(); }

const detail::ContextNode* Context::findValue(const char* key) const {
  for (const detail::ContextNode* n = node_.get(); n != nullptr; n = n->parent.get()) {
    if (n->key == key) return n;
  }
  return nullptr;
}

CancelableContext WithCancel(const Context& parent) {
  auto node = newCancelNode(parent);
  CancelFunc cancel = cancelFor(node->cancel);
  return {Context(std::move(node)), std::move(cancel)};
}

CancelCauseContext WithCancelCause(const Context& parent) {
  auto node = newCancelNode(parent);
  std::shared_ptr<detail::CancelState> state = node->cancel;
  CancelCauseFunc cancel = [state](const Error& cause) { state->Cancel(Canceled(), cause); };
  return {Context(std::move(node)), std::move(cancel)};
}

CancelableContext WithDeadline(const Context& parent, MonoTime deadline) {
  if (auto current = parent.Deadline(); current && *current <= deadline) return WithCancel(parent);
  auto node = newCancelNode(parent);
  node->deadline = deadline;
  std::shared_ptr<detail::CancelState> state = node->cancel;
  Duration left = deadline - MonoNow();
  if (left <= Duration::zero()) {
    state->Cancel(DeadlineExceeded(), Error());
  } else {
    std::weak_ptr<detail::CancelState> weak = state;
    std::lock_guard lock(state->mu);
    if (!state->err) {
      state->timer = Timer::AfterFuncInline(left, [weak] {
        if (auto s = weak.lock()) s->Cancel(DeadlineExceeded(), Error());
      });
    }
  }
  CancelFunc cancel = cancelFor(state);
  return {Context(std::move(node)), std::move(cancel)};
}

CancelableContext WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, MonoNow() + timeout);
}

Error Cause(const Context& ctx) {
  const auto& state = ctx.Node()->cancel;
  if (!state) return Error();
  std::lock_guard lock(state->mu);
  return state->cause;
}

std::function<bool()> AfterFunc(const Context& ctx, std::function<void()> fn) {
  if (!ctx.Node()->cancel) return [] { return true; };
  struct Shared {
    std::atomic<bool> claimed{false};
    std::function<void()> fn;
  };
  auto shared = std::make_shared<Shared>();
  shared->fn = std::move(fn);
  Event done = ctx.Done();
  uint64_t id = done.Subscribe([shared] {
    if (!shared->claimed.exchange(true)) detail::Spawn(std::move(shared->fn));
  });
  return [shared, done, id] {
    if (shared->claimed.exchange(true)) return false;
    done.Unsubscribe(id);
    return true;
  };
}

Error Sleep(const Context& ctx, Duration d) {
  if (ctx.Done().WaitFor(d)) return ctx.Err();
  return Error();
}

}  // namespace vorlane::os
