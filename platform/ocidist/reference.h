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

#include <string>

#include "platform/base/error.h"

namespace vorlane::ocidist {

// "algorithm:encoded" with a registered algorithm: sha256 (64 lower-case hexadecimal digits) or
// sha512 (128).
bool IsDigest(std::string_view digest);

// A parsed reference: "registry/repository", then ":tag", "@digest" or ":tag@digest" (the digest
// wins; the tag is dropped as the distribution API cannot use both).
struct Reference {
  std::string Registry;    // host with optional port
  std::string Repository;
  std::string Ref;         // tag or digest; empty when none was given

  bool HasDigest() const { return IsDigest(Ref); }
  // "registry/repository" and the ":tag" or "@digest" when one is set.
  std::string String() const;
  // "registry/repository".
  std::string Name() const { return Registry + "/" + Repository; }
  friend bool operator==(const Reference&, const Reference&) = default;
};

// Fails with "invalid reference: ..." naming the part that does not parse.
Result<Reference> ParseReference(std::string_view text);

// Whether the host (with or without port, IPv6 in brackets) is a loopback host: "localhost", a
// name ending in ".localhost", "0.0.0.0" or an address in 127.0.0.0/8 or ::1.
bool IsLoopbackHost(std::string_view host);

}  // namespace vorlane::ocidist
