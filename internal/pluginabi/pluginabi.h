#pragma once

// Plug-in ABI versions this compiler no longer speaks, and the condition raised for them.

#include <string_view>

#include "pkg/errors/condition.h"

namespace vorlane::pluginabi {

// Registers retired-abi-version (E0374); part of the start-up list.
void Init();

const errors::Identity& ErrRetiredABIVersion();

// True when version is exactly one of the retired versions (case-sensitive, nothing trimmed).
bool IsRetired(std::string_view version);

}  // namespace vorlane::pluginabi
