#include "platform/crypto/timestamp.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <ctime>

#include "platform/base/fmt.h"
#include "platform/crypto/openssl_internal.h"

namespace vorlane::crypto {

using detail::OpenSSLError;
using detail::Owned;

namespace {

struct TSFree {
  void operator()(TS_REQ* p) const { TS_REQ_free(p); }
  void operator()(TS_RESP* p) const { TS_RESP_free(p); }
  void operator()(TS_TST_INFO* p) const { TS_TST_INFO_free(p); }
  void operator()(TS_MSG_IMPRINT* p) const { TS_MSG_IMPRINT_free(p); }
  void operator()(TS_RESP_CTX* p) const { TS_RESP_CTX_free(p); }
  void operator()(TS_VERIFY_CTX* p) const { TS_VERIFY_CTX_free(p); }
  void operator()(PKCS7* p) const { PKCS7_free(p); }
  void operator()(X509_ALGOR* p) const { X509_ALGOR_free(p); }
  void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
template <class T>
using TSOwned = std::unique_ptr<T, TSFree>;


std::optional<Hash> hashOfNID(int nid) {
  switch (nid) {
    case NID_sha1: return Hash::kSHA1;
    case NID_sha256: return Hash::kSHA256;
    case NID_sha384: return Hash::kSHA384;
    case NID_sha512: return Hash::kSHA512;
    default: return std::nullopt;
  }
}

Bytes integerBytes(const ASN1_INTEGER* i) {
  if (i == nullptr) return {};
  Owned<BIGNUM> bn(ASN1_INTEGER_to_BN(i, nullptr));
  if (!bn) return {};
  Bytes out(static_cast<size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

Owned<ASN1_INTEGER> integerOf(std::span<const uint8_t> magnitude) {
  Owned<BIGNUM> bn(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
  if (!bn) return nullptr;
  return Owned<ASN1_INTEGER>(BN_to_ASN1_INTEGER(bn.get(), nullptr));
}

template <class F>
Result<Bytes> derOf(F encode, std::string_view what) {
  unsigned char* out = nullptr;
  int n = encode(&out);
  if (n <= 0) return std::unexpected(OpenSSLError(what));
  Bytes der(out, out + n);
  OPENSSL_free(out);
  return der;
}

Result<TimestampInfo> infoOf(TS_TST_INFO* tst) {
  TimestampInfo info;
  std::tm tm{};
  const ASN1_GENERALIZEDTIME* gt = TS_TST_INFO_get_time(tst);
  if (gt == nullptr || ASN1_TIME_to_tm(gt, &tm) != 1) return std::unexpected(New("crypto: timestamp: unreadable time"));
  info.Time = os::Time{static_cast<int64_t>(timegm(&tm)), 0, 0};
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(tst);
  const ASN1_OBJECT* alg = nullptr;
  X509_ALGOR_get0(&alg, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
  auto h = hashOfNID(OBJ_obj2nid(alg));
  if (!h) return std::unexpected(New("crypto: timestamp: the imprint's hash algorithm is not one this layer knows"));
  info.ImprintHash = *h;
  const ASN1_OCTET_STRING* msg = TS_MSG_IMPRINT_get_msg(imprint);
  info.ImprintDigest.assign(ASN1_STRING_get0_data(msg), ASN1_STRING_get0_data(msg) + ASN1_STRING_length(msg));
  info.Nonce = integerBytes(TS_TST_INFO_get_nonce(tst));
  info.SerialNumber = integerBytes(TS_TST_INFO_get_serial(tst));
  char buf[128];
  int n = OBJ_obj2txt(buf, sizeof buf, TS_TST_INFO_get_policy_id(tst), 1);
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) info.PolicyOID.assign(buf, static_cast<size_t>(n));
  return info;
}

TSOwned<PKCS7> readToken(std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
  if (p7 != nullptr && p != der.data() + der.size()) {
    PKCS7_free(p7);
    return nullptr;
  }
  return TSOwned<PKCS7>(p7);
}

// The response's time and serial number come from the caller, through these callbacks.
struct Stamp {
  os::Time At;
  Bytes Serial;
};

int stampTime(TS_RESP_CTX*, void* data, long* sec, long* usec) {
  const auto* s = static_cast<const Stamp*>(data);
  *sec = static_cast<long>(s->At.Unix);
  *usec = 0;
  return 1;
}

ASN1_INTEGER* stampSerial(TS_RESP_CTX*, void* data) {
  const auto* s = static_cast<const Stamp*>(data);
  return integerOf(s->Serial).release();
}

// OpenSSL's reason with the detail its TS verifier leaves beside it ("Verify error:certificate
// has expired").
Error verifyError() {
  std::string detail;
  unsigned long code = 0;
  const char* data = nullptr;
  int flags = 0;
  unsigned long last = 0;
  while ((code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0) {
    last = code;
    if (data != nullptr && (flags & ERR_TXT_STRING) && *data != 0) detail = data;
  }
  const char* r = last != 0 ? ERR_reason_error_string(last) : nullptr;
  std::string reason = r != nullptr ? r : "unknown failure";
  if (!detail.empty()) reason += " (" + detail + ")";
  return New("crypto: timestamp verify: " + reason);
}

}  // namespace

Result<Bytes> CreateTimestampRequest(Hash hash, std::span<const uint8_t> digest, std::span<const uint8_t> nonce,
                                     bool certReq) {
  TSOwned<TS_REQ> req(TS_REQ_new());
  TSOwned<TS_MSG_IMPRINT> imprint(TS_MSG_IMPRINT_new());
  TSOwned<X509_ALGOR> algo(X509_ALGOR_new());
  if (!req || !imprint || !algo || TS_REQ_set_version(req.get(), 1) != 1) {
    return std::unexpected(OpenSSLError("timestamp request"));
  }
  X509_ALGOR_set_md(algo.get(), detail::MDOf(hash));
  if (TS_MSG_IMPRINT_set_algo(imprint.get(), algo.get()) != 1 ||
      TS_MSG_IMPRINT_set_msg(imprint.get(), const_cast<unsigned char*>(digest.data()), static_cast<int>(digest.size())) != 1 ||
      TS_REQ_set_msg_imprint(req.get(), imprint.get()) != 1 || TS_REQ_set_cert_req(req.get(), certReq ? 1 : 0) != 1) {
    return std::unexpected(OpenSSLError("timestamp request"));
  }
  if (!nonce.empty()) {
    auto n = integerOf(nonce);
    if (!n || TS_REQ_set_nonce(req.get(), n.get()) != 1) return std::unexpected(OpenSSLError("timestamp request"));
  }
  return derOf([&](unsigned char** out) { return i2d_TS_REQ(req.get(), out); }, "timestamp request");
}

Result<TimestampRequestInfo> ParseTimestampRequest(std::span<const uint8_t> requestDER) {
  const unsigned char* p = requestDER.data();
  TSOwned<TS_REQ> req(d2i_TS_REQ(nullptr, &p, static_cast<long>(requestDER.size())));
  if (!req) return std::unexpected(OpenSSLError("timestamp request"));
  if (p != requestDER.data() + requestDER.size()) return std::unexpected(New("crypto: timestamp request: trailing data"));
  TimestampRequestInfo info;
  TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(req.get());
  const ASN1_OBJECT* alg = nullptr;
  X509_ALGOR_get0(&alg, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
  auto h = hashOfNID(OBJ_obj2nid(alg));
  if (!h) return std::unexpected(New("crypto: timestamp request: the imprint's hash algorithm is not one this layer knows"));
  info.ImprintHash = *h;
  const ASN1_OCTET_STRING* msg = TS_MSG_IMPRINT_get_msg(imprint);
  info.ImprintDigest.assign(ASN1_STRING_get0_data(msg), ASN1_STRING_get0_data(msg) + ASN1_STRING_length(msg));
  info.Nonce = integerBytes(TS_REQ_get_nonce(req.get()));
  info.CertReq = TS_REQ_get_cert_req(req.get()) != 0;
  return info;
}

Result<Bytes> TimestampTokenOf(std::span<const uint8_t> responseDER) {
  const unsigned char* p = responseDER.data();
  TSOwned<TS_RESP> resp(d2i_TS_RESP(nullptr, &p, static_cast<long>(responseDER.size())));
  if (!resp) return std::unexpected(OpenSSLError("timestamp response"));
  if (p != responseDER.data() + responseDER.size()) return std::unexpected(New("crypto: timestamp response: trailing data"));
  TS_STATUS_INFO* status = TS_RESP_get_status_info(resp.get());
  long code = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status));
  if (code != 0 && code != 1) {
    std::string text;
    const STACK_OF(ASN1_UTF8STRING)* texts = TS_STATUS_INFO_get0_text(status);
    for (int i = 0; texts != nullptr && i < sk_ASN1_UTF8STRING_num(texts); i++) {
      const ASN1_UTF8STRING* t = sk_ASN1_UTF8STRING_value(texts, i);
      if (!text.empty()) text += "; ";
      text.append(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)), static_cast<size_t>(ASN1_STRING_length(t)));
    }
    return std::unexpected(Errorf("crypto: timestamp response: status %d: %s", static_cast<int64_t>(code), text));
  }
  PKCS7* token = TS_RESP_get_token(resp.get());
  if (token == nullptr) return std::unexpected(New("crypto: timestamp response: granted without a token"));
  return derOf([&](unsigned char** out) { return i2d_PKCS7(token, out); }, "timestamp token");
}

Result<TimestampInfo> ParseTimestampToken(std::span<const uint8_t> tokenDER) {
  auto p7 = readToken(tokenDER);
  if (!p7) return std::unexpected(OpenSSLError("timestamp token"));
  TSOwned<TS_TST_INFO> tst(PKCS7_to_TS_TST_INFO(p7.get()));
  if (!tst) return std::unexpected(OpenSSLError("timestamp token"));
  return infoOf(tst.get());
}

Result<TimestampInfo> VerifyTimestampToken(std::span<const uint8_t> tokenDER, const TimestampVerification& v) {
  auto p7 = readToken(tokenDER);
  if (!p7) return std::unexpected(OpenSSLError("timestamp token"));
  TSOwned<TS_TST_INFO> tst(PKCS7_to_TS_TST_INFO(p7.get()));
  if (!tst) return std::unexpected(OpenSSLError("timestamp token"));
  auto info = infoOf(tst.get());
  if (!info) return std::unexpected(info.error());

  // The chain is judged at the time the authority stamped, not now.
  X509_STORE* store = X509_STORE_new();
  STACK_OF(X509)* certs = sk_X509_new_null();
  TSOwned<TS_VERIFY_CTX> ctx(TS_VERIFY_CTX_new());
  if (store == nullptr || certs == nullptr || !ctx) {
    X509_STORE_free(store);
    sk_X509_free(certs);
    return std::unexpected(OpenSSLError("timestamp verify"));
  }
  TS_VERIFY_CTX_set_store(ctx.get(), store);  // the context owns both from here
  TS_VERIFY_CTX_set_certs(ctx.get(), certs);
  for (const Certificate& r : v.Roots) {
    if (X509_STORE_add_cert(store, r.Raw()) != 1) return std::unexpected(OpenSSLError("timestamp verify"));
  }
  for (const Certificate& c : v.Intermediates) {
    X509_up_ref(c.Raw());
    sk_X509_push(certs, c.Raw());
  }
  X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store), static_cast<time_t>(info->Time.Unix));
  BIO* data = BIO_new_mem_buf(v.Data.data(), static_cast<int>(v.Data.size()));
  if (data == nullptr) return std::unexpected(OpenSSLError("timestamp verify"));
  TS_VERIFY_CTX_set_data(ctx.get(), data);
  TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
  if (TS_RESP_verify_token(ctx.get(), p7.get()) != 1) {
    return std::unexpected(verifyError());
  }
  if (v.Nonce) {
    Bytes want = *v.Nonce;
    while (!want.empty() && want.front() == 0) want.erase(want.begin());
    if (info->Nonce != want) return std::unexpected(New("crypto: timestamp verify: the nonce differs from the request's"));
  }
  return info;
}

Result<Bytes> CreateTimestampResponse(const TimestampAuthority& tsa, std::span<const uint8_t> requestDER,
                                      const os::Time& at, std::span<const uint8_t> serial) {
  TSOwned<TS_RESP_CTX> ctx(TS_RESP_CTX_new());
  if (!ctx) return std::unexpected(OpenSSLError("timestamp response"));
  TSOwned<ASN1_OBJECT> policy(OBJ_txt2obj(tsa.PolicyOID.c_str(), 1));
  if (!policy) return std::unexpected(Errorf("crypto: timestamp response: policy %q is not an object identifier", tsa.PolicyOID));
  Owned<STACK_OF(X509)> chain(sk_X509_new_null());
  if (!chain) return std::unexpected(OpenSSLError("timestamp response"));
  for (const Certificate& c : tsa.Chain) sk_X509_push(chain.get(), c.Raw());
  if (TS_RESP_CTX_set_signer_cert(ctx.get(), tsa.Cert.Raw()) != 1 ||
      TS_RESP_CTX_set_signer_key(ctx.get(), tsa.Key.Raw()) != 1 ||
      TS_RESP_CTX_set_signer_digest(ctx.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_set_certs(ctx.get(), chain.get()) != 1 ||
      TS_RESP_CTX_set_def_policy(ctx.get(), policy.get()) != 1 || TS_RESP_CTX_add_md(ctx.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_add_md(ctx.get(), EVP_sha384()) != 1 || TS_RESP_CTX_add_md(ctx.get(), EVP_sha512()) != 1) {
    return std::unexpected(OpenSSLError("timestamp response"));
  }
  Stamp stamp{at, Bytes(serial.begin(), serial.end())};
  if (stamp.Serial.empty()) stamp.Serial = {1};
  TS_RESP_CTX_set_time_cb(ctx.get(), stampTime, &stamp);
  TS_RESP_CTX_set_serial_cb(ctx.get(), stampSerial, &stamp);
  Owned<BIO> in(BIO_new_mem_buf(requestDER.data(), static_cast<int>(requestDER.size())));
  if (!in) return std::unexpected(OpenSSLError("timestamp response"));
  TSOwned<TS_RESP> resp(TS_RESP_create_response(ctx.get(), in.get()));
  if (!resp) return std::unexpected(OpenSSLError("timestamp response"));
  return derOf([&](unsigned char** out) { return i2d_TS_RESP(resp.get(), out); }, "timestamp response");
}

Result<Bytes> ECDSASignatureToRaw(std::span<const uint8_t> der, size_t halfSize) {
  const unsigned char* p = der.data();
  TSOwned<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  if (!sig) return std::unexpected(OpenSSLError("ecdsa signature"));
  if (p != der.data() + der.size()) return std::unexpected(New("crypto: ecdsa signature: trailing data"));
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  Bytes out(2 * halfSize);
  if (BN_bn2binpad(r, out.data(), static_cast<int>(halfSize)) < 0 ||
      BN_bn2binpad(s, out.data() + halfSize, static_cast<int>(halfSize)) < 0) {
    ERR_clear_error();
    return std::unexpected(Errorf("crypto: ecdsa signature: a value does not fit in %d bytes", static_cast<int64_t>(halfSize)));
  }
  return out;
}

Result<Bytes> ECDSASignatureFromRaw(std::span<const uint8_t> raw) {
  if (raw.empty() || raw.size() % 2 != 0) return std::unexpected(New("crypto: ecdsa signature: r‖s of odd or no length"));
  size_t half = raw.size() / 2;
  TSOwned<ECDSA_SIG> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), static_cast<int>(half), nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + half, static_cast<int>(half), nullptr);
  if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return std::unexpected(OpenSSLError("ecdsa signature"));
  }
  return derOf([&](unsigned char** out) { return i2d_ECDSA_SIG(sig.get(), out); }, "ecdsa signature");
}

}  // namespace vorlane::crypto
