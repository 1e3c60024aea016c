// The located error record and the calls that build it.

#include "pkg/errors/compiler_error.h"

#include "pkg/errors/errors_internal.h"
#include "platform/base/strconv.h"

namespace vorlane::errors {

std::string SourceLocation::String() const {
  std::string out = File;
  if (Line > 0 && Column > 0) {
    out += ":" + strconv::Itoa(Line) + ":" + strconv::Itoa(Column);
  } else if (Line > 0) {
    out += ":" + strconv::Itoa(Line);
  }
  if (!Locator.empty()) out = out.empty() ? Locator : out + " at " + Locator;
  if (!Instance.empty()) out = out.empty() ? "instance " + Instance : out + " (instance " + Instance + ")";
  return out;
}

std::string CompilerError::Text() const {
  std::string out;
  if (!category_.Empty()) out = "[" + category_.String() + "] ";
  std::string at = source_.String();
  if (!at.empty()) out += at + ": ";
  return out + message_;
}

CompilerErrorRef newCompilerError(Category category, SourceLocation source, std::string message,
                                  ContextMap context, Error wrap) {
  return CompilerErrorRef(std::make_shared<CompilerError>(CompilerError::token{}, std::move(category),
                                                          std::move(source), std::move(message),
                                                          std::move(context), std::move(wrap)));
}

CompilerErrorRef Raise(Category category, const Identity& condition, std::string message,
                       SourceLocation location) {
  Error cause = conditionOf(condition, "Raise");
  return newCompilerError(std::move(category), std::move(location), std::move(message), ContextMap(),
                          std::move(cause));
}

CompilerErrorRef Wrap(Error cause, Category category, std::string message, SourceLocation location) {
  return newCompilerError(std::move(category), std::move(location), std::move(message), ContextMap(),
                          std::move(cause));
}

CompilerErrorRef Unidentified(Category category, std::string message, ContextMap context, Error cause,
                              SourceLocation location) {
  return newCompilerError(std::move(category), std::move(location), std::move(message), std::move(context),
                          std::move(cause));
}

}  // namespace vorlane::errors
