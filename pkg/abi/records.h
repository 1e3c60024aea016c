#pragma once

// Every plug-in record: the diagnostic, command-extension, parser and importer sockets, the
// describe record, the policy output and the source-access envelopes.

#include "pkg/abi/cli.h"
#include "pkg/abi/describe.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/importdecision.h"
#include "pkg/abi/importinput.h"
#include "pkg/abi/importoutput.h"
#include "pkg/abi/parse.h"
#include "pkg/abi/policy.h"
#include "pkg/abi/sourceaccess.h"

// The records, for code that does the same to each (instantiation, tests).
#define VORLANE_ABI_RECORDS(X)                                                                  \
  X(Span) X(Location) X(Diagnostic) X(CLIRunInput) X(ParseInput) X(SourceSpan) X(NodeSpan)      \
  X(ParseOutput) X(ParseSourceResponse) X(ImportSource) X(CatalogSocket) X(CatalogComponent)    \
  X(CatalogProjection) X(ImportInput) X(DecisionSourceNode) X(CandidateSignals)                 \
  X(ImportCandidate) X(DecisionChoice) X(ImportDecision) X(EmittedEntity) X(ScaffoldFile)       \
  X(ImportOutput) X(PluginCommandFlag) X(PluginCLICommand) X(PluginExport)                    \
  X(PluginDescriptorMeta) X(InputKinds) X(ArtifactDelimiters) X(AssemblyNameAnnotation)         \
  X(SourceIgnore) X(ProviderContract) X(PathMatch) X(DetectSignature) X(ImporterContract)       \
  X(PluginDescriptor) X(PolicyOutput) X(SourceFile) X(SourceProjection) X(SourcePackRequest)    \
  X(SourcePackResponse) X(SourceFileRequest) X(SourceFileResponse) X(FetchExternalInputResponse)

#define VORLANE_ABI_EXTERN(T)                                                       \
  extern template Result<std::string> MarshalJSON<T>(const T&);                     \
  extern template Error UnmarshalJSON<T>(std::string_view, T&);                     \
  extern template Error UnmarshalJSONStrict<T>(std::string_view, T&);               \
  extern template Result<Bytes> EncodeCBOR<T>(const T&);                            \
  extern template Error appendCBOR<T>(Bytes&, const T&);                            \
  extern template Error DecodeCBOR<T>(std::span<const uint8_t>, T&);                \
  extern template Error decodeCBOR<T>(cborDec&, T&);                                \
  extern template Error DecodeCBORStrict<T>(std::span<const uint8_t>, T&);

// The definitions behind those declarations, for the one file that instantiates a record family.
#define VORLANE_ABI_INSTANTIATE(T)                                                  \
  template Result<std::string> MarshalJSON<T>(const T&);                            \
  template Error UnmarshalJSON<T>(std::string_view, T&);                            \
  template Error UnmarshalJSONStrict<T>(std::string_view, T&);                      \
  template Result<Bytes> EncodeCBOR<T>(const T&);                                   \
  template Error appendCBOR<T>(Bytes&, const T&);                                   \
  template Error DecodeCBOR<T>(std::span<const uint8_t>, T&);                       \
  template Error decodeCBOR<T>(cborDec&, T&);                                       \
  template Error DecodeCBORStrict<T>(std::span<const uint8_t>, T&);

namespace vorlane::abi {
VORLANE_ABI_RECORDS(VORLANE_ABI_EXTERN)
}  // namespace vorlane::abi
