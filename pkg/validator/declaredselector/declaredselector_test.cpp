#include "pkg/validator/declaredselector/declaredselector.h"

#include <gtest/gtest.h>

#include "internal/compiler/analyzer/declaredselectors.h"
#include "pkg/errors/errors.h"
#include "pkg/validator/support_test.h"

namespace vorlane::validator::declaredselector {
namespace {

using testsupport::Entities;

struct refusalWant {
  Error condition;
  std::string message;
};

void declaredSelectorExpect(const std::vector<Error>& got, const std::vector<refusalWant>& want,
                            const std::string& path) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const auto* record = dynamic_cast<const errors::CompilerError*>(got[i].Node());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Category(), errors::Category(errors::kCatalogError));
    EXPECT_EQ(record->Source().File, path);
    EXPECT_EQ(record->Source().Locator, "");
    EXPECT_TRUE(Is(got[i], want[i].condition)) << record->Message();
    EXPECT_TRUE(record->Message().starts_with(want[i].message)) << record->Message() << "\nwants: " << want[i].message;
  }
}

TEST(DeclaredSelectorRefusals, Components) {
  auto components = Entities<types::Component>("selectors.yaml");
  EXPECT_TRUE(ComponentRefusals("c.yaml", components.at("two-sockets")).empty());
  declaredSelectorExpect(
      ComponentRefusals("c.yaml", components.at("unreadable")),
      {{compiler::analyzer::ErrSelectorViolation(), "selector violation (\"role in (db\", declared on socket \"db\", "
                                                    "which could not be evaluated: "},
       {compiler::analyzer::ErrSlotSelectorUnsatisfied(),
        "attachment slot selector unsatisfied (\"x!y\", declared on slot \"tls\", of socket \"cache\", which could "
        "not be evaluated: "}},
      "c.yaml");
  std::vector<Error> got = ComponentRefusals("c.yaml", components.at("unreadable"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(got[0].Text().ends_with(
      ". Correct the selector on the socket's declaration in the component type's usesSchema."));
  EXPECT_TRUE(got[1].Text().ends_with(
      ". Correct the selector on the slot's declaration in the socket's featuresSchema on the component's catalog "
      "entity."));
  std::vector<Error> own = ComponentRefusals("c.yaml", components.at("own-slot"));
  declaredSelectorExpect(own,
                         {{compiler::analyzer::ErrSlotSelectorUnsatisfied(),
                           "attachment slot selector unsatisfied (\"!\", declared on slot \"logs\", which could not "
                           "be evaluated: "}},
                         "c.yaml");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(own[0].Text().ends_with(". Correct the selector on the slot's declaration in the component's catalog entity."));
}

TEST(DeclaredSelectorRefusals, Features) {
  auto features = Entities<types::Feature>("selector_features.yaml");
  EXPECT_TRUE(FeatureRefusals("f.yaml", features.at("socketed")).empty()) << "a socket's slots are not read";
  std::vector<Error> got = FeatureRefusals("f.yaml", features.at("unreadable"));
  declaredSelectorExpect(got,
                         {{compiler::analyzer::ErrSelectorViolation(), "selector violation (\"=x\", declared on "
                                                                       "socket \"db\""},
                          {compiler::analyzer::ErrSlotSelectorUnsatisfied(),
                           "attachment slot selector unsatisfied (\"zone in (a\", declared on slot \"tls\", which could not "
                           "be evaluated: "}},
                         "f.yaml");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(got[0].Text().ends_with(". Correct the selector on the socket's declaration in the Feature's usesSchema."));
  EXPECT_TRUE(got[1].Text().ends_with(". Correct the selector on the slot's declaration in the Feature's catalog entity."));
}

}  // namespace
}  // namespace vorlane::validator::declaredselector
