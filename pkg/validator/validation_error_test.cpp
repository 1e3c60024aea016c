#include <gtest/gtest.h>

#include "internal/compiler/constraint/constraint.h"
#include "pkg/validator/documentviews.h"
#include "pkg/validator/validator.h"

namespace vorlane::validator {
namespace {

TEST(ValidationErrorText, PiecesInTheirOrder) {
  struct textCase {
    const char* name;
    ValidationDetail detail;
    std::string want;
  };
  const textCase cases[] = {
      {"kind and name only", {"", "", "", "", "", ErrCyclicExtension()}, "cyclic extends chain (Component web)"},
      {"every piece",
       {".spec.extends", "extends", "web extends base", "base:1", "fix it", ErrInheritanceMerge()},
       "inheritance merge failed (Component web, rule extends, at .spec.extends, web extends base, got base:1). fix "
       "it"},
      {"suggestion without pieces beyond the name",
       {"", "", "", "", "shorten it", ErrExtendsChainTooDeep()},
       "extends chain exceeds maximum depth (Component web). shorten it"},
      {"a wrapped condition", {"", "rule", "", "", "", Errorf("outer: %w", Error(ErrEmptySource()))},
       "recipe source is an empty string, which names neither sourceless mode nor sourced mode (Component web, rule "
       "rule)"},
  };
  for (const textCase& c : cases) {
    EXPECT_EQ(NewValidationError("Component", "web", c.detail)->Text(), c.want) << c.name;
  }
}

TEST(ValidationErrorText, IdentityHoldsThroughTheCompilerErrorForm) {
  ValidationErrorRef failure =
      NewValidationError("Recipe", "r", {"recipe.yaml", "input-kinds", "", "", "", ErrRecipeNoInputKind()});
  Error compiled = failure->ToCompilerError();
  for (const Error& err : {failure->AsError(), compiled}) {
    EXPECT_TRUE(Is(err, ErrRecipeNoInputKind()));
    EXPECT_FALSE(Is(err, ErrEmptySource()));
  }
  const auto* record = dynamic_cast<const errors::CompilerError*>(compiled.Node());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Source().File, "recipe.yaml");
  EXPECT_EQ(record->Source().Locator, "");
  EXPECT_EQ(record->Message(), failure->Text());
  EXPECT_EQ(As<ValidationError>(compiled), failure.get()) << "the record wraps the failure itself";
}

TEST(ValidationErrorText, CategoryOfEveryKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"Component", "CATALOG_ERROR"}, {"Feature", "CATALOG_ERROR"},  {"Recipe", "CATALOG_ERROR"},
      {"FeatureRecipe", "CATALOG_ERROR"}, {"Release", "OPS_ERROR"}, {"Manifest", "OPS_ERROR"},
      {"Aggregate", "DEVELOPER_ERROR"},
  };
  for (const auto& [kind, category] : cases) {
    EXPECT_EQ(NewValidationError(kind, "x", {"", "", "", "", "", ErrCyclicExtension()})->ToCompilerError().Category(),
              errors::Category(category))
        << kind;
  }
  EXPECT_TRUE(categoryFor("Plugin").Empty());
}

TEST(ValidationErrorTextDeathTest, WiringFaultsStopTheProgram) {
  EXPECT_DEATH(NewValidationError("Plugin", "p", {"", "", "", "", "", ErrCyclicExtension()}),
               "validator: entity kind \"Plugin\" belongs to no authoring domain");
  EXPECT_DEATH(NewValidationError("Component", "web", {"", "", "", "", "", New("no condition")}),
               "validator: a validation failure against Component \"web\" carries no condition");
}

// Objections raised by a rule that reads nothing of its view.
std::vector<cf::Objection> validationErrorObjections(const std::string& file, std::vector<cf::DetailValue> details) {
  cf::Check<cf::DocumentView, cf::DocumentSubject> check;
  check.Severity = cf::kSeverityFatal;
  check.Run = [details](const cf::DocumentView&, std::shared_ptr<const cf::DocumentSubject> subject) {
    return std::vector<cf::Objection>{subject->RaiseWithAdvice(ErrRecipeNoInputKind(), "the advice", details)};
  };
  return cf::RunOnDocument<cf::DocumentView>(file, presentComponentChainShape(file, {}), check);
}

TEST(ValidationErrorShapeRules, RecordsFromObjections) {
  std::vector<ValidationErrorRef> got =
      shapeRuleErrorsFrom(validationErrorObjections("a.yaml", {}), "Recipe", "web", "1.2.0", "input-kinds");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->Name(), "web:1.2.0");
  EXPECT_EQ(got[0]->Detail().FieldPath, "a.yaml") << "an empty locator gives the file";
  EXPECT_EQ(got[0]->Detail().Suggestion, "the advice");
  EXPECT_TRUE(Is(got[0]->AsError(), ErrRecipeNoInputKind()));
  EXPECT_EQ(shapeRuleErrorsFrom(validationErrorObjections("a.yaml", {}), "Recipe", "web", "", "r")[0]->Name(), "web");
  EXPECT_TRUE(shapeRuleErrorsFrom({}, "Recipe", "web", "", "r").empty());
  // No file and no locator: no "at" piece.
  EXPECT_EQ(shapeRuleErrorsFrom(validationErrorObjections("", {}), "Recipe", "web", "", "r")[0]->Text(),
            "Recipe: at least one input kind required (Recipe web, rule r). the advice");
}

TEST(ValidationErrorShapeRulesDeathTest, DetailValuesStopTheProgram) {
  auto objections = validationErrorObjections("a.yaml", {cf::Captioned("found", "x")});
  EXPECT_DEATH(shapeRuleErrorsFrom(objections, "Recipe", "web", "", "input-kinds"),
               "validator: the rule raising \"input-kinds\" supplied the occurrence values \\[found \"x\"\\]");
}

}  // namespace
}  // namespace vorlane::validator
