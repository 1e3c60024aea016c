// The package's conditions are registered at start-up with their codes and messages.

#include <gtest/gtest.h>

#include "pkg/closure/conditions.h"
#include "pkg/errors/condition.h"

namespace vorlane::closure {
namespace {

TEST(ClosureConditions, RegisteredAtStartUp) {
  struct {
    const errors::Identity& id;
    std::string code, shortCode, message;
  } rows[] = {
      {ErrInvalidLibraryRef(), "invalid-library-ref", "E0106", "resolve: invalid library reference URI"},
      {ErrVersionSelectionConflict(), "version-selection-conflict", "E0107",
       "resolve: consumers of one library require versions in incompatible majors"},
      {ErrCatalogCannotLoadSubAggregateBodies(), "catalog-cannot-load-sub-aggregate-bodies", "E0108",
       "resolve: catalog lookup cannot load resolved sub-aggregate bodies"},
      {ErrCatalogCannotLoadRecipeBodies(), "catalog-cannot-load-recipe-bodies", "E0109",
       "resolve: catalog lookup cannot load resolved recipe and plugin bodies"},
      {ErrSourceTemplateAtLockTime(), "source-template-at-lock-time", "E0110",
       "resolve: source-template evaluation failure at lock time"},
      {ErrSourceTemplateNotParsable(), "source-template-not-parsable", "E0111", "resolve: source-template parse error"},
      {ErrSourceTemplateProvidesRef(), "source-template-provides-ref", "E0112",
       "resolve: source-template references .provides (invalid reverse reference)"},
      {ErrSubAggregateDepth(), "sub-aggregate-depth", "E0113", "resolve: sub-aggregate inclusion depth exceeded"},
      {ErrUnresolvableURI(), "unresolvable-uri", "E0114", "resolve: no entity in the catalog matches this URI"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.id.ErrorCode(), r.code);
    EXPECT_EQ(r.id.ErrorShortCode(), r.shortCode) << r.code;
    EXPECT_EQ(r.id.Text(), r.message) << r.code;
    std::optional<errors::Condition> byCode = errors::ConditionByShortCode(r.shortCode);
    ASSERT_TRUE(byCode) << r.shortCode;
    EXPECT_EQ(byCode->Code, r.code);
  }
}

}  // namespace
}  // namespace vorlane::closure
