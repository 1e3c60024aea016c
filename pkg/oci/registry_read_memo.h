#pragma once

// The registry read memo of one pull run: catalog resolution first reads ahead what it is going
// to read (a dry probe, eight at a time), the memo keeps each answer, and the real read that
// repeats one takes the kept answer instead of asking the registry again. Each kept answer serves
// one real read; concurrent read-aheads and real reads of one key share one round trip. Without a
// memo in the context every read goes straight to the registry.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/oci/remote.h"
#include "platform/base/error.h"
#include "platform/ocidist/target.h"
#include "platform/os/context.h"
#include "platform/os/event.h"

namespace vorlane::oci {

// A context carrying a fresh, empty memo.
os::Context WithRegistryReadMemo(const os::Context& ctx);
bool HoldsRegistryReadMemo(const os::Context& ctx);
// The context marked as a read-ahead: memoized reads under it keep their answers.
os::Context PrefetchingRegistryReads(const os::Context& ctx);

// ListTags, Pull (no accepted list) and FetchPluginEntity through the memo; reference is the name
// the caller gives the repository.
Result<std::vector<std::string>> MemoizedListTags(const os::Context& ctx, std::string_view reference,
                                                  ocidist::ReadOnlyTarget& target);
Result<PullResult> MemoizedPull(const os::Context& ctx, std::string_view reference, ocidist::ReadOnlyTarget& target,
                                std::string_view tag);
Result<PullResult> MemoizedFetchPluginEntity(const os::Context& ctx, std::string_view reference,
                                             ocidist::ReadOnlyTarget& target, std::string_view tag);

// ---- The package's own parts, shared with its tests.

// What a waiter gets when the read-ahead it waited on ended by an exception.
const Error& errReadAheadAbandoned();

enum class registryReadShape : uint8_t { kListTags = 1, kPull = 2, kFetchPluginEntity = 3 };

struct registryRead {
  registryReadShape shape{};
  std::string reference;
  std::string tag;  // empty for a tag listing
  friend bool operator<(const registryRead& a, const registryRead& b) {
    return std::tie(a.shape, a.reference, a.tag) < std::tie(b.shape, b.reference, b.tag);
  }
};

struct keptAnswer {
  os::Event ready;  // set once value and err are in
  std::any value;   // written before ready is set, read after
  Error err;
};

struct registryReadMemo {
  std::mutex mu;
  std::map<registryRead, std::shared_ptr<keptAnswer>> answers;  // guarded by mu

  // Removes and returns the kept answer of the key, if any.
  std::shared_ptr<keptAnswer> take(const registryRead& key);
};

std::shared_ptr<registryReadMemo> memoFrom(const os::Context& ctx);
bool prefetching(const os::Context& ctx);

template <class T>
Result<T> answerOf(const keptAnswer& a) {
  if (a.err) return std::unexpected(a.err);
  if (const T* v = std::any_cast<T>(&a.value)) return *v;
  return T{};
}

// The read-ahead half: the first caller of a key runs the read and keeps its answer; the others
// wait for it. The memo's lock is never held while the read runs.
template <class T>
Result<T> keepAnswer(registryReadMemo& memo, const registryRead& key, const std::function<Result<T>()>& read) {
  std::shared_ptr<keptAnswer> answer;
  bool owner = false;
  {
    std::lock_guard lock(memo.mu);
    auto it = memo.answers.find(key);
    if (it == memo.answers.end()) {
      answer = std::make_shared<keptAnswer>();
      memo.answers.emplace(key, answer);
      owner = true;
    } else {
      answer = it->second;
    }
  }
  if (!owner) {
    answer->ready.Wait();
    return answerOf<T>(*answer);
  }
  try {
    Result<T> r = read();
    if (r) {
      answer->value = *r;
    } else {
      answer->err = r.error();
    }
    answer->ready.Set();
    return r;
  } catch (...) {
    answer->err = errReadAheadAbandoned();
    {
      std::lock_guard lock(memo.mu);
      auto it = memo.answers.find(key);
      if (it != memo.answers.end() && it->second == answer) memo.answers.erase(it);
    }
    answer->ready.Set();
    throw;
  }
}

template <class T>
Result<T> memoizedRead(const os::Context& ctx, registryReadShape shape, std::string_view reference, std::string_view tag,
                       const std::function<Result<T>()>& read) {
  std::shared_ptr<registryReadMemo> memo = memoFrom(ctx);
  if (!memo) return read();
  const registryRead key{shape, std::string(reference), std::string(tag)};
  if (prefetching(ctx)) return keepAnswer<T>(*memo, key, read);
  if (!ctx.Err()) {
    if (std::shared_ptr<keptAnswer> answer = memo->take(key)) {
      answer->ready.Wait();
      return answerOf<T>(*answer);
    }
  }
  return read();
}

}  // namespace vorlane::oci
