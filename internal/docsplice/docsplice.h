#pragma once

// Generated regions of documentation pages: the text between
// "<!-- BEGIN GENERATED: name -->" and the next "<!-- END GENERATED: name -->".

#include <optional>
#include <string>
#include <string_view>

namespace vorlane::docsplice {

// The region's content with its leading and trailing line feeds removed (spaces kept); nothing
// when either marker is missing or the end comes only before the beginning.
std::optional<std::string> Region(std::string_view page, std::string_view name);

}  // namespace vorlane::docsplice
