// The error-chain rendering: the worked diagnostics byte for byte, the rules for brackets,
// locations, context keys, redundant frames, wrappers and joined causes, and trust failures.

#include "cmd/vorlane/error_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/vorlane/error_trust.h"
#include "pkg/errors/condition.h"
#include "pkg/resolver/conditions.h"
#include "pkg/resolver/errors.h"
#include "pkg/signing/signing.h"
#include "pkg/validator/validator.h"
#include "platform/base/fmt.h"

namespace vorlane::shell {
namespace {

using errors::CompilerErrorRef;
using errors::ContextMap;
using errors::SourceLocation;

// A plain error that names a short code, optionally raised by a plug-in.
class codedText final : public errors::CodedError, public errors::PluginRaisedError {
 public:
  codedText(std::string text, std::string code, std::string plugin = "", Error wrap = nullptr)
      : text_(std::move(text)), code_(std::move(code)), plugin_(std::move(plugin)), wrap_(std::move(wrap)) {}
  std::string Text() const override { return text_; }
  std::string ErrorCode() const override { return "test-" + code_; }
  std::string ErrorShortCode() const override { return code_; }
  std::string ErrorRaisingPlugin() const override { return plugin_; }
  Unwrapped Unwrap() const override { return wrap_ ? Unwrapped::One(wrap_) : Unwrapped::None(); }

 private:
  std::string text_, code_, plugin_;
  Error wrap_;
};

Error coded(std::string text, std::string code, std::string plugin = "", Error wrap = nullptr) {
  return Error(std::make_shared<codedText>(std::move(text), std::move(code), std::move(plugin), std::move(wrap)));
}

CompilerErrorRef frame(std::string category, SourceLocation at, std::string message, Error cause = nullptr,
                       ContextMap context = {}) {
  return errors::Unidentified(errors::Category(std::move(category)), std::move(message), std::move(context),
                              std::move(cause), std::move(at));
}

SourceLocation file(std::string f) { return SourceLocation{.File = std::move(f)}; }

std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (size_t i = 0; i < ls.size(); ++i) out += (i ? "\n" : "") + ls[i];
  return out;
}

TEST(ErrorFormatExamples, OneFrameWithDetailsAndTwoCauses) {
  Error cause = coded("read failed: permission denied", "E0123");
  Error base = frame("CATALOG_ERROR", file("catalog/base.yaml"), "the base declares port 80", cause);
  Error top = frame("CATALOG_ERROR", {"catalog/web.yaml", "spec.ports[1]", 12, 5, ""}, "port 80 is declared twice",
                    base, ContextMap{{"network", 1}, {"exposure", 2}})
                  .WithExpression("spec.ports[1].port");
  EXPECT_EQ(formatCompilerError(top), lines({
                                          "[CATALOG_ERROR E0123] catalog/web.yaml:12:5 at spec.ports[1]",
                                          "  port 80 is declared twice",
                                          "  expression: spec.ports[1].port",
                                          "  active pillars:",
                                          "    exposure",
                                          "    network",
                                          "  caused by: [CATALOG_ERROR] catalog/base.yaml",
                                          "    the base declares port 80",
                                          "    caused by: read failed: permission denied",
                                      }));

  // A second frame that adds nothing to the first is left out.
  SourceLocation at{"catalog/web.yaml", "spec.ports[1]", 12, 5, ""};
  Error same = frame("CATALOG_ERROR", at, "port 80", cause);
  Error top2 = frame("CATALOG_ERROR", at, "port 80 is declared twice", same);
  EXPECT_EQ(formatCompilerError(top2), lines({
                                           "[CATALOG_ERROR E0123] catalog/web.yaml:12:5 at spec.ports[1]",
                                           "  port 80 is declared twice",
                                           "  caused by: read failed: permission denied",
                                       }));
}

TEST(ErrorFormatExamples, JoinedCause) {
  Error joined = Join({frame("CATALOG_ERROR", file("catalog/a.yaml"), "no feature named x"),
                       frame("CATALOG_ERROR", file("catalog/b.yaml"), "no feature named y")});
  Error top = frame("OPS_ERROR", file("releases/prod.yaml"), "the release cannot be resolved",
                    coded("wrapped", "E0200", "", joined));
  EXPECT_EQ(formatCompilerError(top), lines({
                                          "[OPS_ERROR E0200] releases/prod.yaml",
                                          "  the release cannot be resolved",
                                          "  caused by (2):",
                                          "    [CATALOG_ERROR] catalog/a.yaml",
                                          "      no feature named x",
                                          "  ---",
                                          "    [CATALOG_ERROR] catalog/b.yaml",
                                          "      no feature named y",
                                      }));
}

TEST(ErrorFormatExamples, SeveralFailuresAtTheTop) {
  Error a = frame("CATALOG_ERROR", file("a.yaml"), "first", coded("c1", "E0101"));
  Error b = frame("POLICY_ERROR", file("b.yaml"), "second", coded("c2", "E0301", "rego"));
  EXPECT_EQ(formatCompilerError(Errorf("build: %w", Join({a, b}))), lines({
                                                                         "[CATALOG_ERROR E0101] a.yaml",
                                                                         "  first",
                                                                         "  caused by: c1",
                                                                         "---",
                                                                         "[POLICY_ERROR rego/E0301] b.yaml",
                                                                         "  second",
                                                                         "  caused by: c2",
                                                                     }));
}

TEST(ErrorFormatExamples, CodedErrorThatIsNotACompilerError) {
  Error err = Errorf("vorlane pull: %w", coded("registry unreachable", "E0042"));
  EXPECT_EQ(formatCompilerError(err), "[E0042]\n  vorlane pull: registry unreachable");
  EXPECT_EQ(formatCompilerError(New("plain failure")), "plain failure");
  EXPECT_EQ(formatCompilerError(nullptr), "");
}

TEST(ErrorFormatRules, Frames) {
  Error joinedEmpty = Join({});
  struct Case {
    const char* name;
    Error err;
    int depth;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no category, code or location: the message alone", frame("", {}, "just this"), 0, "just this"},
      {"category only", frame("OPS_ERROR", file("r.yaml"), "m"), 0, "[OPS_ERROR] r.yaml\n  m"},
      {"code only", frame("", file("r.yaml"), "m", coded("x", "E0007")), 0, "[E0007] r.yaml\n  m\n  caused by: x"},
      {"neither: starts with the location", frame("", file("r.yaml"), "m"), 0, "r.yaml\n  m"},
      {"file and line without column", frame("", {"r.yaml", "", 3, 0, ""}, "m"), 0, "r.yaml:3\n  m"},
      {"locator alone", frame("", {"", ".spec", 0, 0, ""}, "m"), 0, ".spec\n  m"},
      {"context keys sorted, values not printed",
       frame("", {}, "m", nullptr, ContextMap{{"zeta", 1}, {"Alpha", 2}, {"beta", 3}}), 0,
       "m\n  active pillars:\n    Alpha\n    beta\n    zeta"},
      {"a frame with context is never redundant",
       frame("OPS_ERROR", file("r.yaml"), "whole message",
             frame("OPS_ERROR", file("r.yaml"), "whole", nullptr, ContextMap{{"k", 1}})),
       0, "[OPS_ERROR] r.yaml\n  whole message\n  caused by: [OPS_ERROR] r.yaml\n    whole\n    active pillars:\n      k"},
      {"a wrapper between frames is not printed",
       frame("OPS_ERROR", file("a.yaml"), "outer",
             Errorf("load: %w", Error(frame("CATALOG_ERROR", file("b.yaml"), "inner")))),
       0, "[OPS_ERROR] a.yaml\n  outer\n  caused by: [CATALOG_ERROR] b.yaml\n    inner"},
      {"a plain cause already written is not repeated",
       frame("OPS_ERROR", file("a.yaml"), "disk full", New("disk full")), 0, "[OPS_ERROR] a.yaml\n  disk full"},
      {"outer text around a frame is dropped", Errorf("vorlane build: %w", Error(frame("OPS_ERROR", file("a.yaml"), "m"))),
       0, "[OPS_ERROR] a.yaml\n  m"},
      {"joined cause counts only non-empty members",
       frame("OPS_ERROR", file("a.yaml"), "m", Join({New("one"), joinedEmpty, New("two")})), 0,
       "[OPS_ERROR] a.yaml\n  m\n  caused by (2):\n    one\n  ---\n    two"},
      {"joined members show no code (the head takes the chain's)",
       frame("OPS_ERROR", file("a.yaml"), "m", Join({coded("coded member", "E0009"), New("other")})), 0,
       "[OPS_ERROR E0009] a.yaml\n  m\n  caused by (2):\n    coded member\n  ---\n    other"},
      {"no code below depth 0", frame("OPS_ERROR", file("a.yaml"), "m", coded("x", "E0009")), 1,
       "[OPS_ERROR] a.yaml\n  m\n  caused by: x"},
      {"coded plain error below depth 0 prints its text", coded("x", "E0009"), 1, "x"},
      {"a message with line feeds is written unchanged", frame("", file("a.yaml"), "one\ntwo"), 0,
       "a.yaml\n  one\ntwo"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatCompilerErrorAt(c.err, c.depth), c.want) << c.name;
}

TEST(ErrorFormatRules, Indentation) {
  EXPECT_EQ(indentBlock("a\n\nb", 2), "\n    a\n    \n    b");
  EXPECT_EQ(indentCausedBy("a\nb", 1), "\n  caused by: a\n  b");
  EXPECT_EQ(indentBlock("", 0), "\n");
}

TEST(ErrorFormatTrust, TrustConditionsRenderAsTrustErrors) {
  Error pushRefused = Errorf("vorlane push: %w", Errorf("registry r.example: %w", Error(signing::ErrUnsignedPushRefused())));
  EXPECT_EQ(formatCompilerError(pushRefused),
            "[TRUST_ERROR E0183]\n  vorlane push: registry r.example: signing: registry requires signatures; "
            "refusing to push unsigned content");
  // As a member of a joined failure it carries no code.
  EXPECT_EQ(formatCompilerErrorAt(pushRefused, 1),
            "[TRUST_ERROR]\n  vorlane push: registry r.example: signing: registry requires signatures; refusing to "
            "push unsigned content");

  // Mixed signing credentials concern signing but are not a trust failure.
  Error mixed = Errorf("vorlane sign: %w", Error(signing::ErrMixedSigningCredentials()));
  EXPECT_FALSE(matchTrustCondition(mixed));
  EXPECT_TRUE(formatCompilerError(mixed).starts_with("[E0330]\n  vorlane sign: ")) << formatCompilerError(mixed);

  // Identity, not text.
  EXPECT_FALSE(matchTrustCondition(New("signing: registry requires signatures; refusing to push unsigned content")));
  EXPECT_FALSE(trustFailureEnvelope(nullptr).has_value());
  for (const errors::Identity& id : trustConditions()) {
    ASSERT_TRUE(id) << "a trust condition is not registered";
    EXPECT_TRUE(matchTrustCondition(Errorf("a: %w", Errorf("b: %w", Error(id))))) << id.Text();
  }
  EXPECT_EQ(trustConditions().size(), 16u);

  Error digest = Errorf("resolve: %w", Error(resolver::ErrVerdictPluginTrustMismatch()));
  EXPECT_EQ(formatCompilerError(digest),
            "[TRUST_ERROR E0246]\n  resolve: the digest recorded as trusted for this plugin does not match the digest "
            "its cached manifest reports");
}

TEST(ErrorFormatResolver, FindingsRenderThroughTheirCompilerErrorForm) {
  auto finding = [](std::string entity, std::string field, std::string message, Error err) {
    auto f = std::make_shared<resolver::ResolverError>();
    f->Entity = std::move(entity);
    f->Field = std::move(field);
    f->File = "agg.yaml";
    f->Message = std::move(message);
    f->Err = std::move(err);
    return f;
  };
  resolver::ResolverErrorRef unread =
      finding("Aggregate shop", ".spec.parameters.region", "\"region\"", resolver::ErrUnreadParameter());
  std::string unreadText =
      "declared parameter is read by no reference in the Aggregate (Aggregate shop, at .spec.parameters.region, "
      "\"region\")";
  // The outer wrapping is not printed; the code shows at the top only.
  Error wrapped = Errorf("vorlane build: %w", resolver::AsError(unread));
  EXPECT_EQ(formatCompilerError(wrapped), "[DEVELOPER_ERROR E0173] .spec.parameters.region\n  " + unreadText);
  EXPECT_EQ(formatCompilerErrorAt(wrapped, 1), "[DEVELOPER_ERROR] .spec.parameters.region\n  " + unreadText);

  // A refusal of several findings renders each at the same depth.
  resolver::MultiResolverError refusal;
  refusal.Entity = "resolution";
  refusal.Summary = "2 refusal(s)";
  refusal.Violations = {unread, finding("Release prod", "", "\"db\"", resolver::ErrUnknownUsesSocket())};
  EXPECT_EQ(formatCompilerError(Error::Make<resolver::MultiResolverError>(refusal)),
            lines({"[DEVELOPER_ERROR E0173] .spec.parameters.region", "  " + unreadText, "---",
                   "[OPS_ERROR E0171]",
                   "  unknown uses socket: name a socket the entity declares in its usesSchema — only a "
                   "component's own uses block may name one the catalog did not declare (Release prod, \"db\")"}));
}

TEST(ErrorFormatValidator, FailuresRenderThroughTheirCompilerErrorForm) {
  validator::ValidationDetail detail;
  detail.FieldPath = ".spec.extends";
  detail.Constraint = "web extends base, which no catalog entity provides";
  detail.Suggestion = "Verify the extends reference names an entity present in the catalog";
  detail.Err = validator::ErrInheritanceMerge();
  Error failure = validator::NewValidationError("Component", "web", detail)->AsError();
  std::string text =
      "inheritance merge failed (Component web, at .spec.extends, web extends base, which no catalog entity "
      "provides). Verify the extends reference names an entity present in the catalog";
  Error wrapped = Errorf("catalog: %w", failure);
  EXPECT_EQ(formatCompilerError(wrapped), "[CATALOG_ERROR E0205] .spec.extends\n  " + text);
  EXPECT_EQ(formatCompilerErrorAt(wrapped, 1), "[CATALOG_ERROR] .spec.extends\n  " + text);

  // A Release's failure opens with its own category; one without a field path has no location.
  validator::ValidationDetail cycle;
  cycle.Rule = "extends";
  cycle.Err = validator::ErrCyclicExtension();
  EXPECT_EQ(formatCompilerError(validator::NewValidationError("Release", "prod", cycle)->AsError()),
            "[OPS_ERROR E0202]\n  cyclic extends chain (Release prod, rule extends)");
}

}  // namespace
}  // namespace vorlane::shell
