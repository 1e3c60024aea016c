#pragma once

// The one encoding of names the program did not choose into file-system path segments (opener
// "+", lower-case letters, digits, ".", "_" and "-"), and the tests for segments Windows cannot
// hold: reserved device names in any letter case and whatever extension follows, and segments
// ending in a full stop or a space.

#include <optional>
#include <string>
#include <string_view>

namespace vorlane::pathsegment {

// Builds the reserved device names and the encoding; part of the start-up list.
void Init();

// The canonical path segment for name; every segment it gives is one Windows can hold.
std::string Encode(std::string_view name);
// The name a segment stands for, or nothing when it is not the canonical segment of a name.
std::optional<std::string> Decode(std::string_view segment);

// Whether text is usable as one path segment on every host.
bool Valid(std::string_view segment);

// The first segment of path ("/" and "\" both separate; empty segments are skipped) that Windows
// cannot hold as written, or nothing.
std::optional<std::string> WindowsCannotHold(std::string_view path);

// Whether text, before its first "." and less trailing spaces, is a device name Windows reserves
// (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 with superscript 1-3), in any case.
bool ReservedName(std::string_view text);

}  // namespace vorlane::pathsegment
