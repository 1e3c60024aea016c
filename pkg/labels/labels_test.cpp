#include "pkg/labels/labels.h"

#include <gtest/gtest.h>

#include "platform/base/sha256.h"

namespace vorlane::labels {
namespace {

TEST(LabelsTest, LabelValueCharacterRules) {
  struct {
    std::string text;
    uint8_t defect;
  } cases[] = {
      {"", 0}, {"a", 0}, {"a.b-c_d", 0}, {"-a", 2}, {"a.", 2}, {"a b", 1}, {"\u00e9", 1}, {"-a b", 1}, {"a\xff", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SatisfiesLabelValueCharacterRules(c.text), c.defect == 0) << c.text;
    EXPECT_EQ(InspectComponentIdentity(c.text).Defect.Value, c.defect) << c.text;
  }
}

TEST(LabelsTest, Sanitize) {
  struct {
    std::string in, want;
  } cases[] = {
      {"", ""},         {"My App!!", "My-App"}, {"__x__", "x"},       {"a..b", "a..b"},
      {"a - b", "a-b"}, {"???", ""},            {"caf\u00e9s", "caf-s"}, {"a\xff\xfe" "b", "a-b"},
      {std::string(100, 'q'), std::string(63, 'q')},
      {std::string(62, 'q') + "-.x", std::string(62, 'q')},  // the cut leaves trailing punctuation
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeForK8sLabelValue(c.in), c.want) << c.in;
}

TEST(LabelsTest, ComposeComponentIdentity) {
  EXPECT_EQ(ComposeComponentIdentity("cfr", 0, {"web", "api"}), "cfr--web--api");
  EXPECT_EQ(ComposeComponentIdentity("cfr", 0, {"", "Web"}), "cfr---ze---zx000057eb");
  const std::string full = ComposeComponentIdentity("bfr", 0, {"payments-gateway-eu-west", "reconciliation-worker"});
  EXPECT_EQ(full.size(), 52u);
  EXPECT_EQ(ComposeComponentIdentity("bfr", -1, {"payments-gateway-eu-west", "reconciliation-worker"}), full);
  EXPECT_EQ(ComposeComponentIdentity("bfr", 52, {"payments-gateway-eu-west", "reconciliation-worker"}), full);
  const std::string digest = sha256::HexOf(full).substr(0, 10);
  EXPECT_EQ(ComposeComponentIdentity("bfr", 40, {"payments-gateway-eu-west", "reconciliation-worker"}),
            "bfr--paymen--reconciliati---ze" + digest);
  // The leading text is clipped to its room of 17, then loses its trailing hyphen.
  EXPECT_EQ(ComposeComponentIdentity("bfr", 51, {"payments-gateway-eu-west", "reconciliation-worker"}),
            "bfr--payments-gateway--reconciliati---ze" + digest);

  // One segment: no leading text, and the room is not used.
  const std::string one = ComposeComponentIdentity("cfr", 0, {"averyveryverylongname"});
  EXPECT_EQ(ComposeComponentIdentity("cfr", 10, {"averyveryverylongname"}),
            "cfr--averyveryver---ze" + sha256::HexOf(one).substr(0, 10));
  // No segments at all.
  EXPECT_EQ(ComposeComponentIdentity("longcontextname", 5, {}),
            "longcontextname---ze---ze" + sha256::HexOf(std::string("longcontextname")).substr(0, 10));
  // The kept last segment loses trailing hyphens of a cut escape.
  EXPECT_EQ(ComposeComponentIdentity("cfr", 10, {"abcdefghij-K"}).substr(0, 17), "cfr--abcdefghij-z");
  // Identities differing beyond the kept head differ in the digest.
  EXPECT_NE(ComposeComponentIdentity("bfr", 30, {"payments-gateway-eu-west-1", "worker"}),
            ComposeComponentIdentity("bfr", 30, {"payments-gateway-eu-west-2", "worker"}));
}

TEST(LabelsTest, ReservedOpeningsAndNodeIdentities) {
  EXPECT_EQ(InspectComponentIdentity("bfr--x").Defect.Value, 3);
  EXPECT_EQ(InspectComponentIdentity("bfr--x").Opening, "bfr--");
  EXPECT_EQ(InspectComponentIdentity("cfr--").Opening, "cfr--");
  EXPECT_EQ(InspectComponentIdentity("bfr-x").Defect.Value, 0);
  EXPECT_EQ(InspectComponentIdentity("Bfr--x").Defect.Value, 0);
  EXPECT_EQ(InspectComponentIdentity("x--").Defect.Value, 2);
  EXPECT_EQ(ComponentIdentityDefect{1}.Requirement(), "use only letters, digits, '-', '_' and '.'");
  EXPECT_EQ(ComponentIdentityDefect{2}.Requirement(), "begin and end with a letter or a digit");
  EXPECT_EQ(ComponentIdentityDefect{3}.Requirement(), "");

  EXPECT_EQ(EncodeNodeIdentity(""), "");
  EXPECT_EQ(ComposeComponentIdentity("", 0, {}), "-ze");
  EXPECT_EQ(EncodeNodeIdentity("Web_API"), "Web_API");
  EXPECT_EQ(EncodeNodeIdentity("web-api.v2"), "web-api-zdv2");
  EXPECT_EQ(EncodeNodeIdentity("web-"), "web-zh");
}

}  // namespace
}  // namespace vorlane::labels
