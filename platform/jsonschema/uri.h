#pragma once

// URI references as identifiers resolve them (RFC 3986, section 5), and JSON Pointer fragments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::jsonschema {

// ref resolved against an absolute base.
std::string ResolveURI(std::string_view base, std::string_view ref);
// The URI without its fragment, and the fragment (percent-decoded) without "#".
std::string StripFragment(std::string_view uri);
std::string Fragment(std::string_view uri);
std::string PercentDecode(std::string_view s);
// One pointer token escaped ("~" as "~0", "/" as "~1") and unescaped.
std::string EscapeToken(std::string_view s);
std::string UnescapeToken(std::string_view s);
// The tokens of a JSON Pointer ("" has none); nothing when it does not begin with "/".
std::optional<std::vector<std::string>> PointerTokens(std::string_view pointer);

}  // namespace vorlane::jsonschema
