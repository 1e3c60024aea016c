#pragma once

// Host paths in the host's own form: the POSIX rules, or Windows' (volume names, "\" and "/")
// while windowshost says the program runs there. Every lexical step of the containment tests
// goes through these, so the Windows rules are the ones a Windows host applies.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::pathscope::host {

char Separator();
std::string Clean(std::string_view p);
std::string Join(std::string_view a, std::string_view b);
// Every element joined and cleaned, empty ones left out (Go's filepath.Join).
std::string Join(std::initializer_list<std::string_view> elems);
std::string Dir(std::string_view p);
std::string Base(std::string_view p);
std::string Ext(std::string_view p);
bool IsAbs(std::string_view p);
std::string VolumeName(std::string_view p);
// On Windows "\" becomes "/" (ToSlash) and back (FromSlash); elsewhere the path itself.
std::string ToSlash(std::string_view p);
std::string FromSlash(std::string_view p);
// The lexical relative path from base to target; fails across volumes or between an absolute
// and a relative path.
Result<std::string> Rel(std::string_view base, std::string_view target);
// Absolute against the working directory, and cleaned.
Result<std::string> Abs(std::string_view p);
// Abs, or the clean form when the working directory cannot be read.
std::string AbsOrClean(std::string_view p);

}  // namespace vorlane::pathscope::host
