#include "internal/registryops/enumerate.h"

#include <gtest/gtest.h>

#include <thread>

#include "pkg/errors/condition.h"
#include "pkg/oci/oci.h"
#include "platform/base/fmt.h"

namespace vorlane::registryops {
namespace {

using namespace std::chrono_literals;

// Serves scripted pages, then fails (or ends) as told.
class stubLister final : public RepoLister {
 public:
  std::vector<std::vector<std::string>> pages;
  Error after;                  // returned once the pages are served
  os::Duration pause{0};        // before each page
  Error Repositories(const os::Context& ctx, std::string_view, const PageFunc& page) override {
    for (const auto& p : pages) {
      if (pause.count() > 0) {
        if (ctx.Done().WaitFor(pause)) return ctx.Err();
      }
      if (Error err = page(p)) return err;
    }
    return after;
  }
};

TEST(RegistryEnumerate, Listings) {
  Error broken = New("connection reset by peer");
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> pages;
    Error after;
    std::string filter;
    std::vector<std::string> want;
    std::string fails;  // part of the failure, or empty
  };
  std::vector<Case> cases = {
      {"sorted", {{"b", "a"}, {"c"}}, {}, "", {"a", "b", "c"}, ""},
      {"filter ignores case", {{"Team/App", "other"}}, {}, "APP", {"Team/App"}, ""},
      {"repeated name", {{"a", "b"}, {"b"}}, {}, "", {}, "it named b a second time"},
      {"two empty pages", {{"a"}, {}, {}}, {}, "", {}, "two pages in a row named no repository"},
      {"an empty page then names", {{"a"}, {}, {"b"}}, {}, "", {"a", "b"}, ""},
      {"failing third page keeps two", {{"a"}, {"b"}}, broken, "", {"a", "b"}, ""},
      {"failing before any page", {}, broken, "", {}, "search registry: connection reset"},
      {"too busy", {{"a"}}, Errorf("busy: %w", Error(oci::ErrRegistryTooBusy())), "", {}, "busy"},
      {"empty listing", {}, {}, "", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stubLister l;
    l.pages = c.pages;
    l.after = c.after;
    auto got = EnumerateRepositories(os::Background(), l, c.filter, CatalogScope);
    if (!c.fails.empty()) {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().Text().find(c.fails), std::string::npos) << got.error().Text();
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
  stubLister scoped;
  scoped.pages = {{"keep/a", "drop/b"}};
  auto got = EnumerateRepositories(os::Background(), scoped, "", [](std::string_view n) { return n.starts_with("keep/"); });
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::vector<std::string>{"keep/a"});
}

TEST(RegistryEnumerate, BoundAndCancellation) {
  stubLister slow;
  slow.pages = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
  slow.pause = 60ms;
  auto got = EnumerateRepositories(os::Background(), slow, "", CatalogScope, 150ms);
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), ErrRepositoryListingTooLong())) << got.error().Text();
  EXPECT_EQ(errors::ShortCodeOf(ErrRepositoryListingTooLong()), "E0377");
  EXPECT_NE(got.error().Text().find("repositories named so far: 2"), std::string::npos) << got.error().Text();

  auto c = os::WithCancel(os::Background());
  c.cancel();
  stubLister l;
  l.pages = {{"a"}, {"b"}};
  l.pause = 1ms;
  auto cancelled = EnumerateRepositories(c.ctx, l, "", CatalogScope);
  ASSERT_FALSE(cancelled);
  EXPECT_NE(cancelled.error().Text().find("stopped before the operation finished"), std::string::npos)
      << cancelled.error().Text();
}

}  // namespace
}  // namespace vorlane::registryops
