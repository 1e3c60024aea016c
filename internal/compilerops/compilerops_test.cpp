// The classes of error frames and the leading frame of a chain.

#include "internal/compilerops/compilerops.h"

#include <gtest/gtest.h>

#include "pkg/errors/compiler_error.h"
#include "platform/base/fmt.h"

namespace vorlane::compilerops {
namespace {

TEST(CompileropsFrames, ClassesAndTheLeadingFrame) {
  Error ce = errors::Unidentified(errors::Category("OPS_ERROR"), "m", {}, nullptr, {});
  Error joined = Join({New("a"), New("b")});
  EXPECT_EQ(ClassifyFrame(nullptr), kOtherFrame);
  EXPECT_EQ(ClassifyFrame(New("plain")), kOtherFrame);
  EXPECT_EQ(ClassifyFrame(ce), kCompilerErrorFrame);
  EXPECT_EQ(ClassifyFrame(joined), kJoinedFrame);
  // A wrapper of a record is not the record: the walk reaches it.
  Error wrapped = Errorf("outer: %w", Errorf("middle: %w", ce));
  EXPECT_EQ(ClassifyFrame(wrapped), kOtherFrame);
  Frame lead = LeadingFrame(wrapped);
  EXPECT_EQ(lead.Kind, kCompilerErrorFrame);
  EXPECT_EQ(lead.Err, ce);
  EXPECT_EQ(LeadingFrame(New("plain")).Kind, kOtherFrame);
  EXPECT_FALSE(LeadingFrame(New("plain")).Err);
  // The joined test comes first, and the walk does not enter a joined error's members.
  Error joinedRecords = Errorf("build: %w", Join({ce, New("x")}));
  EXPECT_EQ(LeadingFrame(joinedRecords).Kind, kJoinedFrame);
  std::vector<Error> members = JoinedErrors(LeadingFrame(joinedRecords).Err);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0], ce);
  EXPECT_TRUE(JoinedErrors(ce).empty());
  EXPECT_TRUE(JoinedErrors(nullptr).empty());
}

}  // namespace
}  // namespace vorlane::compilerops
