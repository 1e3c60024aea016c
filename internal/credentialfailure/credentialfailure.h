#pragma once

// The failure to read the registry credential store, worded so that nothing of the credential
// file's content can ever be shown: the cause is reachable only through Is, never through a chain
// walk, an As search or a rendering of the cause chain.

#include <string>

#include "platform/base/error.h"

namespace vorlane::credentialfailure {

// An empty credentialPath stands for the default location, described in words.
Error Unreadable(std::string registryHost, std::string credentialPath, Error cause);

}  // namespace vorlane::credentialfailure
