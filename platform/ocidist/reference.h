#pragma once

// The grammars of the OCI distribution specification that a reference is held to before any
// request is made: repository names, tags, and the registry authority.

#include <string_view>

namespace vorlane::ocidist {

// A repository name: path components of lower-case letters and digits, separated inside a
// component by ".", "_", "__" or a run of "-", components joined by "/".
bool IsRepositoryName(std::string_view name);

// A tag: a letter, digit or underscore, then at most 127 letters, digits, underscores, periods or
// hyphens.
bool IsTag(std::string_view tag);

// A registry host with an optional port that, as the authority of a URL, parses back to itself.
bool IsRegistryAuthority(std::string_view host);

}  // namespace vorlane::ocidist
