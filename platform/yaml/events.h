#pragma once

// A YAML stream as the yaml-test-suite's event lines ("+STR", "+DOC ---", "+MAP {} &a <tag>",
// "=VAL :text", "=ALI *a", ...), one per line: the form conformance checks compare.

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::yaml {

// Appends the event lines of input to out, each ending in a line feed. On a syntax error the
// lines of the events before it are kept in out and the error is returned.
Error AppendEventLines(std::string_view input, std::string& out);

}  // namespace vorlane::yaml
