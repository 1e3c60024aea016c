#include "pkg/errors/compiler_error.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"

namespace vorlane::errors {
namespace {

const Identity& missingEntry() {
  static const Identity id = Register("test-located-missing-entry", "no such entry", "E9301", "", 1, "");
  return id;
}

TEST(SourceLocationTest, String) {
  struct Case {
    SourceLocation at;
    std::string want;
  } cases[] = {
      {{"a.yaml", ".values", 3, 7, "web"}, "a.yaml:3:7 at .values (instance web)"},
      {{"a.yaml", "", 3, 0, ""}, "a.yaml:3"},
      {{"a.yaml", "", 3, -1, ""}, "a.yaml:3"},
      {{"a.yaml", "", 0, 7, ""}, "a.yaml"},
      {{"a.yaml", "", -2, 7, ""}, "a.yaml"},
      {{"", ".values", 0, 0, ""}, ".values"},
      {{"", "", 0, 0, ""}, ""},
      {{"", "", 0, 0, "web"}, "instance web"},
      {{"", ".values", 0, 0, "web"}, ".values (instance web)"},
      {{"a.yaml", "", 0, 0, "web"}, "a.yaml (instance web)"},
      {{"", "", 12, 40, ""}, ":12:40"},  // the file is used as it is, even when empty
      {{"dir/b c.yaml", ".x[0]", 1, 1, ""}, "dir/b c.yaml:1:1 at .x[0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.at.String(), c.want) << c.want;
}

TEST(CompilerErrorTest, TextIsHeadLocationAndMessageNeverTheCause) {
  struct Case {
    Category category;
    SourceLocation at;
    std::string message;
    std::string want;
  } cases[] = {
      {kOpsError, {}, "m", "[OPS_ERROR] m"},
      {{}, {"f", "", 2, 0, ""}, "m", "f:2: m"},
      {kCatalogError,
       {"a.yaml", ".values", 3, 7, "web"},
       "no such entry",
       "[CATALOG_ERROR] a.yaml:3:7 at .values (instance web): no such entry"},
      {{}, {}, "m", "m"},
      {kTrustError, {}, "", "[TRUST_ERROR] "},
      {"CUSTOM", {"", "", 0, 0, "i"}, "m", "[CUSTOM] instance i: m"},
  };
  for (const Case& c : cases) {
    CompilerErrorRef ref = Wrap(New("the cause"), c.category, c.message, c.at);
    EXPECT_EQ(ref.Text(), c.want);
    EXPECT_EQ(Error(ref).Text(), c.want);
  }
  EXPECT_EQ(CompilerErrorRef().Text(), "<nil>");
}

TEST(CompilerErrorTest, RaiseRecordsTheConditionAsItsCause) {
  SourceLocation at{"a.yaml", ".values", 3, 0, ""};
  CompilerErrorRef ref = Raise(kCatalogError, missingEntry(), "composed text", at);
  EXPECT_EQ(ref.Category(), kCatalogError);
  EXPECT_EQ(ref.Source(), at);
  EXPECT_EQ(ref.Message(), "composed text");
  EXPECT_EQ(ref.Expression(), "");
  EXPECT_TRUE(ref.Context().empty());
  EXPECT_EQ(ref.Unwrap(), Error(missingEntry()));

  Error err = ref;
  EXPECT_EQ(err.Text(), "[CATALOG_ERROR] a.yaml:3 at .values: composed text");
  EXPECT_TRUE(Is(err, missingEntry()));
  EXPECT_EQ(CodeOf(err), "test-located-missing-entry");
  const CompilerError* record = As<CompilerError>(err);
  ASSERT_EQ(record, ref.get());
  EXPECT_EQ(record->Category(), kCatalogError);
  EXPECT_EQ(record->Source(), at);
  EXPECT_EQ(Unwrap(err), Error(missingEntry()));
}

TEST(CompilerErrorTest, WithExpressionChangesTheRecordInPlace) {
  CompilerErrorRef ref = Raise(kDeveloperError, missingEntry(), "m", {});
  Error before = ref;
  CompilerErrorRef same = ref.WithExpression("{{ .values.x }}");
  EXPECT_EQ(same.get(), ref.get());
  EXPECT_EQ(Error(same), before);
  EXPECT_EQ(ref.Expression(), "{{ .values.x }}");
  EXPECT_EQ(As<CompilerError>(before)->Expression(), "{{ .values.x }}");
  EXPECT_EQ(before.Text(), "[DEVELOPER_ERROR] m") << "the expression is not part of the text";

  CompilerErrorRef absent;
  EXPECT_FALSE(absent.WithExpression("x"));
}

TEST(CompilerErrorTest, AbsentRecordGivesZeroValues) {
  CompilerErrorRef absent;
  EXPECT_FALSE(absent);
  EXPECT_EQ(absent.get(), nullptr);
  EXPECT_EQ(absent.Category(), Category());
  EXPECT_EQ(absent.Source(), SourceLocation());
  EXPECT_EQ(absent.Message(), "");
  EXPECT_EQ(absent.Expression(), "");
  EXPECT_TRUE(absent.Context().empty());
  EXPECT_FALSE(absent.Unwrap());
  EXPECT_FALSE(Error(absent));
}

TEST(CompilerErrorTest, WrapAndUnidentified) {
  Error cause = New("read a.yaml: missing");
  CompilerErrorRef wrapped = Wrap(cause, kFetchError, "pull failed", {"r.yaml", "", 0, 0, ""});
  EXPECT_EQ(wrapped.Unwrap(), cause);
  EXPECT_TRUE(wrapped.Context().empty());
  EXPECT_EQ(wrapped.Text(), "[FETCH_ERROR] r.yaml: pull failed");
  EXPECT_FALSE(CodeOf(wrapped));

  ContextMap facts{{"pillar", std::string("ops")}, {"attempts", 3}};
  CompilerErrorRef loose = Unidentified(kPolicyError, "denied", facts, cause, {});
  EXPECT_EQ(loose.Unwrap(), cause);
  ASSERT_EQ(loose.Context().size(), 2u);
  EXPECT_EQ(std::any_cast<int>(loose.get()->Context().at("attempts")), 3);
  EXPECT_EQ(std::any_cast<std::string>(loose.get()->Context().at("pillar")), "ops");

  CompilerErrorRef bare = Unidentified(kPolicyError, "denied", {}, Error(), {});
  EXPECT_FALSE(bare.Unwrap());
  EXPECT_FALSE(Unwrap(bare)) << "no cause is no unwrap link";
  EXPECT_EQ(bare.get()->Unwrap().kind(), Unwrapped::Kind::kNone);
}

TEST(LocateTest, AttachesALocationWithoutChangingTheText) {
  Error err = New("bad value");
  Error at = Locate(err, {"a.yaml", ".values", 4, 2, ""});
  EXPECT_NE(at, err);
  EXPECT_EQ(at.Text(), "bad value");
  EXPECT_EQ(Unwrap(at), err);
  EXPECT_EQ(LocatedAt(at), (SourceLocation{"a.yaml", ".values", 4, 2, ""}));

  EXPECT_EQ(Locate(err, {"", ".values", 4, 2, "web"}), err) << "no file: the very error given";
  EXPECT_FALSE(Locate(Error(), {"a.yaml", "", 0, 0, ""}));
}

TEST(LocateTest, LocatedAtGivesTheInnermostWrapperOnTheSingleChain) {
  Error inner = Locate(New("missing"), {"inner.yaml", "", 0, 0, ""});
  Error outer = Locate(Wrap(inner, kOpsError, "load", {}), {"outer.yaml", "", 0, 0, ""});
  EXPECT_EQ(LocatedAt(outer)->File, "inner.yaml");
  EXPECT_EQ(LocatedAt(Locate(New("x"), {"only.yaml", "", 0, 0, ""}))->File, "only.yaml");

  EXPECT_EQ(LocatedAt(New("x")), std::nullopt);
  EXPECT_EQ(LocatedAt(Error()), std::nullopt);
  // A list of causes ends the walk, so a location behind it is not found.
  Error behindList = Locate(Join({inner, New("other")}), {"list.yaml", "", 0, 0, ""});
  EXPECT_EQ(LocatedAt(behindList)->File, "list.yaml");
  EXPECT_EQ(LocatedAt(Join({inner})), std::nullopt);
}

TEST(ClassifyTest, EntityCategoryFromTheFirstWord) {
  struct Case {
    std::string_view text;
    std::optional<Category> want;
  } cases[] = {
      {"Component", kCatalogError},
      {"Feature web", kCatalogError},
      {"Recipe\tx", kCatalogError},
      {"FeatureRecipe", kCatalogError},
      {"  Release  shop:1.0", kOpsError},
      {"\u00a0Manifest\u3000x", kOpsError},
      {"Aggregate", kDeveloperError},
      {"Workload", std::nullopt},
      {"component", std::nullopt},
      {"Component:web", std::nullopt},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyEntityCategory(c.text), c.want) << c.text;
}

TEST(ClassifyTest, EntityKindAsItStands) {
  struct Case {
    std::string_view kind;
    Category want;
  } cases[] = {
      {"Component", kCatalogError},
      {"Feature", kCatalogError},
      {"Recipe", kCatalogError},
      {"FeatureRecipe", kCatalogError},
      {"Release", kOpsError},
      {"Manifest", kOpsError},
      {"Aggregate", kDeveloperError},
      {"Component web", {}},
      {" Release", {}},
      {"Plugin", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyEntityKind(c.kind), c.want) << c.kind;
}

}  // namespace
}  // namespace vorlane::errors
