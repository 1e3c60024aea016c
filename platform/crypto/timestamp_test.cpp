#include "platform/crypto/timestamp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>


namespace vorlane::crypto {
namespace {

// A root CA and a time-stamping certificate it issued, valid around now.
struct Authority {
  PrivateKey RootKey, Key;
  Certificate Root, Cert;
};

Certificate mustCert(Result<Certificate> c) {
  if (!c) ADD_FAILURE() << c.error().Text();
  return *c;
}

Authority makeAuthority(os::Time now) {
  auto rootKey = GenerateECDSAP256Key();
  auto key = GenerateECDSAP256Key();
  CertificateTemplate root;
  root.CommonName = "test tsa root";
  root.NotBefore = os::Time{now.Unix - 3600, 0, 0};
  root.NotAfter = os::Time{now.Unix + 86400, 0, 0};
  root.KeyUsage = kKeyUsageCertSign;
  root.BasicConstraintsValid = true;
  root.IsCA = true;
  Certificate rootCert = mustCert(CreateCertificate(root, nullptr, *rootKey->Public(), *rootKey));
  CertificateTemplate leaf;
  leaf.CommonName = "test tsa";
  leaf.NotBefore = root.NotBefore;
  leaf.NotAfter = root.NotAfter;
  leaf.KeyUsage = kKeyUsageDigitalSignature;
  leaf.ExtKeyUsage = {ExtKeyUsage::kTimeStamping};
  leaf.ExtKeyUsageCritical = true;
  Certificate leafCert = mustCert(CreateCertificate(leaf, &rootCert, *key->Public(), *rootKey));
  return {*rootKey, *key, rootCert, leafCert};
}

Bytes digestOf(std::string_view data) { return *Sum(Hash::kSHA256, data); }

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/vorlane_tsa_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
  std::string Write(const std::string& name, std::string_view data) const {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return p;
  }
  std::string Write(const std::string& name, const Bytes& data) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return Bytes(s.begin(), s.end());
  }
};

std::string pem(const Certificate& c) { return *c.PEM(); }

// The command's standard output and error, or nothing when it cannot run.
std::optional<std::string> run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

TEST(TimestampTest, OurAuthorityStampsAndTheTokenVerifies) {
  os::Time now = os::WallNow();
  Authority a = makeAuthority(now);
  const std::string data = "signature bytes";
  Bytes nonce = {0x01, 0x02, 0x03};
  auto req = CreateTimestampRequest(Hash::kSHA256, digestOf(data), nonce, true);
  ASSERT_TRUE(req) << req.error().Text();
  os::Time at{now.Unix - 60, 0, 0};
  auto resp = CreateTimestampResponse({a.Key, a.Cert, {a.Cert}}, *req, at, Bytes{0x2a});
  ASSERT_TRUE(resp) << resp.error().Text();
  auto token = TimestampTokenOf(*resp);
  ASSERT_TRUE(token) << token.error().Text();

  auto info = VerifyTimestampToken(*token, {AsBytes(data), nonce, {a.Root}, {a.Cert}});
  ASSERT_TRUE(info) << info.error().Text();
  EXPECT_EQ(info->Time, at);
  EXPECT_EQ(info->Nonce, nonce);
  EXPECT_EQ(info->SerialNumber, Bytes{0x2a});
  EXPECT_EQ(info->ImprintDigest, digestOf(data));
  EXPECT_EQ(info->PolicyOID, "1.2.3.4.1");

  // Each ingredient of the check, changed, refuses the token.
  Authority other = makeAuthority(now);
  EXPECT_FALSE(VerifyTimestampToken(*token, {AsBytes("other bytes"), nonce, {a.Root}, {a.Cert}}));
  EXPECT_FALSE(VerifyTimestampToken(*token, {AsBytes(data), Bytes{9}, {a.Root}, {a.Cert}}));
  EXPECT_FALSE(VerifyTimestampToken(*token, {AsBytes(data), nonce, {other.Root}, {a.Cert}}));
  Bytes flipped = *token;
  flipped[flipped.size() - 5] ^= 1;  // inside the signature
  EXPECT_FALSE(VerifyTimestampToken(flipped, {AsBytes(data), nonce, {a.Root}, {a.Cert}}));
  // Stamped after the authority's certificate ended: the chain is judged at the stamp's time.
  auto late = CreateTimestampResponse({a.Key, a.Cert, {a.Cert}}, *req, os::Time{now.Unix + 2 * 86400, 0, 0}, {});
  ASSERT_TRUE(late);
  auto verdict = VerifyTimestampToken(*TimestampTokenOf(*late), {AsBytes(data), nonce, {a.Root}, {a.Cert}});
  ASSERT_FALSE(verdict);
  EXPECT_NE(verdict.error().Text().find("expired"), std::string::npos) << verdict.error().Text();
}

TEST(TimestampTest, RequestsReadBackAsTheyWereMade) {
  Bytes digest = digestOf("data");
  auto req = CreateTimestampRequest(Hash::kSHA256, digest, Bytes{0x00, 0x07, 0x08}, true);
  ASSERT_TRUE(req);
  auto info = ParseTimestampRequest(*req);
  ASSERT_TRUE(info) << info.error().Text();
  EXPECT_EQ(info->ImprintHash, Hash::kSHA256);
  EXPECT_EQ(info->ImprintDigest, digest);
  EXPECT_EQ(info->Nonce, (Bytes{0x07, 0x08}));
  EXPECT_TRUE(info->CertReq);
  auto bare = ParseTimestampRequest(CreateTimestampRequest(Hash::kSHA256, digest, {}, false).value());
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->Nonce.empty());
  EXPECT_FALSE(bare->CertReq);
  Bytes trailing = *req;
  trailing.push_back(0);
  EXPECT_EQ(ParseTimestampRequest(trailing).error().Text(), "crypto: timestamp request: trailing data");
  EXPECT_FALSE(ParseTimestampRequest(Bytes{0x30, 0x00}));
}

TEST(TimestampTest, AnAuthorityWithoutCriticalTimeStampingIsRefused) {
  os::Time now = os::WallNow();
  Authority a = makeAuthority(now);
  CertificateTemplate plain;
  plain.CommonName = "not a tsa";
  plain.NotBefore = os::Time{now.Unix - 60, 0, 0};
  plain.NotAfter = os::Time{now.Unix + 3600, 0, 0};
  plain.ExtKeyUsage = {ExtKeyUsage::kCodeSigning};
  Certificate cert = mustCert(CreateCertificate(plain, &a.Root, *a.Key.Public(), a.RootKey));
  auto req = CreateTimestampRequest(Hash::kSHA256, digestOf("x"), {}, false);
  ASSERT_TRUE(req);
  EXPECT_FALSE(CreateTimestampResponse({a.Key, cert, {}}, *req, now, {}));
}

TEST(TimestampTest, BrokenResponsesAndTokensAreRefused) {
  EXPECT_FALSE(TimestampTokenOf(Bytes{0x30, 0x03, 0x02, 0x01, 0x02}));  // status rejection, no token
  EXPECT_FALSE(TimestampTokenOf(Bytes{0x01, 0x02}));
  EXPECT_FALSE(ParseTimestampToken(Bytes{}));
  EXPECT_FALSE(ParseTimestampToken(Bytes{0x30, 0x80}));
}

TEST(TimestampOracleTest, OpenSSLVerifiesOurTokensAndWeVerifyOpenSSLs) {
  os::Time now = os::WallNow();
  Authority a = makeAuthority(now);
  TempDir dir;
  const std::string data = "the artifact's signature";
  std::string dataPath = dir.Write("data", data);
  std::string caPath = dir.Write("ca.pem", pem(a.Root));
  std::string tsaPath = dir.Write("tsa.pem", pem(a.Cert));
  dir.Write("tsa.key", *MarshalPrivateKeyPEM(a.Key));

  // Ours, checked by `openssl ts -verify`.
  auto req = CreateTimestampRequest(Hash::kSHA256, digestOf(data), Bytes{7, 7}, true);
  ASSERT_TRUE(req);
  auto resp = CreateTimestampResponse({a.Key, a.Cert, {a.Cert}}, *req, now, Bytes{5});
  ASSERT_TRUE(resp);
  std::string respPath = dir.Write("ours.tsr", *resp);
  auto out = run("openssl ts -verify -in " + respPath + " -data " + dataPath + " -CAfile " + caPath + " -untrusted " + tsaPath +
                 " 2>&1");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("Verification: OK"), std::string::npos) << *out;

  // OpenSSL's own responder as a second authority: our request, its reply, our verification.
  dir.Write("serial", "01\n");
  std::string cfg = dir.Write("tsa.cnf",
                              "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\ndir = " + dir.path +
                                  "\nserial = $dir/serial\nsigner_cert = $dir/tsa.pem\ncerts = $dir/tsa.pem\n"
                                  "signer_key = $dir/tsa.key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.2\n"
                                  "digests = sha256, sha384, sha512\naccuracy = secs:1\nordering = no\n"
                                  "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n");
  std::string reqPath = dir.Write("req.tsq", *req);
  auto reply = run("openssl ts -reply -config " + cfg + " -queryfile " + reqPath + " -out " + dir.path + "/theirs.tsr 2>&1");
  ASSERT_TRUE(reply);
  auto theirs = TimestampTokenOf(dir.Read("theirs.tsr"));
  ASSERT_TRUE(theirs) << theirs.error().Text() << *reply;
  auto info = VerifyTimestampToken(*theirs, {AsBytes(data), Bytes{7, 7}, {a.Root}, {}});
  ASSERT_TRUE(info) << info.error().Text();
  EXPECT_EQ(info->PolicyOID, "1.2.3.4.2");
  EXPECT_LE(std::abs(info->Time.Unix - now.Unix), 300);
}

TEST(ECDSASignatureTest, DERAndRawFormsConvertBothWays) {
  auto key = GenerateECDSAP256Key();
  ASSERT_TRUE(key);
  auto sig = Sign(*key, AsBytes("message"));
  ASSERT_TRUE(sig);
  auto raw = ECDSASignatureToRaw(*sig, 32);
  ASSERT_TRUE(raw) << raw.error().Text();
  EXPECT_EQ(raw->size(), 64u);
  auto back = ECDSASignatureFromRaw(*raw);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *sig);
  EXPECT_TRUE(Verify(*key->Public(), AsBytes("message"), *raw));  // r‖s is not what Verify reads
  EXPECT_FALSE(Verify(*key->Public(), AsBytes("message"), *back));
  EXPECT_FALSE(ECDSASignatureToRaw(*sig, 8));  // halves that do not fit
  EXPECT_FALSE(ECDSASignatureFromRaw(Bytes{1, 2, 3}));
  Bytes trailing = *sig;
  trailing.push_back(0);
  EXPECT_FALSE(ECDSASignatureToRaw(trailing, 32));
}

}  // namespace
}  // namespace vorlane::crypto
