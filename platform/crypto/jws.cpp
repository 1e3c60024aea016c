#include "platform/crypto/jws.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::crypto {

namespace {

constexpr size_t kES256Half = 32;

Error checkKey(KeyType type, std::string_view curve, std::string_view alg) {
  if (alg == "ES256") {
    if (type != KeyType::kECDSA || curve != "P-256") return Errorf("jws: ES256 needs a P-256 key");
    return Error();
  }
  if (alg == "RS256") {
    if (type != KeyType::kRSA) return Errorf("jws: RS256 needs an RSA key");
    return Error();
  }
  return Errorf("jws: unsupported algorithm %q", alg);
}

// ASN.1 ECDSA signature to r || s.
Result<Bytes> derToRaw(const Bytes& der) {
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr) return std::unexpected(New("jws: malformed ECDSA signature"));
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig, &r, &s);
  Bytes out(2 * kES256Half);
  bool ok = BN_bn2binpad(r, out.data(), kES256Half) == static_cast<int>(kES256Half) &&
            BN_bn2binpad(s, out.data() + kES256Half, kES256Half) == static_cast<int>(kES256Half);
  ECDSA_SIG_free(sig);
  if (!ok) return std::unexpected(New("jws: ECDSA signature out of range"));
  return out;
}

Result<Bytes> rawToDer(std::span<const uint8_t> raw) {
  if (raw.size() != 2 * kES256Half) return std::unexpected(New("jws: an ES256 signature is 64 bytes"));
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(raw.data(), kES256Half, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + kES256Half, kES256Half, nullptr);
  if (sig == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return std::unexpected(New("jws: cannot encode the ECDSA signature"));
  }
  unsigned char* der = nullptr;
  int n = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (n <= 0) return std::unexpected(New("jws: cannot encode the ECDSA signature"));
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

Result<std::string> SignJWS(const PrivateKey& key, std::string_view alg, std::string_view headerJSON,
                            std::string_view payload) {
  if (Error err = checkKey(key.Type(), key.CurveName(), alg)) return std::unexpected(err);
  std::string input = base64::RawURLEncoding.EncodeToString(headerJSON) + "." + base64::RawURLEncoding.EncodeToString(payload);
  auto sig = Sign(key, bytesOf(input));
  if (!sig) return std::unexpected(sig.error());
  Bytes out = *sig;
  if (alg == "ES256") {
    auto raw = derToRaw(*sig);
    if (!raw) return std::unexpected(raw.error());
    out = *raw;
  }
  return input + "." + base64::RawURLEncoding.EncodeToString(out);
}

Result<JWS> ParseJWS(std::string_view compact) {
  std::vector<std::string> parts = strings::Split(compact, ".");
  if (parts.size() != 3) return std::unexpected(New("jws: the compact form has three parts"));
  JWS out;
  auto header = base64::RawURLEncoding.DecodeString(parts[0]);
  auto payload = base64::RawURLEncoding.DecodeString(parts[1]);
  auto sig = base64::RawURLEncoding.DecodeString(parts[2]);
  if (!header || !payload || !sig) return std::unexpected(New("jws: a part is not base64url"));
  out.Header.assign(header->begin(), header->end());
  out.Payload.assign(payload->begin(), payload->end());
  out.Signature = *sig;
  out.SigningInput = parts[0] + "." + parts[1];
  return out;
}

Error VerifyJWS(const PublicKey& key, std::string_view alg, std::string_view compact) {
  if (Error err = checkKey(key.Type(), key.CurveName(), alg)) return err;
  auto jws = ParseJWS(compact);
  if (!jws) return jws.error();
  Bytes sig = jws->Signature;
  if (alg == "ES256") {
    auto der = rawToDer(sig);
    if (!der) return der.error();
    sig = *der;
  }
  if (Error err = Verify(key, bytesOf(jws->SigningInput), sig)) return Errorf("jws: signature does not verify: %w", err);
  return Error();
}

}  // namespace vorlane::crypto
