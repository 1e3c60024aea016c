#include "pkg/types/conditions.h"

#include <gtest/gtest.h>

#include "pkg/errors/condition.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/fmt.h"
#include "platform/regex/regex.h"

namespace vorlane::types {
namespace {

TEST(ConditionsTest, TheFifteenAreRegisteredInOrder) {
  struct Want {
    const char* code;
    const char* shortCode;
    int place;
    Error (*get)();
  } want[] = {
      {"artifact-entry-shape", "E0188", 1, ErrArtifactEntryShape},
      {"artifact-library-entry-shape", "E0189", 1, ErrArtifactLibraryEntryShape},
      {"library-reference-whitespace", "E0295", 3, ErrLibraryReferenceWhitespace},
      {"mapping-entry-not-scalar", "E0191", 1, ErrMappingEntryNotScalar},
      {"document-nesting-depth-exceeded", "E0192", 4, ErrOrderedMapDecodeDepthExceeded},
      {"parameters-shape", "E0193", 1, ErrParametersShape},
      {"well-known-annotation-scope", "E0198", 1, ErrWellKnownAnnotationScope},
      {"template-not-found", "E0194", 1, ErrTemplateNotFound},
      {"template-param-missing", "E0195", 1, ErrTemplateParamMissing},
      {"template-param-type-mismatch", "E0196", 1, ErrTemplateParamTypeMismatch},
      {"forbidden-keyword", "E0190", 1, ErrForbiddenKeyword},
      {"values-mapping-shape", "E0197", 1, ErrValuesMappingShape},
      {"malformed-version-pin", "E0311", 1, ErrMalformedVersionPin},
      {"workload-template-shape", "E0200", 1, ErrWorkloadTemplateShape},
      {"workload-entry-not-scalar", "E0199", 1, ErrWorkloadEntryNotScalar},
  };
  ASSERT_EQ(std::size(kConditionRows), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const ConditionRow& row = kConditionRows[i];
    SCOPED_TRACE(row.Code);
    EXPECT_EQ(row.Code, want[i].code);
    EXPECT_EQ(row.ShortCode, want[i].shortCode);
    EXPECT_EQ(row.Place, want[i].place);
    EXPECT_EQ(row.Reason.empty(), row.Place == 1);
    auto registered = errors::ConditionByCode(row.Code);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->ShortCode, row.ShortCode);
    EXPECT_EQ(registered->Message, row.Message);
    Error id = want[i].get();
    EXPECT_EQ(id.Text(), row.Message);
    Error wrapped = Errorf("outer: %w", Errorf("%w: got %d keys at line %d", id, 0, 3));
    EXPECT_TRUE(Is(wrapped, id));
    EXPECT_EQ(errors::CodeOf(wrapped), row.Code);
    EXPECT_EQ(errors::MessageOf(wrapped), row.Message);
    for (size_t j = 0; j < std::size(want); ++j) {
      if (j != i) {
        EXPECT_FALSE(Is(wrapped, want[j].get()));
      }
    }
  }
  EXPECT_EQ(kConditionRows[0].Message, "artifacts entry: shape must be a string scalar or {$import: <local-path>}");
  EXPECT_TRUE(kConditionRows[2].Reason.starts_with("Two moments evaluate the rule."));
  EXPECT_TRUE(kConditionRows[4].Reason.starts_with("A document's nested-object recursion exceeded the bound"));
  EXPECT_EQ(kConditionRows[4].Message, detail::kDepthMessage);
}

TEST(ConditionsTest, StartUpTables) {
  EXPECT_EQ(ValidComponentTypes(),
            (std::set<ComponentType>{"server", "worker", "task", "function", "stateful-server", "resource"}));
  const regex::Regexp& re = FeatureNameShapeRe();
  for (const char* good : {"core/postgres", "a/b", "core/prometheus-exporter", "x1/y-2"}) {
    EXPECT_TRUE(re.MatchString(good)) << good;
  }
  for (const char* bad : {"Core/Postgres", "core/postgres:1.0.0", "postgres", "core/1db", "a/b/c", "-a/b", ""}) {
    EXPECT_FALSE(re.MatchString(bad)) << bad;
  }
}

}  // namespace
}  // namespace vorlane::types
