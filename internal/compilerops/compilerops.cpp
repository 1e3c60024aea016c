#include "internal/compilerops/compilerops.h"

#include "pkg/errors/compiler_error.h"

namespace vorlane::compilerops {

namespace {

std::vector<TypedFailureTest>& typedFailures() {
  static std::vector<TypedFailureTest> tests;
  return tests;
}

}  // namespace

void RegisterTypedFailure(TypedFailureTest test) {
  if (test != nullptr) typedFailures().push_back(test);
}

FrameKind ClassifyFrame(const Error& err) {
  if (!err) return kOtherFrame;
  const ErrorNode* node = err.Node();
  if (node->Unwrap().kind() == Unwrapped::Kind::kMany) return kJoinedFrame;
  if (dynamic_cast<const errors::CompilerError*>(node) != nullptr) return kCompilerErrorFrame;
  for (TypedFailureTest test : typedFailures()) {
    if (test(*node)) return kTypedFailureFrame;
  }
  return kOtherFrame;
}

Frame LeadingFrame(const Error& err) {
  for (Error cur = err; cur; cur = Unwrap(cur)) {
    if (FrameKind kind = ClassifyFrame(cur); kind != kOtherFrame) return {cur, kind};
  }
  return {};
}

std::vector<Error> JoinedErrors(const Error& err) {
  if (!err) return {};
  Unwrapped u = err.Node()->Unwrap();
  if (u.kind() != Unwrapped::Kind::kMany) return {};
  return u.causes();
}

}  // namespace vorlane::compilerops
