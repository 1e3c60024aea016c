#include "pkg/types/reference.h"

#include <gtest/gtest.h>

#include "pkg/errors/condition.h"
#include "pkg/types/conditions.h"
#include "platform/base/fmt.h"

namespace vorlane::types {
namespace {

enum class Got { kNone, kExact, kCaret, kErr };

Got kindOf(const VersionPin& p) {
  EXPECT_LE(int(p.Exact.has_value()) + int(p.CaretRange.has_value()) + int(p.Err != nullptr), 1);
  if (p.Exact) return Got::kExact;
  if (p.CaretRange) return Got::kCaret;
  if (p.Err) return Got::kErr;
  return Got::kNone;
}

TEST(VersionPinTest, ParsesTheThreeFormsAndRefusesMalformedPins) {
  const std::string longPin = "1.0.0-" + std::string(251, 'a');  // 257 characters
  const std::string shortPin = "1.0.0-" + std::string(250, 'a');
  struct Case {
    std::string ref, bare, pin;
    bool pinned;
    Got got;
  } cases[] = {
      {"core/api", "core/api", "", false, Got::kNone},
      {"core/api:1.2.3", "core/api", "1.2.3", true, Got::kExact},
      {"core/api:^1.2.0", "core/api", "^1.2.0", true, Got::kCaret},
      {"core/api:1.2.3-rc.1+build.5", "core/api", "1.2.3-rc.1+build.5", true, Got::kExact},
      {"core/api:1.0", "core/api", "1.0", true, Got::kErr},
      {"core/api:v1.0.0", "core/api", "v1.0.0", true, Got::kErr},
      {"core/api:01.0.0", "core/api", "01.0.0", true, Got::kErr},
      {"core/api:", "core/api", "", true, Got::kErr},
      {"core/api:^banana", "core/api", "^banana", true, Got::kErr},
      {"core/api:^1.x", "core/api", "^1.x", true, Got::kErr},
      {"core/api:^1 || ^2", "core/api", "^1 || ^2", true, Got::kErr},
      {"core/api:^", "core/api", "^", true, Got::kErr},
      {"core/api:^ 1.0.0", "core/api", "^ 1.0.0", true, Got::kErr},
      {"core/api:^0", "core/api", "^0", true, Got::kCaret},
      {"a:b:1.0.0", "a:b", "1.0.0", true, Got::kExact},
      {"oci://registry.local:5000/charts/api", "oci://registry.local", "5000/charts/api", true, Got::kNone},
      {"oci://registry.local:5000/charts/api:1.0.0", "oci://registry.local:5000/charts/api", "1.0.0", true,
       Got::kExact},
      {"core/api@1.0.0", "core/api@1.0.0", "", false, Got::kNone},
      {"core/api:" + longPin, "core/api", longPin, true, Got::kErr},
      {"core/api:" + shortPin, "core/api", shortPin, true, Got::kExact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    VersionPin p = ParseVersionPin(c.ref);
    EXPECT_EQ(p.BareRef, c.bare);
    EXPECT_EQ(p.Base(), c.bare);
    EXPECT_EQ(p.PinText, c.pin);
    EXPECT_EQ(p.Pinned, c.pinned);
    EXPECT_EQ(kindOf(p), c.got);
    if (p.Err) {
      EXPECT_EQ(p.Err->Reference, c.ref);
      EXPECT_EQ(p.Err->Pin, c.pin);
      EXPECT_EQ(p.Err->Where, "");
    }
  }
  VersionPin rc = ParseVersionPin("core/api:1.2.3-rc.1+build.5");
  ASSERT_TRUE(rc.Exact);
  EXPECT_EQ(rc.Exact->Prerelease(), "rc.1");
  EXPECT_EQ(rc.Exact->Metadata(), "build.5");
}

TEST(VersionPinTest, ErrorComposesItsMessageAndAnswersToTheCondition) {
  VersionPin p = ParseVersionPin("core/api:1.0");
  ASSERT_TRUE(p.Err);
  EXPECT_EQ(p.Err->Values(), (std::vector<std::string>{"reference \"core/api:1.0\"", "pin \"1.0\"",
                                                       "an exact pin must be a semantic version"}));
  VersionPinError at = p.Err->At("referenced from my-release");
  EXPECT_EQ(p.Err->Where, "");
  EXPECT_EQ(p.Err->Values().size(), 3u);
  EXPECT_EQ(at.Values().size(), 4u);
  EXPECT_EQ(at.Text(),
            "reference carries a malformed version pin (reference \"core/api:1.0\", pin \"1.0\", an exact pin must be "
            "a semantic version, referenced from my-release). write the reference as <name>, as <name>:<version> "
            "with a semantic version such as 1.0.0, or as <name>:^<version> for the highest version compatible with "
            "it");
  Error wrapped = Errorf("catalog: %w", Errorf("load: %w", at.AsError()));
  EXPECT_TRUE(Is(wrapped, ErrMalformedVersionPin()));
  EXPECT_EQ(errors::ShortCodeOf(wrapped), "E0311");
  ASSERT_NE(As<VersionPinError>(wrapped), nullptr);
  EXPECT_EQ(As<VersionPinError>(wrapped)->Where, "referenced from my-release");

  VersionPin caret = ParseVersionPin("core/api:^banana");
  ASSERT_TRUE(caret.Err);
  EXPECT_EQ(caret.Err->Values().back(), "the text after ^ is not a version range");
}

TEST(ReferenceTest, SplitAndBareCapability) {
  EXPECT_EQ(SplitVersionedURI("helm:^1.0.0"), (SplitRef{"helm", "^1.0.0", true}));
  EXPECT_EQ(SplitVersionedURI("helm"), (SplitRef{"helm", "", false}));
  EXPECT_EQ(SplitVersionedURI("helm:"), (SplitRef{"helm", "", true}));
  EXPECT_EQ(BareCapability("helm:^1.0.0"), "helm");
  EXPECT_EQ(BareCapability("helm"), "helm");
}

TEST(ReferenceTest, LibraryEntryReferences) {
  struct Case {
    std::string ref, section;
    IdentityRef want;
  } cases[] = {
      {"Shared:1.0.0#/artifacts/config/app.yaml", "/artifacts/", {"Shared:1.0.0", "config/app.yaml", true}},
      {"Shared:1.0.0#/artifacts/config/app.yaml", "/mappings/", {}},
      {"Shared#/artifacts/", "/artifacts/", {"Shared", "", true}},
      {"Shared#/artifacts", "/artifacts/", {}},
      {"#/artifacts/x", "/artifacts/", {}},
      {"oci://host:5000/repo#/artifacts/x", "/artifacts/", {}},
      {"./local.yaml", "/artifacts/", {}},
      {"", "/artifacts/", {}},
      {"A#/schemas/base#/schemas/x", "/schemas/", {"A", "base#/schemas/x", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref + " " + c.section);
    EXPECT_EQ(IdentityRefParts(c.ref, c.section), c.want);
  }
}

TEST(ReferenceTest, WhitespaceScreen) {
  struct Case {
    std::string ref;
    bool want;
  } cases[] = {
      {"Shared #/artifacts/x", true},
      {"Shared#/artifacts/x\n", true},
      {"Shared#/artifacts/a\u00a0b", true},
      {"Shared#/artifacts/a\u2029b", true},
      {"Sha\tred:1.0.0#/mappings/x", true},
      {"Shared#/artifacts/x", false},
      {"./my file.yaml", false},
      {"#/artifacts/a b", false},
      {"oci://x#/a b", false},
      {"", false},
      {"Shared#/artifacts/a\xff b", true},
      {"Shared#/artifacts/a\xff" "b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(IdentityRefCarriesWhitespace(c.ref), c.want);
  }
}

}  // namespace
}  // namespace vorlane::types
