#pragma once

// What the layer's files share about OpenSSL: owning handles and the error text of the thread's
// OpenSSL error queue.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::crypto::detail {

struct OpenSSLFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
  void operator()(BIO* p) const { BIO_free_all(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_NAME* p) const { X509_NAME_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  void operator()(STACK_OF(X509)* p) const { sk_X509_free(p); }
  void operator()(ASN1_INTEGER* p) const { ASN1_INTEGER_free(p); }
  void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSSLFree>;

// "crypto: <what>: <OpenSSL's reason>", the queue emptied; the reason is "unknown failure" when
// OpenSSL left none.
Error OpenSSLError(std::string_view what);

// Bytes written into a memory BIO.
Bytes BioBytes(BIO* bio);


}  // namespace vorlane::crypto::detail

namespace vorlane::crypto {
enum class KeyType;
enum class Hash;
}

namespace vorlane::crypto::detail {

// The digest a signature by this key uses (none for Ed25519): SHA-256 for RSA and P-256, SHA-384
// for P-384, SHA-512 for P-521.
const EVP_MD* SignatureDigest(EVP_PKEY* key);

// OpenSSL's digest for one of ours.
const EVP_MD* MDOf(Hash h);

}  // namespace vorlane::crypto::detail
