#include "pkg/deprecation/deprecation.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::deprecation {
namespace {

Marker valid() { return Marker{"warning", "", "moved", "", ""}; }

TEST(DeprecationTest, ValidateChecksInOrder) {
  struct {
    Marker m;
    std::string want;  // empty: valid
  } cases[] = {
      {valid(), ""},
      {{"Warning", "", "moved", "", ""}, "deprecation: unknown severity \"Warning\"; want one of \"warning\", \"error\", \"retracted\""},
      {{"", "", "", "", "x"}, "deprecation: unknown severity \"\"; want one of \"warning\", \"error\", \"retracted\""},
      {{"error", "", "", "", "x"}, "deprecation: reason must not be empty"},
      {{"retracted", "", "  ", "", ""}, ""},
      {{"error", "", "r", "", "2026-01-02T03:04:05Z"}, ""},
      {{"error", "", "r", "", "2026-01-02T03:04:05.5+02:00"}, ""},
  };
  for (const auto& c : cases) {
    Error err = c.m.Validate();
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.m.Severity;
  }

  Marker dateOnly{"error", "", "r", "", "2026-01-02"};
  Error err = dateOnly.Validate();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("deprecation: issuedOn \"2026-01-02\" is not a valid RFC-3339 timestamp: parsing time ", 0),
            0u)
      << err.Text();
  EXPECT_TRUE(Unwrap(err)) << "the parser's error is wrapped";
}

TEST(DeprecationTest, MarshalIsCompactOrderedAndNotHTMLEscaped) {
  EXPECT_EQ(Marshal(valid()).value(), R"({"severity":"warning","reason":"moved"})");
  Marker full{"retracted", "use <b> & \"x\"\n", "gone", "other/pkg", "2026-01-02T03:04:05Z"};
  EXPECT_EQ(Marshal(full).value(),
            R"({"severity":"retracted","message":"use <b> & \"x\"\n","reason":"gone","replacement":"other/pkg",)"
            R"("issuedOn":"2026-01-02T03:04:05Z"})");
  auto back = Unmarshal(Marshal(full).value());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);

  auto refused = Marshal(Marker{"warning", "", "", "", ""});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "deprecation: reason must not be empty");
}

TEST(DeprecationTest, UnmarshalMatchesKeysLooselyAndValidates) {
  auto got = Unmarshal(R"({"SEVERITY":"error","Reason":"r","note":"dropped","issuedon":"2026-01-02T03:04:05Z"})");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got, (Marker{"error", "", "r", "", "2026-01-02T03:04:05Z"}));

  struct {
    std::string input;
    std::string prefix;
  } failures[] = {
      {R"({"severity":"error"})", "deprecation: reason must not be empty"},
      {R"({"severity":"error","reason":"r","issuedOn":"yesterday"})", "deprecation: issuedOn \"yesterday\""},
      {R"({"severity":"error",)", "deprecation: unmarshal marker: "},
      {R"({"severity":3,"reason":"r"})", "deprecation: unmarshal marker: "},
      {"", "deprecation: unmarshal marker: "},
  };
  for (const auto& f : failures) {
    auto r = Unmarshal(f.input);
    ASSERT_FALSE(r) << f.input;
    EXPECT_EQ(r.error().Text().rfind(f.prefix, 0), 0u) << r.error().Text();
  }
}

TEST(DeprecationTest, StatedAsAndIssuedOnTime) {
  EXPECT_EQ(StatedAs("warning"), "deprecated (warning)");
  EXPECT_EQ(StatedAs("error"), "deprecated (error)");
  EXPECT_EQ(StatedAs("retracted"), "retracted");
  EXPECT_EQ(StatedAs("Obsolete"), "Obsolete");

  Marker m = valid();
  EXPECT_FALSE(m.IssuedOnTime());
  m.IssuedOn = "not a time";
  EXPECT_FALSE(m.IssuedOnTime());
  m.IssuedOn = "1970-01-01T00:01:00+00:01";
  ASSERT_TRUE(m.IssuedOnTime());
  EXPECT_EQ(m.IssuedOnTime()->Unix, 0);
}

TEST(DeprecationTest, HaltForComparesRanks) {
  struct {
    std::string severity, threshold;
    bool halts;
  } cases[] = {
      {"warning", "error", false}, {"retracted", "error", true}, {"error", "error", true},
      {"error", "", false},        {"obsolete", "warning", false}, {"warning", "Warning", false},
      {"warning", "warning", true},
  };
  for (const auto& c : cases) {
    Error err = HaltFor("acme/web 1.2.0 is deprecated (error)", c.severity, c.threshold);
    EXPECT_EQ(static_cast<bool>(err), c.halts) << c.severity << " / " << c.threshold;
    if (!err) continue;
    EXPECT_TRUE(Is(err, ErrDeprecatedEntity()));
    EXPECT_EQ(errors::ShortCodeOf(err), "E0122");
    EXPECT_EQ(err.Text(), "deprecation: build consumes a deprecated entity: acme/web 1.2.0 is deprecated (error): "
                          "halt_on_deprecated_severity is \"" + c.threshold + "\"");
  }
}

}  // namespace
}  // namespace vorlane::deprecation
