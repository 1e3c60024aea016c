#pragma once

// Registry host spelling: the one spelling under which a registry host is kept (lower case, no
// scheme, path, credentials or default port), comparison in that spelling, the split of a
// registry location into host and repository path, and the refusals that name the spelling to
// write. It judges spelling alone: nothing is resolved and no registry is contacted.

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::registryhost {

// Compiles the repository-path pattern; part of the start-up list.
void Init();

// A registry location as configured for the default registry.
struct Location {
  std::string Host;  // the registry host
  std::string Path;  // a repository path prefix; empty when none

  // Host, "/" and Path, or Host alone when Path is empty.
  std::string Prefix() const;
  // Path, "/" and the name, or the name alone when Path is empty.
  std::string Repository(std::string_view name) const;
  friend bool operator==(const Location&, const Location&) = default;
};

// What stands for a value carrying credentials in every message.
inline constexpr std::string_view kCredentialsPlaceholder = "(a value carrying credentials, not repeated here)";

// The host part of a reference or host text, as written (case and port kept).
std::string Of(std::string_view text);
// Whether the host (with or without port) is a loopback host: "localhost", a name ending in
// ".localhost", "0.0.0.0" or a loopback address. Case-sensitive.
bool IsLoopback(std::string_view host);
// Whether the text is a registry host: a lower-case host name, address or bracketed IPv6
// address with an optional valid port (port 443 is not judged here).
bool IsHost(std::string_view text);
// The canonical host spelling of a reference or host text.
std::string Normalize(std::string_view text);
// Whether the canonical spelling of the text is a registry host.
bool NamesHost(std::string_view text);
// Whether the canonical spellings of both texts are equal.
bool Same(std::string_view a, std::string_view b);
// Splits at the first "/".
Location LocationOf(std::string_view text);
// The text for a message: the placeholder when it holds "@", else double-quoted.
std::string Quote(std::string_view text);
// Nothing, or a refusal naming the host spelling to write. what names the setting.
Error Check(std::string_view what, std::string_view value);
// Nothing, or a refusal naming the location spelling to write; alternative (may be empty) is
// another form the value may take.
Error CheckLocation(std::string_view what, std::string_view value, std::string_view alternative);

namespace detail {
// Go's net.SplitHostPort: host and port, or false.
bool splitHostPort(std::string_view text, std::string& host, std::string& port);
}  // namespace detail

}  // namespace vorlane::registryhost
