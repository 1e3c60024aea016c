#pragma once

// The Sigstore trusted root (media type "application/vnd.dev.sigstore.trustedroot+json;
// version=0.1"): transparency logs, certificate authorities, certificate-transparency logs and
// timestamp authorities, each with its validity window. Certificate-transparency logs are read
// and kept; nothing here checks certificates against them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"
#include "platform/crypto/x509.h"
#include "platform/os/time.h"

namespace vorlane::sigstore {

inline constexpr std::string_view kTrustedRootMediaType = "application/vnd.dev.sigstore.trustedroot+json;version=0.1";

inline constexpr size_t kMaxTrustedRootBytes = 4 << 20;
inline constexpr size_t kMaxTrustedRootEntries = 64;  // of each kind

// A validity window; an absent end is open.
struct ValidityWindow {
  std::optional<os::Time> Start, End;
  bool Contains(const os::Time& t) const;
};

struct TransparencyLog {
  std::string BaseURL;
  std::string HashAlgorithm;  // as written ("SHA2_256")
  std::optional<crypto::PublicKey> Key;  // always set in a root that was read
  std::string KeyDetails;     // as written ("PKIX_ECDSA_P256_SHA_256")
  ValidityWindow ValidFor;    // of the key
  Bytes LogID;                // the key id
};

struct CertificateAuthority {
  std::string Organization, CommonName;  // the subject as listed
  std::string URI;
  std::vector<crypto::Certificate> Chain;  // as listed: signing certificate first, root last
  ValidityWindow ValidFor;
};

struct TrustedRoot {
  std::string MediaType;
  std::vector<TransparencyLog> Tlogs;
  std::vector<CertificateAuthority> CertificateAuthorities;
  std::vector<TransparencyLog> CTLogs;
  std::vector<CertificateAuthority> TimestampAuthorities;

  const TransparencyLog* TlogByID(std::span<const uint8_t> logID) const;
};

// Reads a trusted root by proto3's JSON rules (unknown members refused), every key and
// certificate parsed. Caps: the bytes, the entries of each kind, the chain length.
Result<TrustedRoot> ParseTrustedRoot(std::string_view json);

// Writes one (what test authorities and local set-ups hand to verifiers).
Result<std::string> MarshalTrustedRoot(const TrustedRoot& root);

}  // namespace vorlane::sigstore
