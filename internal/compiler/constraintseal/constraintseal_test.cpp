// Outside the constraint framework, with only its public header: nothing here can make the pass
// key, so nothing here can construct, and so implement, a subject kind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

#include "internal/compiler/constraint/constraint.h"

namespace vorlane::compiler::constraintseal {
namespace {

using constraint::SubjectKey;

static_assert(!std::is_default_constructible_v<SubjectKey>);
template <class K>
constexpr bool bracedFromNothing = requires {
  K{};
};
template <class K>
constexpr bool fromNothing = requires {
  K();
};
static_assert(!bracedFromNothing<SubjectKey>);
static_assert(!fromNothing<SubjectKey>);
static_assert(!std::is_aggregate_v<SubjectKey>);
static_assert(!std::is_constructible_v<SubjectKey, int>);

// A would-be kind written outside: it may declare every operation, but its base wants a key.
class fakeSocket final : public constraint::NodeSocketSubject {
 public:
  using constraint::NodeSocketSubject::NodeSocketSubject;
  const std::string& Locator() const override { return text_; }
  constraint::Objection Raise(const Error&, const std::vector<std::string>&) const override { std::abort(); }
  constraint::Objection RaiseAt(const Error&, std::string_view, const std::vector<std::string>&) const override {
    std::abort();
  }
  constraint::Objection RaiseAtWith(const Error&, std::string_view,
                                    const std::vector<constraint::DetailValue>&) const override {
    std::abort();
  }
  constraint::Objection RaiseWith(const Error&, const std::vector<constraint::DetailValue>&) const override {
    std::abort();
  }
  constraint::Objection RaiseWithAdvice(const Error&, std::string_view,
                                        const std::vector<constraint::DetailValue>&) const override {
    std::abort();
  }
  const std::string& SourceFile() const override { return text_; }
  const std::string& NodeID() const override { return text_; }
  const std::string& SocketName() const override { return text_; }

 private:
  void nodeSocket() const override {}
  void sealed() const override {}
  std::string text_;
};

static_assert(!std::is_default_constructible_v<fakeSocket>);
static_assert(std::is_abstract_v<constraint::NodeSocketSubject>);
static_assert(std::is_abstract_v<constraint::Subject>);
// An objection, too, comes only from a subject's raise operations.
static_assert(!std::is_default_constructible_v<constraint::Objection>);
static_assert(!std::is_constructible_v<constraint::DetailValue, std::string, std::string>);

TEST(ConstraintSealTest, RulesAreWrittenWithThePublicSurfaceAlone) {
  struct view {};
  constraint::Check<view, constraint::NodeSocketSubject> rule{
      New("socket unknown"), constraint::kSeverityFatal, "reads only the socket name",
      [](const view&, std::shared_ptr<const constraint::NodeSocketSubject> s) {
        return std::vector<constraint::Objection>{s->Raise(New("socket unknown"), {s->SocketName()})};
      }};
  EXPECT_EQ(rule.Severity, constraint::kSeverityFatal);
  EXPECT_TRUE(static_cast<bool>(rule.Run));
}

}  // namespace
}  // namespace vorlane::compiler::constraintseal
