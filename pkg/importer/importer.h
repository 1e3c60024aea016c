#pragma once

// The importer kit: small helpers for authors of importer plug-ins, built for the host and for
// the guests alike. The compiler itself uses QuotedString, through which an import writes an
// author's answer into a drafted YAML document.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/regex/regex.h"

namespace vorlane::importer {

using UUID = std::array<uint8_t, 16>;

// The URL namespace of RFC 4122 (6ba7b811-9dad-11d1-80b4-00c04fd430c8).
inline constexpr UUID kURLNamespace = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// The URL from which the namespace of importer flow identifiers is derived.
inline constexpr std::string_view kFlowNamespaceURL = "https://vorlane.dev/importer/flows";

// The texts of the kit's patterns.
inline constexpr std::string_view kPlainTextPattern = "^[A-Za-z][A-Za-z0-9.,;_-]*( [A-Za-z0-9.,;_-]+)+$";
inline constexpr std::string_view kAliasShapePattern = "^[a-zA-Z0-9_-]+$";
inline constexpr std::string_view kPlainWordPattern = "^[A-Za-z0-9_./][A-Za-z0-9_./:-]*$";
inline constexpr std::string_view kTimestampLikePattern = "^[0-9]{4}-[0-9]";

// Fixes flowIDNamespace and compiles the four patterns; a pattern that does not compile stops
// the program. Called once from the start-up list (a guest calls it itself).
void Init();

// text as a double-quoted YAML scalar of printable ASCII that every YAML reader takes back as
// the same text: '"' and '\' escaped, U+0020 to U+007E kept, every other character up to U+FFFF
// as \uXXXX and above it as \UXXXXXXXX (upper-case digits). A byte that does not begin valid
// UTF-8 stands for U+FFFD.
std::string QuotedString(std::string_view text);

// The name-based UUID of version 5 (SHA-1) of RFC 4122.
UUID nameUUID(const UUID& ns, std::span<const uint8_t> name);
UUID nameUUID(const UUID& ns, std::string_view name);

// nameUUID of the URL namespace and kFlowNamespaceURL.
const UUID& flowIDNamespace();

// The compiled patterns; null in a build without a pattern engine (the guests may go without).
// plainText: a letter, then words of letters, digits and . , ; _ - separated by single blanks,
// at least two words. aliasShape: letters, digits, '_' and '-'. plainWord: a word that reads as
// plain text in YAML. timestampLike: text that begins like a date.
const regex::Regexp* plainText();
const regex::Regexp* aliasShape();
const regex::Regexp* plainWord();
const regex::Regexp* timestampLike();

}  // namespace vorlane::importer
