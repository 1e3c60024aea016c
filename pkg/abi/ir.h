#pragma once

// The canonical CBOR of the IR, as ir-verdict policy plug-ins receive it: the five operations of
// every IR record are those codec.h derives from the records' field lists; these name the ones
// callers use on the whole graph.

#include <cstdint>
#include <span>

#include "pkg/abi/codec.h"
#include "pkg/types/ir.h"
#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::abi {

Result<Bytes> EncodeIRGraph(const types::IRGraph& g);
// Appends the graph's map; on failure buf is left as it was.
Error AppendIRGraph(Bytes& buf, const types::IRGraph& g);
// Lenient: keys no record declares are passed over, bytes after the graph are not looked at.
Error DecodeIRGraph(std::span<const uint8_t> data, types::IRGraph& g);
// Refuses a top-level key the graph does not declare, then reads as DecodeIRGraph.
Error DecodeIRGraphStrict(std::span<const uint8_t> data, types::IRGraph& g);
// Reads one graph at the reader's position and leaves the reader behind it.
Error DecodeIRGraphAt(cborDec& d, types::IRGraph& g);

}  // namespace vorlane::abi
