#pragma once

// Every failure that reaches the user through the command line becomes text here: a located
// CompilerError as a diagnostic with its chain of causes, joined failures one after the other,
// trust failures as TRUST_ERROR diagnostics, anything else as its own text framed by its short
// code. Rendering never fails and writes nothing; the result has no line feed at the end.

#include <string>

#include "pkg/errors/compiler_error.h"
#include "platform/base/error.h"

namespace vorlane::shell {

// Depth 0 is a top-level rendering, the only one that shows the qualified short code.
std::string formatCompilerError(const Error& err);
std::string formatCompilerErrorAt(const Error& err, int depth);

// The frame and its causes; code may be empty.
std::string renderCompilerErrorChain(const errors::CompilerError* ce, const std::string& code);
// One frame, without causes.
std::string renderCompilerError(const errors::CompilerError* ce, const std::string& code);
bool hasRenderableFrame(const Error& err);
bool frameRedundant(const errors::CompilerError& prev, const errors::CompilerError& next);
// Each line of text preceded by a line feed and depth times two spaces.
std::string indentBlock(const std::string& text, int depth);
// As indentBlock, with "caused by: " after the first line's indent.
std::string indentCausedBy(const std::string& text, int depth);
std::string headShortCode(const Error& err, int depth);
errors::CompilerErrorRef conditionOnlyEnvelope(const std::string& text);

}  // namespace vorlane::shell
