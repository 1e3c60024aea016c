#pragma once

// The describe record as the plug-in host names it. The records live in pkg/abi, because a guest
// writes its own describe output with the same records; the host's load checks on them are its
// own.

#include "pkg/abi/describe.h"

namespace vorlane::wasm {

using abi::ArtifactDelimiters;
using abi::AssemblyNameAnnotation;
using abi::DetectSignature;
using abi::ImporterContract;
using abi::InputKinds;
using abi::PathMatch;
using abi::PluginCLICommand;
using abi::PluginCommandFlag;
using abi::PluginDescriptor;
using abi::PluginDescriptorMeta;
using abi::PluginExport;
using abi::ProviderContract;
using abi::SourceIgnore;

}  // namespace vorlane::wasm
