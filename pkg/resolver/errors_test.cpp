#include "pkg/resolver/errors.h"

#include <gtest/gtest.h>

#include "pkg/errors/errors.h"
#include "pkg/resolver/conditions.h"
#include "pkg/resolver/objection_findings.h"
#include "pkg/resolver/objections_test.h"

namespace vorlane::resolver {
namespace {

namespace cf = compiler::constraint;

ResolverErrorRef errorsFinding(std::string entity, std::string field, std::string message, std::string advice,
                               Error err) {
  auto f = std::make_shared<ResolverError>();
  f->Entity = std::move(entity);
  f->Field = std::move(field);
  f->Message = std::move(message);
  f->Advice = std::move(advice);
  f->Err = std::move(err);
  return f;
}

TEST(ResolverFindings, LocatingAndMessages) {
  struct testCase {
    std::string name;
    std::vector<cf::Objection> objections;
    std::function<std::vector<ResolverErrorRef>(const std::vector<cf::Objection>&)> convert;
    std::string entity, field, file, message;
  };
  Error unread = ErrUnreadParameter();
  auto fixed = [](const std::vector<cf::Objection>& o) { return FindingsFromObjections(o, "Aggregate shop"); };
  std::vector<testCase> cases = {
      {"a fixed label and the locator, the file kept with the field",
       resolvertests::parameterObjections("agg.yaml", {"region"},
                                    [&](const cf::DocumentParameterSubject& s) { return s.Raise(unread, {"region"}); }),
       fixed, "Aggregate shop", ".spec.parameters.region", "agg.yaml", "\"region\""},
      {"a file but no locator keeps neither field nor file",
       resolvertests::documentObjection("agg.yaml", [&](const cf::DocumentSubject& s) { return s.Raise(unread); }), fixed,
       "Aggregate shop", "", "", ""},
      {"a captioned detail, then an uncaptioned one",
       resolvertests::parameterObjections("agg.yaml", {"region"},
                                    [&](const cf::DocumentParameterSubject& s) {
                                      return s.RaiseWith(unread, {cf::Captioned("near", "regoin"),
                                                                  cf::Captioned("", "b\"c")});
                                    }),
       fixed, "Aggregate shop", ".spec.parameters.region", "agg.yaml", "near \"regoin\", \"b\\\"c\""},
      {"own document: the kind and the objection's file",
       resolvertests::parameterObjections("recipe.yaml", {"p"},
                                    [&](const cf::DocumentParameterSubject& s) { return s.Raise(unread); }),
       [](const std::vector<cf::Objection>& o) { return FindingsAtTheirOwnDocument(o, "Recipe", "Aggregate shop"); },
       "Recipe recipe.yaml", ".spec.parameters.p", "recipe.yaml", ""},
      {"own document without a file: the fallback",
       resolvertests::parameterObjections("", {"p"},
                                    [&](const cf::DocumentParameterSubject& s) { return s.Raise(unread); }),
       [](const std::vector<cf::Objection>& o) { return FindingsAtTheirOwnDocument(o, "Recipe", "Aggregate shop"); },
       "Aggregate shop", ".spec.parameters.p", "", ""},
      {"no subject: neither entity nor field nor file",
       resolvertests::parameterObjections("agg.yaml", {"p"},
                                    [&](const cf::DocumentParameterSubject& s) { return s.Raise(unread, {"p"}); }),
       [](const std::vector<cf::Objection>& o) { return findingsWithNoSubject(o); }, "", "", "", "\"p\""},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResolverErrorRef> got = c.convert(c.objections);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->Entity, c.entity);
    EXPECT_EQ(got[0]->Field, c.field);
    EXPECT_EQ(got[0]->File, c.file);
    EXPECT_EQ(got[0]->Message, c.message);
    EXPECT_TRUE(Is(AsError(got[0]), unread));
  }
  EXPECT_TRUE(findingsWithNoSubject({}).empty());
}

TEST(ResolverFindings, AuthoringDocumentIsComparedExactly) {
  cf::InjectDeliveryInstance release{"release", "b", "env", {"edge", "api"}, {}, "", "", "", "release.yaml"};
  cf::InjectDeliveryInstance capital = release;
  capital.Document = "Release";
  cf::InjectDeliveryInstance aggregate = release;
  aggregate.Document = "aggregate";
  auto got = findingsAtTheirAuthoringDocument(
      resolvertests::deliveryObjections({release, capital, aggregate}, ErrInjectDeliveryShape()), "Release prod",
      "Aggregate shop");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]->Entity, "Release prod");
  EXPECT_EQ(got[1]->Entity, "Aggregate shop");
  EXPECT_EQ(got[2]->Entity, "Aggregate shop");
}

TEST(ResolverFindings, TextsCategoriesAndConversion) {
  struct testCase {
    std::string name;
    ResolverErrorRef finding;
    std::string text, bare, category;
  };
  Error unread = ErrUnreadParameter();
  std::string unreadMsg = "declared parameter is read by no reference in the Aggregate";
  std::vector<testCase> cases = {
      {"the worked example", errorsFinding("Aggregate shop", ".spec.parameters.region", "\"region\"", "", unread),
       unreadMsg + " (Aggregate shop, at .spec.parameters.region, \"region\")", unreadMsg + " (\"region\")",
       "DEVELOPER_ERROR"},
      {"no message and no advice: the condition's own text",
       errorsFinding("Aggregate shop", ".spec.parameters.region", "", "", unread), unreadMsg, unreadMsg,
       "DEVELOPER_ERROR"},
      {"advice after a period", errorsFinding("Manifest base", "", "", "run it", unread),
       unreadMsg + " (Manifest base). run it", unreadMsg + ". run it", "OPS_ERROR"},
      {"a label that names no kind is the developer's", errorsFinding("resolution", "", "\"x\"", "", unread),
       unreadMsg + " (resolution, \"x\")", unreadMsg + " (\"x\")", "DEVELOPER_ERROR"},
      {"a catalog kind", errorsFinding("Recipe recipe.yaml", ".spec", "", "fix", unread),
       unreadMsg + " (Recipe recipe.yaml, at .spec). fix", unreadMsg + ". fix", "CATALOG_ERROR"},
      {"no entity, no category, no condition", errorsFinding("", "", "\"x\"", "fix it", Error()), "(\"x\"). fix it",
       "(\"x\"). fix it", ""},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.finding->Text(), c.text);
    EXPECT_EQ(c.finding->MessageWithoutSubject(), c.bare);
    EXPECT_EQ(c.finding->Category().String(), c.category);
    errors::CompilerErrorRef ce = c.finding->ToCompilerError();
    EXPECT_EQ(ce.Category().String(), c.category);
    EXPECT_EQ(ce.Source(), (errors::SourceLocation{c.finding->Field, "", 0, 0, ""}));
    EXPECT_EQ(ce.Message(), c.text);
    EXPECT_EQ(ce.Unwrap(), AsError(c.finding));
    if (c.finding->Err) {
      EXPECT_TRUE(Is(Error(ce), c.finding->Err));
    }
  }
}

TEST(ResolverFindings, InAnotherDeveloperDocument) {
  auto at = [](std::string entity, std::string file) {
    ResolverErrorRef f = errorsFinding(std::move(entity), ".spec", "", "", ErrUnreadParameter());
    f->File = std::move(file);
    return f;
  };
  EXPECT_TRUE(at("Aggregate sub", "sub.yaml")->InAnotherDeveloperDocument("main.yaml"));
  EXPECT_TRUE(at("sub-aggregate data", "sub.yaml")->InAnotherDeveloperDocument("main.yaml"));
  EXPECT_FALSE(at("Aggregate sub", "main.yaml")->InAnotherDeveloperDocument("main.yaml"));
  EXPECT_FALSE(at("Aggregate sub", "")->InAnotherDeveloperDocument("main.yaml"));
  EXPECT_FALSE(at("Release prod", "sub.yaml")->InAnotherDeveloperDocument("main.yaml"));
  EXPECT_FALSE(at("Component web", "sub.yaml")->InAnotherDeveloperDocument("main.yaml"));
}

TEST(ResolverFindings, DocumentEntity) {
  EXPECT_EQ(DocumentEntity("Recipe", "", "Aggregate shop"), "Aggregate shop");
  EXPECT_EQ(DocumentEntity("Recipe", "r.yaml", "Aggregate shop"), "Recipe r.yaml");
}

TEST(ResolverFindings, MultiResolverErrorTexts) {
  ResolverErrorRef a = errorsFinding("Aggregate shop", "", "", "", ErrUnreadParameter());
  ResolverErrorRef b = errorsFinding("Release prod", "", "", "", ErrSchemaConformance());
  ResolverErrorRef c = errorsFinding("", "", "x", "", ErrInvalidInjectKey());
  MultiResolverError refusal;
  refusal.Entity = "resolution";
  refusal.Summary = "3 refusal(s)";
  refusal.Violations = {a, b, c};
  EXPECT_EQ(refusal.Text(), "resolution: 3 refusal(s)");
  Error asError = Error::Make<MultiResolverError>(refusal);
  EXPECT_TRUE(Is(asError, ErrSchemaConformance()));
  EXPECT_TRUE(Is(asError, ErrInvalidInjectKey()));
  EXPECT_FALSE(Is(asError, ErrParameterMissing()));

  MultiResolverError contract;
  contract.Entity = "Aggregate";
  contract.Field = ".spec.parameters";
  contract.Sentinel = ErrParameterContractViolation();
  contract.Summary = "2 problems";
  EXPECT_EQ(contract.Text(), "parameter contract violated (Aggregate, at .spec.parameters): 2 problems");
  contract.Summary.clear();
  EXPECT_EQ(contract.Text(), "parameter contract violated (Aggregate, at .spec.parameters)");
  Error contractError = Error::Make<MultiResolverError>(contract);
  EXPECT_TRUE(Is(contractError, ErrParameterContractViolation()));
  std::vector<Error> causes = contractError.Node()->Unwrap().causes();
  ASSERT_EQ(causes.size(), 1u);

  MultiResolverError subjectOnly;
  subjectOnly.Entity = "Aggregate";
  subjectOnly.Field = ".spec";
  EXPECT_EQ(subjectOnly.Text(), "Aggregate at .spec: ");

  MultiResolverError summaryOnly;
  summaryOnly.Summary = "nothing else";
  EXPECT_EQ(summaryOnly.Text(), "nothing else");
}

}  // namespace
}  // namespace vorlane::resolver
