#include "pkg/resolver/slot_inject_mechanisms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorlane::resolver {
namespace {

TEST(ResolverSlotMechanisms, ReadFromTheEmbeddedSchema) {
  EXPECT_EQ(slotInjectMechanisms(), (std::vector<std::string>{"env", "file", "arg"}));
  EXPECT_EQ(&slotInjectMechanisms(), &slotInjectMechanisms());
}

TEST(ResolverSlotMechanisms, AnotherShapeGivesTheEmptyList) {
  std::string path = R"({"properties":{"spec":{"properties":{"featuresSchema":{"additionalProperties":)"
                     R"({"properties":{"inject":{"items":{"enum":)";
  EXPECT_EQ(slotInjectMechanismsFrom(path + R"(["env","sock"]}}}}}}}}})"),
            (std::vector<std::string>{"env", "sock"}));
  EXPECT_TRUE(slotInjectMechanismsFrom(path + R"(["env",3]}}}}}}}}})").empty());
  EXPECT_TRUE(slotInjectMechanismsFrom(path + R"("env"}}}}}}}}})").empty());
  EXPECT_TRUE(slotInjectMechanismsFrom(R"({"properties":{"spec":true}})").empty());
  EXPECT_TRUE(slotInjectMechanismsFrom("not json").empty());
}

// Threads that all make the first use at once: one computes, every one sees its list.
TEST(ResolverOnceList, ConcurrentFirstUsesComputeOnce) {
  for (int round = 0; round < 20; ++round) {
    OnceList list;
    std::atomic<int> computed{0};
    list.SetProducer([&computed] {
      computed.fetch_add(1);
      std::this_thread::yield();
      return std::vector<std::string>{"env", "file"};
    });
    std::atomic<bool> go{false};
    std::vector<const std::vector<std::string>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        seen[i] = &list.Get();
      });
    }
    go.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(computed.load(), 1);
    for (const auto* s : seen) {
      ASSERT_EQ(s, seen[0]);
      EXPECT_EQ(*s, (std::vector<std::string>{"env", "file"}));
    }
  }
  OnceList none;
  EXPECT_TRUE(none.Get().empty());
}

}  // namespace
}  // namespace vorlane::resolver
