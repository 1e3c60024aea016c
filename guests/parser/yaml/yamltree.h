#pragma once

// The yaml parser's tree, read through platform/yaml: one document gives its value, none gives
// null, several a halt unless every document is asked for (an array). Mappings keep their order;
// scalar keys are their text; tags resolve as the layer resolves them, with merge keys applied;
// timestamps and binary stay text; infinities and not-a-number stay text with a warning. A
// syntax error, a non-scalar or duplicate key, an alias that expands too far or refers to its own
// ancestor, and nesting past kYAMLMaxDepth are one halt and the null tree. The layer keeps start
// positions only, so a span ends where it starts.

#include <string_view>

#include "guests/parser/common/parse.h"
#include "pkg/abi/parse.h"

namespace vorlane::parser {

inline constexpr int kYAMLMaxDepth = 10000;
// Nodes written through aliases beyond this, and beyond kYAMLAliasRatio times the nodes the
// documents hold, are an alias bomb.
inline constexpr int64_t kYAMLAliasBudget = 100000;
inline constexpr int64_t kYAMLAliasRatio = 10;
// Inputs above this are refused before reading: the tree of nodes costs many times the text.
inline constexpr size_t kYAMLMaxInput = size_t{32} << 20;

abi::ParseOutput ParseYAML(std::string_view input, const Options& options);

}  // namespace vorlane::parser
