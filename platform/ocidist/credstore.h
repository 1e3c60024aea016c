#pragma once

// The Docker-style credential store: config.json under DOCKER_CONFIG or ~/.docker, with entries
// per registry in "auths" ("auth" as base64 of "user:password", or "username" and "password";
// "identitytoken" as a refresh token, "registrytoken" as an access token), a helper for all
// registries ("credsStore") or for some ("credHelpers"), run as docker-credential-<name> with
// "get" or "erase". A missing file is an empty store. The handle reads; it writes nothing but the
// removal of an entry (logout).

#include <map>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/ocidist/auth.h"
#include "platform/os/context.h"

namespace vorlane::ocidist {

// How large a credential file may be.
inline constexpr uint64_t kMaxCredentialFileBytes = 4 << 20;

// The legacy server address of Docker Hub.
inline constexpr std::string_view kDockerHubServerAddress = "https://index.docker.io/v1/";

// The address the store keeps a host under: Docker Hub's names ("docker.io",
// "registry-1.docker.io", "index.docker.io") map to the legacy address; any other host is itself.
std::string ServerAddressOf(std::string_view host);

// DOCKER_CONFIG/config.json, else ~/.docker/config.json; empty when neither can be named.
std::string DefaultCredentialFile();

class CredentialStore {
 public:
  // The store of a file; a missing file is an empty store, an unreadable or malformed one fails
  // (without quoting what it holds).
  static Result<CredentialStore> Open(const std::string& path);
  static Result<CredentialStore> OpenDefault() { return Open(DefaultCredentialFile()); }

  const std::string& Path() const { return path_; }

  // The credential for a server address; the empty credential when the store has none.
  Result<Credential> Get(const os::Context& ctx, std::string_view serverAddress) const;
  // Removes the entry (through its helper when one serves the address); nothing to remove is no
  // failure.
  Error Delete(const os::Context& ctx, std::string_view serverAddress);

 private:
  struct entry {
    std::string auth, username, password, identityToken, registryToken;
  };
  std::string helperFor(std::string_view serverAddress) const;
  const entry* entryFor(std::string_view serverAddress, std::string* key) const;
  std::string path_;
  std::map<std::string, entry> auths_;
  std::string credsStore_;
  std::map<std::string, std::string> credHelpers_;
};

// The program name of a helper: "docker-credential-" and its name.
std::string HelperProgram(std::string_view name);

}  // namespace vorlane::ocidist
