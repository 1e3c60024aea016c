#pragma once

// The frames of an operation's failure that carry a diagnosis: the class of one frame, the first
// classified frame along a chain, and the members of a joined failure. Front ends find what to
// render through these.

#include <vector>

#include "platform/base/error.h"

namespace vorlane::compilerops {

// 0 any other error (and no error); 1 a joined error; 2 a CompilerError; 3 a typed failure of a
// compile stage.
using FrameKind = int;
inline constexpr FrameKind kOtherFrame = 0;
inline constexpr FrameKind kJoinedFrame = 1;
inline constexpr FrameKind kCompilerErrorFrame = 2;
inline constexpr FrameKind kTypedFailureFrame = 3;

// The joined test comes first; the others are exact type tests on the frame itself, so an error
// that merely wraps a CompilerError is of class 0.
FrameKind ClassifyFrame(const Error& err);

struct Frame {
  Error Err;
  FrameKind Kind = kOtherFrame;
};
// The first error along the single-unwrap chain whose class is not 0; no error and class 0 when
// there is none.
Frame LeadingFrame(const Error& err);

// The members of an error that unwraps to a list, in their order; none for any other error.
std::vector<Error> JoinedErrors(const Error& err);

// A test that recognises one typed compile-stage failure; the stages that define such failures
// register theirs at start-up, before any frame is classified.
using TypedFailureTest = bool (*)(const ErrorNode& node);
void RegisterTypedFailure(TypedFailureTest test);

}  // namespace vorlane::compilerops
