#pragma once

// RFC 3161 time-stamps (OpenSSL's TS API): requests, responses and the tokens they carry, token
// verification against a timestamp authority's chain, and making responses, for authorities of
// our own (tests, local signing set-ups).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/key.h"
#include "platform/crypto/x509.h"
#include "platform/os/time.h"

namespace vorlane::crypto {

// A TimeStampReq (DER) over a digest already computed with hash; an empty nonce sends none.
Result<Bytes> CreateTimestampRequest(Hash hash, std::span<const uint8_t> digest, std::span<const uint8_t> nonce,
                                     bool certReq);

// What a request asks (what an authority of our own reads before it answers).
struct TimestampRequestInfo {
  Hash ImprintHash = Hash::kSHA256;
  Bytes ImprintDigest;
  Bytes Nonce;  // big-endian magnitude; empty when the request carries none
  bool CertReq = false;
};
Result<TimestampRequestInfo> ParseTimestampRequest(std::span<const uint8_t> requestDER);

// What a token says (its TSTInfo).
struct TimestampInfo {
  os::Time Time;          // genTime
  Hash ImprintHash = Hash::kSHA256;
  Bytes ImprintDigest;
  Bytes Nonce;            // big-endian magnitude; empty when the token carries none
  Bytes SerialNumber;
  std::string PolicyOID;  // dotted
};

// The token (a CMS SignedData, DER) of a TimeStampResp whose status is granted (with or without
// modifications); any other status fails with the status number and text the authority gave.
Result<Bytes> TimestampTokenOf(std::span<const uint8_t> responseDER);

// Reads a token without verifying it.
Result<TimestampInfo> ParseTimestampToken(std::span<const uint8_t> tokenDER);

struct TimestampVerification {
  // The data the token must cover: its imprint is the digest of these bytes under the token's
  // own hash.
  std::span<const uint8_t> Data;
  // When set, the token's nonce must equal it.
  std::optional<Bytes> Nonce;
  // The authority's chain: roots, and the signing certificate with its intermediates (needed when
  // the token does not carry them).
  std::vector<Certificate> Roots;
  std::vector<Certificate> Intermediates;
};

// Verifies the token's signature, the signer's chain at the token's own time (the signer must be
// a time-stamping certificate), the imprint and the nonce; the token's contents on success.
Result<TimestampInfo> VerifyTimestampToken(std::span<const uint8_t> tokenDER, const TimestampVerification& v);

// An authority that answers requests: its certificate must carry a critical extended key usage of
// time stamping alone.
struct TimestampAuthority {
  PrivateKey Key;
  Certificate Cert;
  std::vector<Certificate> Chain;  // carried in tokens when a request asks for certificates
  std::string PolicyOID = "1.2.3.4.1";
};

// A granted TimeStampResp (DER) for the request, stamped with the given time and serial number.
Result<Bytes> CreateTimestampResponse(const TimestampAuthority& tsa, std::span<const uint8_t> requestDER,
                                      const os::Time& at, std::span<const uint8_t> serial);

// ECDSA signatures between the ASN.1 DER form and the fixed-width r‖s form, each half the given
// size in bytes (32 for P-256).
Result<Bytes> ECDSASignatureToRaw(std::span<const uint8_t> der, size_t halfSize);
Result<Bytes> ECDSASignatureFromRaw(std::span<const uint8_t> raw);

}  // namespace vorlane::crypto
