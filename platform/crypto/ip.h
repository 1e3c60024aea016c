#pragma once

// IP address text as Go's net.ParseIP reads it: dotted-decimal IPv4 (no leading zeros) and IPv6
// with "::" and an IPv4 tail, without zones.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace vorlane::crypto {

// Four bytes for IPv4 text, sixteen for IPv6 text; none when the text is not an address.
std::optional<Bytes> ParseIP(std::string_view text);
// The four-byte form of an IPv4 or IPv4-mapped IPv6 address; other addresses unchanged.
Bytes IPTo4(const Bytes& ip);
// Go's net.IP String for 4 or 16 bytes: dotted decimal for IPv4 (and IPv4-mapped), else RFC 5952.
std::string FormatIP(const Bytes& ip);

}  // namespace vorlane::crypto
