#include "internal/compiler/constraint/check.h"

#include <gtest/gtest.h>

#include "internal/compiler/constraint/constraint_internal.h"
#include "pkg/errors/errors.h"
#include "platform/os/context.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& unknownSlot() {
  static const errors::Identity id =
      errors::Register("test-constraint-unknown-slot", "the slot is not offered", "E9603", "", 1, "");
  return id;
}

struct slotView {
  std::vector<std::string> offered;
};

TEST(CancellationTest, AbsentQueryNeverCancels) {
  EXPECT_FALSE(frameworkAccess::cancellationErr(Cancellation()));
  EXPECT_FALSE(frameworkAccess::cancellationErr(Cancellation(std::function<Error()>())))
      << "an empty callable counts as absent";
}

TEST(CancellationTest, AsksTheContextEachTime) {
  os::CancelableContext c = os::WithCancel(os::Background());
  Cancellation check([&ctx = c.ctx] { return ctx.Err(); });
  EXPECT_FALSE(frameworkAccess::cancellationErr(check));
  c.cancel();
  Error err = frameworkAccess::cancellationErr(check);
  EXPECT_TRUE(Is(err, os::Canceled()));
}

TEST(CheckTest, RunRaisesThroughTheSubjectAndMayKeepIt) {
  std::vector<std::shared_ptr<const NodeSlotSubject>> kept;
  Check<slotView, NodeSlotSubject> rule{
      unknownSlot(), kSeverityWarning, "",
      [&kept](const slotView& view, std::shared_ptr<const NodeSlotSubject> subject) {
        kept.push_back(subject);
        std::vector<Objection> out;
        if (std::find(view.offered.begin(), view.offered.end(), subject->SlotName()) == view.offered.end()) {
          out.push_back(subject->Raise(unknownSlot(), {subject->SlotName()}));
        }
        return out;
      }};
  EXPECT_EQ(rule.Severity, kSeverityWarning);
  EXPECT_NE(rule.Severity, kSeverityFatal);
  EXPECT_EQ(rule.Severity.String(), "warning");

  slotView view{{"cache"}};
  std::vector<Objection> found;
  {
    auto subject = newNodeSlotSubject("agg.yaml", {"spec", "components", "web", "features", "queue"}, "web", "queue");
    found = rule.Run(view, subject);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Locator(), ".spec.components.web.features.queue");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]->NodeID(), "web") << "a kept subject outlives the traversal's handle";
  EXPECT_EQ(kept[0]->Locator(), ".spec.components.web.features.queue");
}

}  // namespace
}  // namespace vorlane::compiler::constraint
