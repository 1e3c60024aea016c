#pragma once

// Every plug-in record of the diagnostic, command-extension, parser and importer sockets.

#include "pkg/abi/cli.h"
#include "pkg/abi/diagnostic.h"
#include "pkg/abi/importdecision.h"
#include "pkg/abi/importinput.h"
#include "pkg/abi/importoutput.h"
#include "pkg/abi/parse.h"

// The records, for code that does the same to each (instantiation, tests).
#define VORLANE_ABI_RECORDS(X)                                                                  \
  X(Span) X(Location) X(Diagnostic) X(CLIRunInput) X(ParseInput) X(SourceSpan) X(NodeSpan)      \
  X(ParseOutput) X(ParseSourceResponse) X(ImportSource) X(CatalogSocket) X(CatalogComponent)    \
  X(CatalogProjection) X(ImportInput) X(DecisionSourceNode) X(CandidateSignals)                 \
  X(ImportCandidate) X(DecisionChoice) X(ImportDecision) X(EmittedEntity) X(ScaffoldFile)       \
  X(ImportOutput)

#define VORLANE_ABI_EXTERN(T)                                                       \
  extern template Result<std::string> MarshalJSON<T>(const T&);                     \
  extern template Error UnmarshalJSON<T>(std::string_view, T&);                     \
  extern template Error UnmarshalJSONStrict<T>(std::string_view, T&);               \
  extern template Result<Bytes> EncodeCBOR<T>(const T&);                            \
  extern template Error appendCBOR<T>(Bytes&, const T&);                            \
  extern template Error DecodeCBOR<T>(std::span<const uint8_t>, T&);                \
  extern template Error decodeCBOR<T>(cborDec&, T&);                                \
  extern template Error DecodeCBORStrict<T>(std::span<const uint8_t>, T&);

namespace vorlane::abi {
VORLANE_ABI_RECORDS(VORLANE_ABI_EXTERN)
}  // namespace vorlane::abi
