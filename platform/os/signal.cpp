#include "platform/os/signal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/os/errors.h"

namespace vorlane::os {

namespace detail {

struct SignalSub {
  std::set<int> signals;  // set once
  std::mutex mu;
  std::condition_variable cv;
  std::deque<int> pending;  // guarded by mu
};

}  // namespace detail

namespace {

int gPipeWrite = -1;  // written once before any handler is installed

void onSignal(int sig) {
  int saved = errno;
  auto b = static_cast<unsigned char>(sig);
  ssize_t ignored = write(gPipeWrite, &b, 1);
  (void)ignored;
  errno = saved;
}

// The process-wide watcher; never destroyed.
struct Watcher {
  std::mutex mu;
  std::vector<std::weak_ptr<detail::SignalSub>> subs;  // guarded by mu
  int readFd = -1;

  static Result<Watcher*> Get() {
    static Watcher* w = nullptr;
    static int failure = 0;
    static std::once_flag once;
    std::call_once(once, [] {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = errno;
        return;
      }
      auto* made = new Watcher();
      made->readFd = fds[0];
      gPipeWrite = fds[1];
      pthread_t tid;
      if (pthread_create(&tid, nullptr, &Watcher::loop, made) != 0) {
        failure = EAGAIN;
        return;
      }
      pthread_detach(tid);
      w = made;
    });
    if (w == nullptr) return std::unexpected(SyscallErr("signal", failure));
    return w;
  }

  static void* loop(void* arg) {
    auto* self = static_cast<Watcher*>(arg);
    for (;;) {
      unsigned char b;
      ssize_t n = read(self->readFd, &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return nullptr;
      std::vector<std::shared_ptr<detail::SignalSub>> targets;
      {
        std::lock_guard lock(self->mu);
        for (auto& weak : self->subs) {
          if (auto s = weak.lock(); s && s->signals.count(b) > 0) targets.push_back(std::move(s));
        }
      }
      for (auto& s : targets) {
        {
          std::lock_guard lock(s->mu);
          s->pending.push_back(b);
        }
        s->cv.notify_all();
      }
    }
  }

  // Drops a subscription that is being closed. The loop above may still hold it for a moment
  // while it delivers a signal, so closing cannot wait for its last reference to go.
  void remove(const detail::SignalSub* closing) {
    std::lock_guard lock(mu);
    std::erase_if(subs, [&](const std::weak_ptr<detail::SignalSub>& w) {
      auto s = w.lock();
      return !s || s.get() == closing;
    });
  }

  // Installs the handler for signals that someone wants and gives the rest their default back.
  void refresh(const std::set<int>& touched) {
    std::lock_guard lock(mu);
    std::erase_if(subs, [](const std::weak_ptr<detail::SignalSub>& w) { return w.expired(); });
    for (int sig : touched) {
      bool wanted = std::any_of(subs.begin(), subs.end(), [&](const std::weak_ptr<detail::SignalSub>& w) {
        auto s = w.lock();
        return s && s->signals.count(sig) > 0;
      });
      struct sigaction sa {};
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sa.sa_handler = wanted ? &onSignal : SIG_DFL;
      sigaction(sig, &sa, nullptr);
    }
  }
};

}  // namespace

Result<SignalSubscription> SignalSubscription::Notify(std::initializer_list<int> signals) {
  auto watcher = Watcher::Get();
  if (!watcher) return std::unexpected(watcher.error());
  auto sub = std::make_shared<detail::SignalSub>();
  for (int sig : signals) {
    if (sig <= 0 || sig >= NSIG || sig == SIGKILL || sig == SIGSTOP) {
      return std::unexpected(Error::Make<SyscallError>("signal", FromErrno(EINVAL)));
    }
    sub->signals.insert(sig);
  }
  {
    std::lock_guard lock((*watcher)->mu);
    (*watcher)->subs.push_back(sub);
  }
  (*watcher)->refresh(sub->signals);
  return SignalSubscription(std::move(sub));
}

SignalSubscription::~SignalSubscription() {
  if (!sub_) return;
  std::set<int> touched = sub_->signals;
  auto w = Watcher::Get();
  if (w) (*w)->remove(sub_.get());
  sub_.reset();
  if (w) (*w)->refresh(touched);
}

Result<int> SignalSubscription::Wait(const Context& ctx) {
  std::shared_ptr<detail::SignalSub> s = sub_;
  Event done = ctx.Done();
  uint64_t id = done.Subscribe([s] {
    { std::lock_guard lock(s->mu); }
    s->cv.notify_all();
  });
  Result<int> out = std::unexpected(Error());
  {
    std::unique_lock lock(s->mu);
    s->cv.wait(lock, [&] { return !s->pending.empty() || done.IsSet(); });
    if (!s->pending.empty()) {
      out = s->pending.front();
      s->pending.pop_front();
    }
  }
  done.Unsubscribe(id);
  if (!out) return std::unexpected(ctx.Err());
  return out;
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGKILL: return "killed";
    case SIGTERM: return "terminated";
    case SIGPIPE: return "broken pipe";
    case SIGUSR1: return "user defined signal 1";
    case SIGUSR2: return "user defined signal 2";
    case SIGSEGV: return "segmentation fault";
    case SIGABRT: return "aborted";
    case SIGALRM: return "alarm clock";
    case SIGCHLD: return "child exited";
    default: return "signal " + std::to_string(sig);
  }
}

Result<SignalContext> NotifyContext(const Context& parent, std::initializer_list<int> signals) {
  auto sub = SignalSubscription::Notify(signals);
  if (!sub) return std::unexpected(sub.error());
  auto [ctx, cancel] = WithCancelCause(parent);
  // The subscription is held until stop, not only until the first signal: a second signal that
  // arrives while the caller winds down must not find the default action back.
  struct Held {
    std::mutex mu;
    std::shared_ptr<SignalSubscription> sub;  // guarded by mu
    Event watching;                           // set when the watching thread is done with it
  };
  auto held = std::make_shared<Held>();
  held->sub = std::make_shared<SignalSubscription>(std::move(*sub));
  // The watching thread ends when the child context does.
  Context watched = ctx;
  CancelCauseFunc cancelCause = cancel;
  std::thread([sub = held->sub, watching = held->watching, watched, cancelCause]() mutable {
    auto sig = sub->Wait(watched);
    if (sig) cancelCause(New("signal: " + SignalName(*sig)));
    sub.reset();
    watching.Set();
  }).detach();
  CancelFunc stop = [cancelCause, held] {
    cancelCause(Error());
    held->watching.Wait();
    std::shared_ptr<SignalSubscription> last;
    {
      std::lock_guard lock(held->mu);
      last = std::move(held->sub);
    }
  };
  return SignalContext{std::move(ctx), std::move(stop)};
}

}  // namespace vorlane::os
