#include "internal/compiler/constraint/objection.h"

#include <gtest/gtest.h>

#include "internal/compiler/constraint/constraint_internal.h"
#include "pkg/errors/errors.h"
#include "platform/base/fmt.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& unpinned() {
  static const errors::Identity id =
      errors::Register("test-constraint-unpinned", "the image is not pinned", "E9601", "", 1, "");
  return id;
}

TEST(RenderDetailTest, QuotesEachValue) {
  struct Case {
    std::string name;
    DetailValue detail;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain value", Captioned("", "db"), R"("db")"},
      {"captioned", Captioned("socket", "db"), R"(socket "db")"},
      {"empty value", Captioned("", ""), R"("")"},
      {"empty value with a caption", Captioned("key", ""), R"(key "")"},
      {"double quote", Captioned("", R"(say "hi")"), R"("say \"hi\"")"},
      {"backslash", Captioned("", R"(C:\dir)"), R"("C:\\dir")"},
      {"newline and tab", Captioned("", "a\nb\tc"), R"("a\nb\tc")"},
      {"other control characters", Captioned("", std::string("\x01\x7f", 2)), R"("\x01\x7f")"},
      {"invalid UTF-8 byte", Captioned("", "a\xff"), R"("a\xff")"},
      {"non-printable character", Captioned("", "soft\u00adhyphen"), R"("soft\u00adhyphen")"},
      {"non-printable above U+FFFF", Captioned("", "\U000E0001"), R"("\U000e0001")"},
      {"printable non-ASCII stays", Captioned("", "caf\u00e9 \u65e5\u672c"), "\"caf\u00e9 \u65e5\u672c\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderDetail({c.detail}), std::vector<std::string>{c.want}) << c.name;
  }
  EXPECT_TRUE(RenderDetail({}).empty());
}

TEST(ObjectionTest, DetailListsValuesAndRenderedDetailTheCaptions) {
  Objection o =
      newProvenance("a.yaml", {"spec"}).RaiseWith(unpinned(), {Captioned("image", "nginx"), Captioned("", "latest")});
  EXPECT_EQ(o.Detail(), (std::vector<std::string>{"nginx", "latest"}));
  EXPECT_EQ(o.RenderedDetail(), (std::vector<std::string>{R"(image "nginx")", R"("latest")"}));
}

TEST(ObjectionMessageTest, Composition) {
  struct Case {
    std::string name;
    Error sentinel;
    std::vector<std::string> values;
    std::string advice;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"message alone", unpinned(), {}, "", "the image is not pinned"},
      {"details", unpinned(), {"d1", "d2"}, "", R"(the image is not pinned ("d1", "d2"))"},
      {"advice", unpinned(), {}, "pin it by digest", "the image is not pinned. pin it by digest"},
      {"details and advice", unpinned(), {"d1"}, "pin it", R"(the image is not pinned ("d1"). pin it)"},
      {"empty message", New(""), {"d1"}, "pin it", R"(("d1"). pin it)"},
      {"plain error opens with its own text", New("image drift"), {"x"}, "", R"(image drift ("x"))"},
      {"condition found along the chain", Errorf("render: %w", Error(unpinned())), {}, "", "the image is not pinned"},
      // A rule that left its sentinel unset still gets a message, never a crash.
      {"empty sentinel", Error(), {"x"}, "", R"(("x"))"},
  };
  for (const Case& c : cases) {
    std::vector<DetailValue> details;
    for (const std::string& v : c.values) details.push_back(Captioned("", v));
    Objection o = newProvenance("a.yaml", {"spec"}).RaiseWithAdvice(c.sentinel, c.advice, details);
    EXPECT_EQ(ObjectionMessage(o), c.want) << c.name;
  }
}

TEST(ObjectionHaltTest, WrapsTheSentinelAtTheObjectionsPlace) {
  Objection o = newProvenance("agg.yaml", {"spec", "components", "web"}).Raise(unpinned(), {"nginx"});
  Error halt = ObjectionHalt(errors::kPolicyError, o);
  const auto* record = As<errors::CompilerError>(halt);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Category(), errors::Category(errors::kPolicyError));
  EXPECT_EQ(record->Source(), (errors::SourceLocation{"agg.yaml", ".spec.components.web", 0, 0, ""}));
  EXPECT_EQ(record->Message(), ObjectionMessage(o));
  EXPECT_EQ(record->Expression(), "");
  EXPECT_TRUE(record->Context().empty());
  EXPECT_TRUE(Is(halt, unpinned()));
  EXPECT_EQ(errors::CodeOf(halt), "test-constraint-unpinned");
}

TEST(ObjectionHaltTest, PlainErrorSentinelStaysTheCause) {
  Error plain = New("image drift");
  Objection o = newProvenance("rel.yaml", {}).Raise(plain, {"web"});
  errors::CompilerErrorRef halt = ObjectionHalt(errors::kOpsError, o);
  EXPECT_EQ(halt.Message(), R"(image drift ("web"))");
  EXPECT_EQ(halt.Unwrap(), plain);
  EXPECT_TRUE(Is(halt, plain));
  EXPECT_EQ(errors::CodeOf(halt), std::nullopt) << "the wrapper of an unregistered condition stays out of the halt";
}

TEST(UnregisteredConditionTest, OffersTheSentinelsTextWithoutCodes) {
  Error wrapped = Error::Make<unregisteredCondition>(New("image drift"));
  EXPECT_EQ(errors::MessageOf(wrapped), "image drift");
  EXPECT_EQ(errors::CodeOf(wrapped), "");
  EXPECT_EQ(errors::ShortCodeOf(wrapped), "");
}

TEST(AuthoringDocumentCategoryTest, Words) {
  struct Case {
    std::string word;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"release", "OPS_ERROR"},       {"aggregate", "DEVELOPER_ERROR"}, {"", "DEVELOPER_ERROR"},
      {"Release", "DEVELOPER_ERROR"}, {"manifest", "DEVELOPER_ERROR"},
  };
  for (const Case& c : cases) EXPECT_EQ(AuthoringDocumentCategory(c.word).String(), c.want) << c.word;
  EXPECT_EQ(AuthoringDocumentKind("release"), "Release");
  EXPECT_EQ(AuthoringDocumentKind("aggregate"), "Aggregate");
  EXPECT_EQ(AuthoringDocumentKind("Aggregate"), std::nullopt);
}

}  // namespace
}  // namespace vorlane::compiler::constraint
