#include "internal/requestcancel/requestcancel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vorlane::requestcancel {
namespace {

TEST(RequestcancelTest, KeysAreCompactJSONOrTheBytes) {
  struct {
    std::string_view id, key;
  } cases[] = {
      {"1", "1"},          {" 1 ", "1"},         {"\"1\"", "\"1\""},           {"\t\"a b\"\n", "\"a b\""},
      {"{ \"k\" : [ 1 , 2 ] }", "{\"k\":[1,2]}"}, {"1 2", "1 2"},        {"01", "01"},
      {"\"unterminated", "\"unterminated"},      {" nul ", " nul "},   {"-1.5e3", "-1.5e3"},
  };
  for (const auto& c : cases) EXPECT_EQ(key(c.id), c.key) << c.id;
}

TEST(RequestcancelTest, TrackCancelUntrack) {
  Registry r = New();
  int first = 0, second = 0, other = 0;
  r.Track("1", [&] { first++; });
  r.Track("1", [&] { second++; });  // replaces
  r.Track("\"1\"", [&] { other++; });
  EXPECT_EQ(r.Len(), 2u);
  r.Cancel(" 1 ");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(other, 0);  // the string "1" is another request
  r.Cancel("1");
  EXPECT_EQ(second, 2);  // the entry stays until Untrack
  r.Cancel("7");         // not tracked: nothing happens
  r.Untrack("1");
  r.Cancel("1");
  EXPECT_EQ(second, 2);
  EXPECT_EQ(r.Len(), 1u);
}

TEST(RequestcancelTest, EmptyIdentifiersChangeNothing) {
  Registry r = New();
  int called = 0;
  r.Track("", [&] { called++; });
  EXPECT_EQ(r.Len(), 0u);
  r.Track("5", [&] { called++; });
  r.Untrack("");
  r.Cancel("");
  EXPECT_EQ(r.Len(), 1u);
  EXPECT_EQ(called, 0);
}

TEST(RequestcancelTest, CancelRunsOutsideTheLock) {
  Registry r = New();
  auto [ctx, cancel] = os::WithCancel(os::Background());
  // The cancel function uses the registry itself, as a request ending on cancellation does.
  r.Track("{\"id\":9}", [&r, c = cancel] {
    c();
    r.Untrack("{ \"id\": 9 }");
  });
  r.Cancel("{\"id\" : 9}");
  EXPECT_TRUE(Is(ctx.Err(), os::Canceled()));
  EXPECT_EQ(r.Len(), 0u);
  // Tracking and cancelling from many threads at once.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&r, i] {
      std::string id = std::to_string(i);
      for (int k = 0; k < 100; k++) {
        r.Track(id, [] {});
        r.Cancel(id);
        r.Untrack(id);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(r.Len(), 0u);
}

}  // namespace
}  // namespace vorlane::requestcancel
