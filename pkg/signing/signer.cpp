// The keyed and keyless signers and the key pair they hand the bundle builder.

#include "pkg/egress/egress.h"
#include "pkg/signing/signing.h"
#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/crypto/digest.h"
#include "platform/http/transport.h"
#include "platform/http/url.h"

namespace vorlane::signing {

namespace {

// The key pair of one signature: the held key, or a keyless call's fresh one.
class heldKeypair final : public sigstore::Keypair {
 public:
  heldKeypair(crypto::PrivateKey signer, sigstore::AlgorithmDetails algDetails, std::string hint, crypto::PublicKey pub,
              std::string pubPEM)
      : signer(std::move(signer)), algDetails(std::move(algDetails)), hint(std::move(hint)), pub_(std::move(pub)),
        pubPEM_(std::move(pubPEM)) {}

  sigstore::HashAlgorithm GetHashAlgorithm() const override { return algDetails.ProtoHash; }
  std::string GetHint() const override { return hint; }
  std::string GetKeyAlgorithm() const override { return "ECDSA"; }
  crypto::PublicKey GetPublicKey() const override { return pub_; }
  Result<std::string> GetPublicKeyPem() const override { return pubPEM_; }
  std::string GetSigningAlgorithm() const override { return algDetails.Name; }
  // The context is not consulted: signing is local and quick.
  Result<sigstore::SignedData> SignData(const os::Context&, std::span<const uint8_t> data) const override {
    auto digest = crypto::Sum(algDetails.Hash, data);
    if (!digest) return std::unexpected(digest.error());
    auto sig = crypto::SignDigest(signer, algDetails.Hash, *digest);
    if (!sig) return std::unexpected(sig.error());
    return sigstore::SignedData{std::move(*sig), std::move(*digest)};
  }

  crypto::PrivateKey signer;
  sigstore::AlgorithmDetails algDetails;
  std::string hint;

 private:
  crypto::PublicKey pub_;
  std::string pubPEM_;
};

Result<heldKeypair> newHeldKeypair(const crypto::PrivateKey& key) {
  auto details = sigstore::GetAlgorithmDetails("PKIX_ECDSA_P256_SHA_256");
  if (!details) return std::unexpected(Errorf("signing: algorithm details: %w", details.error()));
  auto pub = key.Public();
  if (!pub) return std::unexpected(Errorf("signing: marshal public key: %w", pub.error()));
  auto der = pub->MarshalPKIX();
  if (!der) return std::unexpected(Errorf("signing: marshal public key: %w", der.error()));
  auto sum = crypto::Sum(crypto::Hash::kSHA256, *der);
  if (!sum) return std::unexpected(Errorf("signing: marshal public key: %w", sum.error()));
  auto pem = crypto::MarshalPublicKeyPEM(*pub);
  if (!pem) return std::unexpected(Errorf("signing: marshal public key: %w", pem.error()));
  return heldKeypair(key, std::move(*details), base64::StdEncoding.EncodeToString(*sum), std::move(*pub), std::move(*pem));
}

// The bundle checked as a reader would take it, then written.
Result<SignedBundle> wrap(const sigstore::Bundle& b) {
  std::string json = sigstore::MarshalBundle(b);
  auto back = sigstore::ParseBundle(json);
  if (!back) return std::unexpected(Errorf("signing: wrap bundle: %w", back.error()));
  return SignedBundle{Bytes(json.begin(), json.end()), std::string(kBundleMediaType)};
}

// The log client keeps a transport of its own, not the answer-wait one of the other services.
Result<std::unique_ptr<sigstore::TransparencyLogClient>> transparencyLogClient(const std::string& rekorURL,
                                                                               sigstore::ServiceSettings settings) {
  auto u = http::ParseURL(rekorURL);
  if (!u) return std::unexpected(u.error());
  if ((u->Scheme != "https" && u->Scheme != "http") || u->Host.empty()) {
    return std::unexpected(Errorf("%q is not an http or https address", u->Redacted()));
  }
  settings.BaseURL = rekorURL;
  settings.UserAgent = std::string(sigstore::kUserAgent);
  auto client = std::make_shared<http::Client>(http::CurlTransport::Default());
  return std::make_unique<sigstore::TransparencyLogClient>(std::move(settings), std::move(client));
}

}  // namespace

Result<KeyedSigner> LoadKeyedSigner(std::span<const uint8_t> pem, const sigstore::PassFunc& pass) {
  auto key = sigstore::UnmarshalPEMToPrivateKey(std::string_view(reinterpret_cast<const char*>(pem.data()), pem.size()), pass);
  if (!key) return std::unexpected(Errorf("signing: parse private key: %w", key.error()));
  if (Error e = requireKeyProfile("held", *key)) return std::unexpected(e);
  auto pub = key->Public();
  if (!pub) return std::unexpected(Errorf("signing: load signer: %w", pub.error()));
  auto pubPEM = crypto::MarshalPublicKeyPEM(*pub);
  if (!pubPEM) return std::unexpected(Errorf("signing: marshal public key: %w", pubPEM.error()));
  KeyedSigner::signerVerifier sv{*key, *pub, crypto::Hash::kSHA256};
  return KeyedSigner(std::move(sv), *key, Bytes(pubPEM->begin(), pubPEM->end()));
}

Result<Bytes> KeyedSigner::SignPayload(std::span<const uint8_t> payload) const {
  auto digest = crypto::Sum(sv.Hash, payload);
  if (!digest) return std::unexpected(Errorf("signing: sign payload: %w", digest.error()));
  auto sig = crypto::SignDigest(signer, sv.Hash, *digest);
  if (!sig) return std::unexpected(Errorf("signing: sign payload: %w", sig.error()));
  return sig;
}

Result<SignedBundle> KeyedSigner::Sign(const os::Context& ctx, std::string_view digestText) const {
  auto kp = newHeldKeypair(signer);
  if (!kp) return std::unexpected(kp.error());
  auto b = sigstore::BuildBundle(ctx, crypto::AsBytes(digestText), *kp, {});
  if (!b) return std::unexpected(Errorf("signing: build bundle: %w", b.error()));
  return wrap(*b);
}

Result<SignedBundle> KeylessSigner::Sign(const os::Context& ctx, std::string_view digestText) const {
  if (!TokenSource) return std::unexpected(Errorf("%w: an identity token source is required", Error(ErrKeylessLive())));
  auto client = egress::HTTPClient(Config);
  if (!client) return std::unexpected(Errorf("signing: keyless: %w", client.error()));
  // Before anything is asked of anyone: an address left unset names the setting to fill.
  if (FulcioURL.empty()) {
    return std::unexpected(New("signing: keyless: no certificate authority address is set; set fulcio_url in the signing settings"));
  }
  if (RekorURL.empty()) {
    return std::unexpected(New("signing: keyless: no transparency log address is set; set rekor_url in the signing settings"));
  }
  auto token = TokenSource(ctx);
  if (!token) return std::unexpected(Errorf("signing: identity token: %w", token.error()));
  if (token->empty()) return std::unexpected(Errorf("%w: an identity token is required", Error(ErrKeylessLive())));

  auto ephemeral = crypto::GenerateECDSAP256Key();
  if (!ephemeral) return std::unexpected(Errorf("signing: ephemeral key: %w", ephemeral.error()));
  auto kp = newHeldKeypair(*ephemeral);
  if (!kp) return std::unexpected(kp.error());

  auto log = transparencyLogClient(RekorURL, Services.TransparencyLog);
  if (!log) return std::unexpected(Errorf("signing: transparency log client: %w", log.error()));
  sigstore::ServiceSettings caSettings = Services.CertificateAuthority;
  caSettings.BaseURL = FulcioURL;
  sigstore::CertificateAuthorityClient ca(std::move(caSettings), *client);
  std::optional<sigstore::TimestampAuthorityClient> tsa;
  sigstore::BundleOptions options;
  options.CertificateAuthority = &ca;
  options.IdentityToken = *token;
  options.TransparencyLogs = {log->get()};
  if (!TimestampURL.empty()) {
    sigstore::ServiceSettings tsaSettings = Services.TimestampAuthority;
    tsaSettings.BaseURL = TimestampURL;
    tsa.emplace(std::move(tsaSettings), *client);
    options.TimestampAuthorities = {&*tsa};
  }
  auto b = sigstore::BuildBundle(ctx, crypto::AsBytes(digestText), *kp, options);
  if (!b) return std::unexpected(Errorf("signing: keyless bundle: %w", b.error()));
  return wrap(*b);
}

}  // namespace vorlane::signing
