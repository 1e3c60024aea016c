#include "internal/haltref/haltref.h"

#include <gtest/gtest.h>

#include "platform/os/fs.h"

namespace vorlane::haltref {
namespace {

std::string fixture(const std::string& name) {
  auto bytes = os::ReadFile(std::string(VORLANE_SOURCE_DIR) + "/internal/haltref/testdata/" + name);
  EXPECT_TRUE(bytes) << name;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(HaltrefResolveTest, RegistryByShortCodeInAnyCaseOrByExactCode) {
  for (std::string_view code : {" e0146 ", "E0146", "reference-cycle", "\treference-cycle\n"}) {
    auto c = Resolve(code);
    ASSERT_TRUE(c) << code;
    EXPECT_EQ(*c, (errors::Condition{"reference-cycle", "E0146", "circular reference expansion"}));
  }

  auto unknown = Resolve("Reference-Cycle");
  ASSERT_FALSE(unknown);
  const auto* u = As<UnknownCodeError>(unknown.error());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Code, "Reference-Cycle");
  EXPECT_EQ(unknown.error().Text(),
            "no halting condition is registered under \"Reference-Cycle\". A code is either the short code a "
            "diagnostic prints \u2014 the letter E and four digits, as in E0164 \u2014 or the descriptive code a "
            "structured diagnostic carries, which for that same condition is parameter-contract-violation. Every "
            "condition is listed under both in vorlane-docs/language-reference/errors/sentinels.md");
  EXPECT_EQ(As<UnknownCodeError>(Resolve("  nope ").error())->Code, "  nope ") << "kept as given";

  auto retired = Resolve("e0230");
  ASSERT_FALSE(retired);
  const auto* r = As<RetiredCodeError>(retired.error());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ShortCode, "E0230");
  EXPECT_EQ(r->Note, "The condition this number named was withdrawn, and no build reports it.");
  EXPECT_EQ(retired.error().Text(),
            "the short code E0230 is retired: nothing reports it now, and the number is never handed to a different "
            "condition, so a code quoted from an old report is never sent somewhere else. The condition this number "
            "named was withdrawn, and no build reports it.");
}

TEST(HaltrefResolveTest, PublishedTable) {
  const std::string page = fixture("sentinels.md");
  struct {
    std::string code;
    errors::Condition want;
  } cases[] = {
      {"e0146", {"reference-cycle", "E0146", "circular reference expansion"}},
      {"E0999", {"published-only", "E0999", "a condition only the published page knows"}},
      {"published-only", {"published-only", "E0999", "a condition only the published page knows"}},
      {" E0998 ", {"lower-case-row", "e0998", "a row written in lower case"}},
  };
  for (const auto& c : cases) {
    auto got = ResolveIn(page, c.code);
    ASSERT_TRUE(got) << c.code;
    EXPECT_EQ(*got, c.want) << c.code;
  }
  for (std::string_view missing : {"E0500", "Published-Only", "E0146x"}) {
    auto got = ResolveIn(page, missing);
    ASSERT_FALSE(got) << missing;
    EXPECT_NE(As<UnknownCodeError>(got.error()), nullptr) << missing;
  }

  auto noRegion = ResolveIn("# Sentinels\n| E0146 | reference-cycle | x |\n", "E0146");
  ASSERT_FALSE(noRegion);
  EXPECT_EQ(noRegion.error().Text(),
            "language-reference/errors/sentinels.md carries no \"condition-short-codes\" region, so there is no "
            "published correspondence to resolve a code against; the page is not the one this reads");
}

TEST(HaltrefEntriesTest, SectionsInTableOrder) {
  const std::string page = fixture("fatal-halts.md");
  auto got = Entries(page, "e0146");
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].Heading, "Break the cycle");
  EXPECT_EQ((*got)[0].Body,
            "## Break the cycle\n\nA `$ref` that leads back to itself never ends.\n\nRemove one link of the "
            "chain.\n\n```yaml\n## Fix\nspec: {}\n```\n\n### Example\n\n    a -> b -> a");
  EXPECT_EQ((*got)[1].Heading, "Reference chains");
  EXPECT_EQ((*got)[1].Body,
            "## Reference chains\n\nChains are followed in order.\n#Not a heading\n####### Not a heading either")
      << "ends at the level-1 heading";
}

TEST(HaltrefEntriesTest, Failures) {
  const std::string page = fixture("fatal-halts.md");
  for (std::string_view code : {"E0289", "E0001"}) {
    auto got = Entries(page, code);
    ASSERT_FALSE(got) << code;
    const auto* u = As<UndocumentedConditionError>(got.error());
    ASSERT_NE(u, nullptr) << code;
    EXPECT_EQ(u->ShortCode, code);
  }
  EXPECT_EQ(Entries(page, "E0289").error().Text(),
            "the halting-conditions page carries no entry for E0289 yet, so there is no walk-through of the "
            "authoring fix to show. The condition is listed with every other in "
            "vorlane-docs/language-reference/errors/sentinels.md");

  EXPECT_EQ(Entries(page, "E0122").error().Text(),
            "language-reference/errors/fatal-halts.md pairs E0122 with the entry \"Missing heading\", and no heading "
            "on the page opens that entry; the region and the prose it names have parted company");

  // A fenced heading is not one, even when the region names it.
  const std::string fenced =
      "<!-- BEGIN GENERATED: halt-condition-sentences -->\n| E0146 | x | Fix |\n"
      "<!-- END GENERATED: halt-condition-sentences -->\n~~~\n## Fix\n~~~\n";
  EXPECT_NE(Entries(fenced, "E0146").error().Text().find("no heading on the page opens that entry"),
            std::string::npos);

  EXPECT_EQ(Entries("# Fatal halts\n", "E0146").error().Text(),
            "language-reference/errors/fatal-halts.md carries no \"halt-condition-sentences\" region, so there is no "
            "correspondence to read a code against; the page is not the one this resolves entries from");
}

TEST(HaltrefShortCodeInTest, StandsAlone) {
  struct {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"see E0146.", "E0146"}, {"XE0146", std::nullopt}, {"E01467", std::nullopt},
      {"E014 E0146", "E0146"}, {"e0146", std::nullopt},  {"E0146", "E0146"},
      {"(E0001)", "E0001"},    {"E12", std::nullopt},     {"helm/E0054: x", "E0054"},
      {"9E0146 E0147", "E0147"}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCodeIn(c.text), c.want) << c.text;
}

TEST(HaltrefURLTest, PublishedAddresses) {
  EXPECT_EQ(PublishedURL("https://docs.example/v1/", "language-reference/errors/fatal-halts.md"),
            "https://docs.example/v1/language-reference/errors/fatal-halts/");
  EXPECT_EQ(ExplanationURL("https://docs.example/"),
            "https://docs.example/language-reference/errors/sentinels/#every-condition-by-short-code");
}

}  // namespace
}  // namespace vorlane::haltref
