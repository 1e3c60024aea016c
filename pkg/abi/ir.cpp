#include "pkg/abi/ir.h"

namespace vorlane::abi {

Result<Bytes> EncodeIRGraph(const types::IRGraph& g) { return EncodeCBOR(g); }

Error AppendIRGraph(Bytes& buf, const types::IRGraph& g) { return appendCBOR(buf, g); }

Error DecodeIRGraph(std::span<const uint8_t> data, types::IRGraph& g) { return DecodeCBOR(data, g); }

Error DecodeIRGraphStrict(std::span<const uint8_t> data, types::IRGraph& g) { return DecodeCBORStrict(data, g); }

Error DecodeIRGraphAt(cborDec& d, types::IRGraph& g) { return decodeCBOR(d, g); }

}  // namespace vorlane::abi
