#pragma once

// The two exports every parser guest has: describe (a parser of one format, exporting parse and
// calling no host function) and parse, which reads the request, answers it through the given
// parse function and sets the reply. The request's bytes are released before the reply is
// encoded, so input, tree and reply do not all stay in memory at once.

#include <string_view>

#include "guests/parser/common/parse.h"

namespace vorlane::parser {

using ParseFunc = abi::ParseOutput (*)(std::string_view input, const Options& options);

int32_t Describe(std::string_view format, std::string_view description);
int32_t Parse(std::string_view format, bool withDocuments, ParseFunc parse);

}  // namespace vorlane::parser
