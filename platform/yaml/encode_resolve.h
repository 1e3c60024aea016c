#pragma once

// The short tag a plain scalar with this text reads back as ("!!int" for "0x1F", "!!str" for
// "abc"): what the encoder needs to decide whether a tag may be left out or a text needs quotes.

#include <string>
#include <string_view>

namespace vorlane::yaml {

std::string ResolvePlainTag(std::string_view value);

}  // namespace vorlane::yaml
