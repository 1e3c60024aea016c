// PEM text, keys, certificates and addresses from arbitrary bytes: reading may fail but never
// crash, and a block read writes back to text that reads as the same block.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/crypto/ip.h"
#include "platform/crypto/key.h"
#include "platform/crypto/pem.h"
#include "platform/crypto/x509.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::crypto;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  DecodedPEM d = DecodePEM(in);
  // A type with a colon and no content reads its own end line as a header, in Go as here.
  if (d.Block && (d.Block->Type.find(':') == std::string::npos || !d.Block->Data.empty())) {
    PEMBlock bare{d.Block->Type, {}, d.Block->Data};
    DecodedPEM again = DecodePEM(EncodePEM(bare));
    if (!again.Block || again.Block->Data != bare.Data || again.Block->Type != bare.Type) std::abort();
  }
  (void)ParsePrivateKeyPEM(in);
  (void)ParsePublicKeyPEM(in);
  if (auto cert = ParseCertificatePEM(in)) {
    (void)cert->DNSNames();
    (void)cert->IPAddresses();
    (void)cert->SubjectCommonName();
  }
  if (auto ip = ParseIP(in)) (void)FormatIP(*ip);
  return 0;
}
