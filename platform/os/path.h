#pragma once

// Lexical path handling with Go's rules, in three flavours:
//   path::     slash-separated paths (Go's path package): names in archives, URLs, references;
//   filepath:: host paths of this system (POSIX), plus Abs which asks for the working directory;
//   winpath::  the same lexical set as Windows sees it (drive letters, UNC shares, "\" and "/"),
//              usable on any host so that rules about Windows names can be checked here.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::os {

namespace path {
std::string Clean(std::string_view p);
std::string Join(std::initializer_list<std::string_view> elems);
std::string Join(std::span<const std::string> elems);
struct SplitResult {
  std::string dir, file;
};
SplitResult Split(std::string_view p);
std::string Base(std::string_view p);
std::string Dir(std::string_view p);
std::string Ext(std::string_view p);
bool IsAbs(std::string_view p);
// Go's path.Match: "*", "?", "[...]" classes with ranges and "^" negation, "\" escapes. A
// malformed pattern gives ErrBadPattern().
Result<bool> Match(std::string_view pattern, std::string_view name);
const Error& ErrBadPattern();  // "syntax error in pattern"
}  // namespace path

namespace filepath {
inline constexpr char kSeparator = '/';
std::string Clean(std::string_view p);
std::string Join(std::initializer_list<std::string_view> elems);
std::string Join(std::span<const std::string> elems);
path::SplitResult Split(std::string_view p);
std::string Base(std::string_view p);
std::string Dir(std::string_view p);
std::string Ext(std::string_view p);
bool IsAbs(std::string_view p);
std::string VolumeName(std::string_view p);
std::string FromSlash(std::string_view p);
std::string ToSlash(std::string_view p);
// targ relative to base, lexically: "Rel: can't make t relative to b" when impossible.
Result<std::string> Rel(std::string_view base, std::string_view targ);
// Go's filepath.IsLocal: not empty, not absolute, and not leaving its directory through "..".
bool IsLocal(std::string_view p);
// Absolute and cleaned, against the working directory.
Result<std::string> Abs(std::string_view p);
}  // namespace filepath

namespace winpath {
inline constexpr char kSeparator = '\\';
std::string Clean(std::string_view p);
std::string Join(std::initializer_list<std::string_view> elems);
std::string Join(std::span<const std::string> elems);
path::SplitResult Split(std::string_view p);
std::string Base(std::string_view p);
std::string Dir(std::string_view p);
std::string Ext(std::string_view p);
bool IsAbs(std::string_view p);
std::string VolumeName(std::string_view p);
std::string FromSlash(std::string_view p);
std::string ToSlash(std::string_view p);
Result<std::string> Rel(std::string_view base, std::string_view targ);
// As filepath::IsLocal, and also: no ":" anywhere, not rooted on the current drive, and no
// element that is a reserved device name ("CON", "nul.txt", "COM1 ", ...).
bool IsLocal(std::string_view p);
// Whether a single name is a reserved device name: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also
// with superscript digits), CONIN$, CONOUT$, in any case, with or without an extension or
// trailing spaces.
bool IsReservedName(std::string_view name);
}  // namespace winpath

}  // namespace vorlane::os
