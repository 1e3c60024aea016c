#include "pkg/oci/registry_read_memo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "pkg/oci/oci.h"
#include "pkg/oci/oci_internal.h"
#include "pkg/oci/peer_test.h"
#include "pkg/oci/plugin_artifact.h"
#include "pkg/oci/registry_concurrency.h"
#include "platform/ocidist/errors.h"
#include "platform/os/event.h"

namespace vorlane::oci {
namespace {

using namespace std::chrono_literals;
using peertest::bytesOf;
using peertest::textOf;

// A repository in the process that counts the registry calls it answers. Its tag listing can be
// held until released, fail as not found, or throw as a broken library would.
class countingRepo final : public ocidist::ReadOnlyTarget, public ocidist::TagLister {
 public:
  ocidist::MemoryStore store;
  std::atomic<int> listings{0};
  std::atomic<int> resolves{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> missing{false};
  std::atomic<int> throwOnCall{0};  // 1-based call number that throws; 0: none
  os::Event release;

  Result<ocidist::Descriptor> Resolve(const os::Context& ctx, std::string_view reference) override {
    ++resolves;
    if (Error err = ctx.Err()) return std::unexpected(err);
    return store.Resolve(ctx, reference);
  }
  Result<ocidist::Stream> Fetch(const os::Context& ctx, const ocidist::Descriptor& d) override { return store.Fetch(ctx, d); }
  Error Tags(const os::Context& ctx, std::string_view, const std::function<Error(const std::vector<std::string>&)>& fn) override {
    const int call = ++listings;
    if (Error err = ctx.Err()) return err;
    if (hold) release.Wait();
    if (call == throwOnCall) throw std::runtime_error("a library gave up");
    if (missing) return Error::Make<ocidist::ErrorResponse>("GET", http::URL{}, 404);
    return fn({"1.0.0", "1.1.0"});
  }
};

const std::vector<std::string> kTags{"1.0.0", "1.1.0"};
const std::string kRegistryReadMemoModule("\0asm", 4);

TEST(OciReadMemo, WithoutAMemoEveryReadAsks) {
  countingRepo repo;
  const os::Context plain;
  EXPECT_FALSE(HoldsRegistryReadMemo(plain));
  EXPECT_TRUE(HoldsRegistryReadMemo(WithRegistryReadMemo(plain)));
  const os::Context ahead = PrefetchingRegistryReads(plain);
  EXPECT_EQ(*MemoizedListTags(ahead, "r/app", repo), kTags);
  EXPECT_EQ(*MemoizedListTags(plain, "r/app", repo), kTags);
  EXPECT_EQ(*MemoizedListTags(plain, "r/app", repo), *ListTags(plain, repo));
  EXPECT_EQ(repo.listings.load(), 4);
}

TEST(OciReadMemo, AReadAheadServesOneRealRead) {
  countingRepo repo;
  const os::Context run = WithRegistryReadMemo(os::Context());
  const os::Context ahead = PrefetchingRegistryReads(run);
  EXPECT_EQ(*MemoizedListTags(ahead, "r/app", repo), kTags);
  EXPECT_EQ(repo.listings.load(), 1);
  EXPECT_EQ(*MemoizedListTags(run, "r/app", repo), kTags);
  EXPECT_EQ(repo.listings.load(), 1);
  // The answer is spent: a second real read asks again.
  EXPECT_EQ(*MemoizedListTags(run, "r/app", repo), kTags);
  EXPECT_EQ(repo.listings.load(), 2);
  // Another name is another key.
  EXPECT_EQ(*MemoizedListTags(ahead, "r/app", repo), kTags);
  EXPECT_EQ(*MemoizedListTags(run, "r/other", repo), kTags);
  EXPECT_EQ(repo.listings.load(), 4);
}

TEST(OciReadMemo, FailuresAreKeptLikeAnswers) {
  countingRepo repo;
  repo.missing = true;
  const os::Context run = WithRegistryReadMemo(os::Context());
  auto ahead = MemoizedListTags(PrefetchingRegistryReads(run), "r/app", repo);
  ASSERT_FALSE(ahead);
  EXPECT_TRUE(Is(ahead.error(), ErrFetchNotFound()));
  auto real = MemoizedListTags(run, "r/app", repo);
  ASSERT_FALSE(real);
  EXPECT_EQ(real.error().Text(), ahead.error().Text());
  EXPECT_TRUE(Is(real.error(), ErrFetchNotFound()));
  EXPECT_EQ(repo.listings.load(), 1);
}

TEST(OciReadMemo, ACancelledRealReadBypassesTheMemo) {
  countingRepo repo;
  const os::Context run = WithRegistryReadMemo(os::Context());
  ASSERT_TRUE(MemoizedListTags(PrefetchingRegistryReads(run), "r/app", repo));
  auto [cancelled, cancel] = os::WithCancel(run);
  cancel();
  auto refused = MemoizedListTags(cancelled, "r/app", repo);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), os::Canceled())) << refused.error().Text();
  EXPECT_EQ(repo.listings.load(), 2);
  // The kept answer is still there for a live read.
  EXPECT_EQ(*MemoizedListTags(run, "r/app", repo), kTags);
  EXPECT_EQ(repo.listings.load(), 2);
}

// How many hold the kept answer of a key: the memo itself, and each read running or waiting on it.
long holders(const os::Context& ctx, std::string_view reference) {
  auto memo = memoFrom(ctx);
  std::lock_guard lock(memo->mu);
  auto it = memo->answers.find(registryRead{registryReadShape::kListTags, std::string(reference), ""});
  return it == memo->answers.end() ? 0 : it->second.use_count();
}

void waitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(cond());
}

TEST(OciReadMemo, ConcurrentReadsOfOneKeyShareOneCall) {
  countingRepo repo;
  repo.hold = true;
  const os::Context run = WithRegistryReadMemo(os::Context());
  const os::Context ahead = PrefetchingRegistryReads(run);
  Result<std::vector<std::string>> first, second, real;
  std::thread a([&] { first = MemoizedListTags(ahead, "r/app", repo); });
  waitFor([&] { return repo.listings.load() == 1; });
  std::thread b([&] { second = MemoizedListTags(ahead, "r/app", repo); });
  waitFor([&] { return holders(run, "r/app") == 3; });  // the memo, the owner and the waiter
  // A real read arriving while the read-ahead runs takes the entry and waits for it.
  std::thread c([&] { real = MemoizedListTags(run, "r/app", repo); });
  waitFor([&] { return holders(run, "r/app") == 0; });
  repo.release.Set();
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(*first, kTags);
  EXPECT_EQ(*second, kTags);
  EXPECT_EQ(*real, kTags);
  EXPECT_EQ(repo.listings.load(), 1);
}

TEST(OciReadMemo, AFaultingReadAheadLeavesNoAnswerBehind) {
  countingRepo repo;
  repo.hold = true;
  repo.throwOnCall = 1;
  const os::Context run = WithRegistryReadMemo(os::Context());
  const os::Context ahead = PrefetchingRegistryReads(run);
  bool thrown = false;
  Result<std::vector<std::string>> waiter;
  std::thread a([&] {
    try {
      (void)MemoizedListTags(ahead, "r/app", repo);
    } catch (const std::runtime_error&) {
      thrown = true;
    }
  });
  waitFor([&] { return repo.listings.load() == 1; });
  std::thread b([&] { waiter = MemoizedListTags(ahead, "r/app", repo); });
  waitFor([&] { return holders(run, "r/app") == 3; });
  repo.release.Set();
  a.join();
  b.join();
  EXPECT_TRUE(thrown);
  ASSERT_FALSE(waiter);
  EXPECT_TRUE(Is(waiter.error(), errReadAheadAbandoned()));
  EXPECT_EQ(waiter.error().Text(), "a read ahead of this registry read ended without an answer");
  EXPECT_EQ(holders(run, "r/app"), 0);
  // Nothing kept: the real read asks the registry.
  EXPECT_EQ(*MemoizedListTags(run, "r/app", repo), kTags);
  EXPECT_EQ(repo.listings.load(), 2);

  // Through the bounded loop the fault reaches the caller, after the other items ran.
  countingRepo broken;
  broken.throwOnCall = 1;
  std::atomic<int> done{0};
  EXPECT_THROW(EachAtOnce(ahead, 4, 8,
                          [&](const os::Context& ctx, int i) {
                            if (i == 0) (void)MemoizedListTags(ctx, "r/broken", broken);
                            ++done;
                          }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 3);
}

TEST(OciReadMemo, PullsAndPluginEntitiesEightAtATime) {
  countingRepo repo;
  const os::Context ctx;
  std::vector<std::string> tags;
  for (int i = 0; i < 12; ++i) {
    const std::string tag = "1." + std::to_string(i) + ".0";
    tags.push_back(tag);
    const std::string entity = "kind: Plugin\nmetadata: {name: p" + std::to_string(i) + "}\n";
    ASSERT_TRUE(PushPluginManifest(ctx, repo.store, tag, bytesOf(entity), bytesOf(kRegistryReadMemoModule), {}));
  }
  const os::Context run = WithRegistryReadMemo(ctx);
  std::vector<Result<PullResult>> ahead(tags.size());
  EachAtOnce(PrefetchingRegistryReads(run), static_cast<int>(tags.size()), 8, [&](const os::Context& c, int i) {
    ahead[static_cast<size_t>(i)] = MemoizedFetchPluginEntity(c, "r/plugin", repo, tags[static_cast<size_t>(i)]);
  });
  const int afterAhead = repo.resolves.load();
  EXPECT_EQ(afterAhead, 12);
  for (size_t i = 0; i < tags.size(); ++i) {
    auto real = MemoizedFetchPluginEntity(run, "r/plugin", repo, tags[i]);
    ASSERT_TRUE(real) << real.error().Text();
    EXPECT_EQ(textOf(real->Bytes), textOf(ahead[i]->Bytes));
    EXPECT_EQ(real->Digest, ahead[i]->Digest);
  }
  EXPECT_EQ(repo.resolves.load(), afterAhead);

  // A pull of the same tag is another read: its own call, then served once.
  ASSERT_TRUE(MemoizedPull(PrefetchingRegistryReads(run), "r/plugin", repo, "1.0.0"));
  auto pulled = MemoizedPull(run, "r/plugin", repo, "1.0.0");
  ASSERT_TRUE(pulled);
  EXPECT_EQ(textOf(pulled->Bytes), kRegistryReadMemoModule);
  EXPECT_EQ(repo.resolves.load(), afterAhead + 1);
}

}  // namespace
}  // namespace vorlane::oci
