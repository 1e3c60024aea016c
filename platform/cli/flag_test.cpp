#include "platform/cli/flag.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vorlane::cli {
namespace {

using namespace std::chrono_literals;

// What a command reads after parsing: typed values, whether each flag was given at all, and the
// refusal of a read of the wrong type.
TEST(CliFlags, TypedReadsAndChangedState) {
  FlagSet fs("t");
  fs.String("name", "n", "anon", "who");
  fs.Bool("offline", "", true, "stay local");
  fs.Int("limit", "", 10, "at most");
  fs.DurationFlag("wait", "w", 30s, "how long");
  fs.StringSlice("tag", "", {"a"}, "tags");
  fs.Count("verbose", "v", "noise");
  ASSERT_FALSE(fs.Parse({"pos", "--offline=false", "-vv", "--tag", "x,y", "--tag=z", "-w1m30s", "--", "-n", "q"}));

  EXPECT_EQ(fs.GetString("name").value(), "anon");
  EXPECT_FALSE(fs.Changed("name"));
  EXPECT_FALSE(fs.GetBool("offline").value());
  EXPECT_TRUE(fs.Changed("offline")) << "--offline=false counts as given";
  EXPECT_EQ(fs.GetInt("limit").value(), 10);
  EXPECT_EQ(fs.GetDuration("wait").value(), 90s);
  EXPECT_EQ(fs.GetStringSlice("tag").value(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(fs.GetCount("verbose").value(), 2);
  EXPECT_EQ(fs.Args(), (std::vector<std::string>{"pos", "-n", "q"}));
  EXPECT_EQ(fs.ArgsLenAtDash(), 1);
  EXPECT_FALSE(fs.Changed("nosuch"));

  EXPECT_EQ(fs.GetInt("name").error().Text(), "trying to get int value of flag of type string");
  EXPECT_EQ(fs.GetBool("nosuch").error().Text(), "flag accessed but not defined: nosuch");
}

TEST(CliFlags, DeprecatedFlagsAreHiddenAndNoted) {
  FlagSet fs("t");
  fs.Bool("old", "", false, "the old switch");
  fs.Bool("new", "", false, "the new switch");
  ASSERT_FALSE(fs.MarkDeprecated("old", "use --new"));
  EXPECT_EQ(fs.FlagUsages(), "      --new   the new switch\n");
  ASSERT_FALSE(fs.Parse({"--old"}));
  EXPECT_EQ(fs.TakeNotices(), "Flag --old has been deprecated, use --new\n");
  EXPECT_EQ(fs.TakeNotices(), "");
}

TEST(CliFlags, RedefinitionIsAProgrammingFault) {
  EXPECT_DEATH(
      {
        FlagSet fs("t");
        fs.String("name", "n", "", "");
        fs.Bool("other", "n", false, "");
      },
      "unable to redefine 'n' shorthand in \"t\" flagset: it's already used for \"name\" flag");
  EXPECT_DEATH(
      {
        FlagSet fs("t");
        fs.String("name", "", "", "");
        fs.Int("name", "", 0, "");
      },
      "t flag redefined: name");
}

}  // namespace
}  // namespace vorlane::cli
