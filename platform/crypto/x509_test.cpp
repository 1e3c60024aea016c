#include "platform/crypto/x509.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/base64.h"
#include "platform/base/hex.h"
#include "platform/crypto/certgen.h"
#include "platform/crypto/oracle_test.h"

namespace vorlane::crypto {
namespace {

using testsupport::HexRequest;

std::string unhex(std::string_view h) {
  auto b = hex::DecodeString(h);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

// A sprig certificate answer: certificate and key PEM.
CertificateAndKey fromGo(const std::string& answer) {
  std::string ok = testing::OkPart(answer);
  size_t space = ok.find(' ');
  if (space == std::string::npos) return {};
  return {unhex(ok.substr(0, space)), unhex(ok.substr(space + 1))};
}

// `openssl verify` of leaf against the CA; true when it says OK.
bool opensslVerifies(const std::string& caPEM, const std::string& leafPEM) {
  char path[] = "/tmp/vorlane_ca_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  bool wrote = write(fd, caPEM.data(), caPEM.size()) == static_cast<ssize_t>(caPEM.size());
  close(fd);
  auto out = wrote ? testsupport::RunWithInput(std::string("openssl verify -CAfile ") + path + " 2>&1", leafPEM)
                   : std::nullopt;
  unlink(path);
  return out && out->find(": OK") != std::string::npos;
}

std::string info(const std::string& certPEM) { return testing::AskGoOne("certInfo", {certPEM}); }

// The certInfo answer without the common names, which differ between ours and Go's.
std::string shape(const std::string& answer) { return answer.substr(answer.find(" dns=")); }

CertificateRequest leafRequest(std::optional<PrivateKey> key) {
  CertificateRequest r;
  r.CommonName = "leaf";
  r.IPs = {"10.0.0.1", "::1"};
  r.DNSNames = {"a.example", "b.example"};
  r.DaysValid = 30;
  r.Key = std::move(key);
  return r;
}

TEST(CertificateOracleTest, OurChainVerifiesInOpenSSLAndGoAndHasGosShape) {
  CertificateRequest caReq;
  caReq.CommonName = "my ca";
  caReq.DaysValid = 365;
  auto ca = GenerateCertificateAuthority(caReq);
  ASSERT_TRUE(ca) << ca.error().Text();
  auto leaf = GenerateSignedCertificate(leafRequest(std::nullopt), *ca);
  ASSERT_TRUE(leaf) << leaf.error().Text();

  EXPECT_TRUE(opensslVerifies(ca->Cert, leaf->Cert));
  EXPECT_EQ(testing::AskGoOne("verifyChain", {leaf->Cert, ca->Cert, "", "b.example"}), "ok verified");
  EXPECT_TRUE(testing::AskGoOne("verifyChain", {leaf->Cert, ca->Cert, "", "c.example"}).starts_with("error: "));

  // Go's own certificates from the same requests, for the shape.
  auto goCA = fromGo(testing::AskGoOne("genCA", {"go ca", "365"}));
  ASSERT_FALSE(goCA.Cert.empty());
  auto goLeaf = fromGo(testing::AskGoOne(
      "genSignedCertWithKey", {"leaf", "10.0.0.1,::1", "a.example,b.example", "30", goCA.Cert, goCA.Key, leaf->Key}));
  ASSERT_FALSE(goLeaf.Cert.empty());
  std::string ourCAInfo = info(ca->Cert), ourLeafInfo = info(leaf->Cert);
  EXPECT_EQ(ourCAInfo,
            "ok cn=my ca issuer=my ca dns=[] ips=[] days=365 ca=true bcv=true ku=37 eku=[1 2] ski=true aki=false "
            "alg=SHA256-RSA key=rsa 2048 v=3");
  EXPECT_EQ(shape(ourCAInfo), shape(info(goCA.Cert)));
  EXPECT_EQ(ourLeafInfo,
            "ok cn=leaf issuer=my ca dns=[a.example b.example] ips=[10.0.0.1 ::1] days=30 ca=false bcv=true ku=5 "
            "eku=[1 2] ski=false aki=true alg=SHA256-RSA key=rsa 2048 v=3");
  EXPECT_EQ(shape(ourLeafInfo), shape(info(goLeaf.Cert)));

  // Go's certificate signed by Go's CA reads here and verifies here.
  auto goLeafCert = ParseCertificatePEM(goLeaf.Cert);
  auto goCACert = ParseCertificatePEM(goCA.Cert);
  ASSERT_TRUE(goLeafCert && goCACert);
  EXPECT_FALSE(VerifyCertificate(*goLeafCert, {*goCACert}, {}, os::WallNow()));
  EXPECT_EQ(goLeafCert->DNSNames(), (std::vector<std::string>{"a.example", "b.example"}));
}

TEST(CertificateOracleTest, GoCAsSignOurRequestsAndOurCAsSignWithEveryKeyType) {
  auto goCA = fromGo(testing::AskGoOne("genCA", {"go ca", "10"}));
  ASSERT_FALSE(goCA.Cert.empty());
  auto leaf = GenerateSignedCertificate(leafRequest(GenerateECDSAP256Key().value()), goCA);
  ASSERT_TRUE(leaf) << leaf.error().Text();
  EXPECT_TRUE(opensslVerifies(goCA.Cert, leaf->Cert));
  EXPECT_EQ(testing::AskGoOne("verifyChain", {leaf->Cert, goCA.Cert, "", "a.example"}), "ok verified");

  for (auto make : {GenerateECDSAP256Key, GenerateEd25519Key}) {
    CertificateRequest caReq;
    caReq.CommonName = "ca";
    caReq.DaysValid = 2;
    caReq.Key = make().value();
    auto ca = GenerateCertificateAuthority(caReq);
    ASSERT_TRUE(ca) << ca.error().Text();
    auto signedLeaf = GenerateSignedCertificate(leafRequest(make().value()), *ca);
    ASSERT_TRUE(signedLeaf) << signedLeaf.error().Text();
    EXPECT_TRUE(opensslVerifies(ca->Cert, signedLeaf->Cert));
    EXPECT_EQ(testing::AskGoOne("verifyChain", {signedLeaf->Cert, ca->Cert, "", "a.example"}), "ok verified");
    // Go reads our key PEM back too.
    EXPECT_TRUE(testing::AskGoOne("parseKey", {signedLeaf->Key}).starts_with("ok ")) << signedLeaf->Key;
  }
}

TEST(CertificateTest, InspectionAndVerificationVerdicts) {
  os::Time now{1700000000, 0, 0};
  CertificateRequest caReq;
  caReq.CommonName = "ca";
  caReq.DaysValid = 10;
  caReq.Key = GenerateECDSAP256Key().value();
  caReq.Now = now;
  auto ca = GenerateCertificateAuthority(caReq);
  ASSERT_TRUE(ca);
  CertificateRequest req = leafRequest(GenerateEd25519Key().value());
  req.Now = now;
  auto leaf = GenerateSignedCertificate(req, *ca);
  ASSERT_TRUE(leaf);
  auto caCert = ParseCertificatePEM(ca->Cert).value();
  auto leafCert = ParseCertificatePEM(leaf->Cert).value();
  EXPECT_EQ(leafCert.SubjectCommonName(), "leaf");
  EXPECT_EQ(leafCert.IssuerCommonName(), "ca");
  EXPECT_EQ(leafCert.NotBefore().Unix, now.Unix);
  EXPECT_EQ(leafCert.NotAfter().Unix, now.Unix + 30 * 86400);
  EXPECT_EQ(leafCert.IPAddresses(), (std::vector<Bytes>{{10, 0, 0, 1}, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}));
  EXPECT_EQ(leafCert.KeyUsage(), kKeyUsageDigitalSignature | kKeyUsageKeyEncipherment);
  EXPECT_EQ(leafCert.ExtKeyUsage(), (std::vector<ExtKeyUsage>{ExtKeyUsage::kServerAuth, ExtKeyUsage::kClientAuth}));
  EXPECT_FALSE(leafCert.IsCA());
  EXPECT_TRUE(caCert.IsCA());
  EXPECT_EQ(leafCert.AuthorityKeyId(), caCert.SubjectKeyId());
  EXPECT_EQ(leafCert.SerialNumber().size() <= 16, true);
  EXPECT_EQ(leafCert.PublicKey().value(), req.Key->Public().value());
  EXPECT_FALSE(leafCert.CheckSignatureFrom(caCert));
  EXPECT_TRUE(caCert.CheckSignatureFrom(leafCert));

  os::Time inside{now.Unix + 86400, 0, 0};
  EXPECT_FALSE(VerifyCertificate(leafCert, {caCert}, {}, inside));
  EXPECT_EQ(VerifyCertificate(leafCert, {caCert}, {}, os::Time{now.Unix + 20 * 86400, 0, 0}).Text(),
            "x509: certificate has expired");
  EXPECT_EQ(VerifyCertificate(leafCert, {caCert}, {}, os::Time{now.Unix - 10, 0, 0}).Text(),
            "x509: certificate is not yet valid");
  EXPECT_EQ(VerifyCertificate(leafCert, {}, {}, inside).Text(), "x509: unable to get local issuer certificate");
  // The DER form reads back to the same certificate.
  EXPECT_EQ(ParseCertificate(leafCert.DER().value()).value().PEM().value(), leaf->Cert);
}

TEST(CertificateTest, SelfSignedCertificatesAndRequestErrors) {
  CertificateRequest req = leafRequest(GenerateECDSAP256Key().value());
  auto self = GenerateSelfSignedCertificate(req);
  ASSERT_TRUE(self);
  EXPECT_TRUE(opensslVerifies(self->Cert, self->Cert));
  std::string selfInfo = info(self->Cert);
  EXPECT_EQ(selfInfo,
            "ok cn=leaf issuer=leaf dns=[a.example b.example] ips=[10.0.0.1 ::1] days=30 ca=false bcv=true ku=5 "
            "eku=[1 2] ski=false aki=false alg=ECDSA-SHA256 key=ecdsa P-256 v=3");

  req.IPs = {"10.0.0.1", "1.2.3"};
  EXPECT_EQ(GenerateSelfSignedCertificate(req).error().Text(), "error parsing ip: 1.2.3");
  req.IPs = {};
  req.DNSNames = {"b\xc3\xa4" "d.example"};
  EXPECT_EQ(GenerateSelfSignedCertificate(req).error().Text(),
            "error creating certificate: x509: \"b\xc3\xa4" "d.example\" cannot be encoded as an IA5String");
  CertificateAndKey bad{"not a certificate", self->Key};
  EXPECT_EQ(GenerateSignedCertificate(leafRequest(std::nullopt), bad).error().Text(), "unable to decode certificate");
  bad = {self->Cert, "not a key"};
  EXPECT_EQ(GenerateSignedCertificate(leafRequest(std::nullopt), bad).error().Text(),
            "error parsing private key: no PEM data in input");
}

TEST(CertificateTest, CustomCertificatesAreCheckedAndDecoded) {
  CertificateRequest req = leafRequest(GenerateEd25519Key().value());
  auto self = GenerateSelfSignedCertificate(req).value();
  std::string b64Cert = base64::StdEncoding.EncodeToString(self.Cert);
  std::string b64Key = base64::StdEncoding.EncodeToString(self.Key);
  auto built = BuildCustomCertificate(b64Cert, b64Key);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->Cert, self.Cert);
  EXPECT_EQ(built->Key, self.Key);
  EXPECT_EQ(BuildCustomCertificate("%%", b64Key).error().Text(), "unable to decode base64 certificate");
  EXPECT_EQ(BuildCustomCertificate(b64Cert, "%%").error().Text(), "unable to decode base64 private key");
  EXPECT_EQ(BuildCustomCertificate(b64Key, b64Key).error().Text(),
            "error parsing certificate: decodedCert.Bytes: x509: PEM block of type PRIVATE KEY is not a certificate");
  EXPECT_EQ(BuildCustomCertificate(base64::StdEncoding.EncodeToString(std::string("x")), b64Key).error().Text(),
            "unable to decode certificate");
  EXPECT_EQ(BuildCustomCertificate(b64Cert, b64Cert).error().Text(),
            "error parsing private key: no private key data in PEM block of type CERTIFICATE");
}

// A code-signing leaf as a signing-certificate authority issues it: e-mail and URI names, and
// extensions of the authority's own (one raw, one a DER UTF8String, one critical).
struct CodeSigningChain {
  Certificate Root, Leaf, ServerLeaf;
};

CodeSigningChain codeSigningChain(os::Time now) {
  auto rootKey = GenerateECDSAP256Key().value();
  CertificateTemplate root;
  root.CommonName = "signing root";
  root.NotBefore = now;
  root.NotAfter = os::Time{now.Unix + 86400, 0, 0};
  root.KeyUsage = kKeyUsageCertSign;
  root.BasicConstraintsValid = true;
  root.IsCA = true;
  Certificate rootCert = CreateCertificate(root, nullptr, rootKey.Public().value(), rootKey).value();
  auto key = GenerateECDSAP256Key().value();
  CertificateTemplate leaf;
  leaf.NotBefore = now;
  leaf.NotAfter = os::Time{now.Unix + 600, 0, 0};
  leaf.KeyUsage = kKeyUsageDigitalSignature;
  leaf.ExtKeyUsage = {ExtKeyUsage::kCodeSigning};
  leaf.EmailAddresses = {"dev@example.com"};
  leaf.URIs = {"https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main"};
  leaf.ExtraExtensions = {
      {"1.3.6.1.4.1.57264.1.1", false, Bytes{'h', 't', 't', 'p', 's', ':', '/', '/', 'i', 'd'}},
      {"1.3.6.1.4.1.57264.1.8", false, Bytes{0x0c, 0x03, 'i', 's', 's'}},
      {"1.2.3.4.5", true, Bytes{0x05, 0x00}},
  };
  Certificate leafCert = CreateCertificate(leaf, &rootCert, key.Public().value(), rootKey).value();
  leaf.ExtKeyUsage = {ExtKeyUsage::kServerAuth};
  leaf.ExtraExtensions.pop_back();
  Certificate server = CreateCertificate(leaf, &rootCert, key.Public().value(), rootKey).value();
  return {rootCert, leafCert, server};
}

TEST(CertificateTest, AlternativeNamesAndExtensionsReadBack) {
  os::Time now{1700000000, 0, 0};
  CodeSigningChain c = codeSigningChain(now);
  EXPECT_EQ(c.Leaf.EmailAddresses(), std::vector<std::string>{"dev@example.com"});
  EXPECT_EQ(c.Leaf.URIs(),
            std::vector<std::string>{"https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main"});
  EXPECT_TRUE(c.Leaf.DNSNames().empty());
  // An empty subject makes the alternative names critical.
  auto san = c.Leaf.FindExtension("2.5.29.17");
  ASSERT_TRUE(san);
  EXPECT_TRUE(san->Critical);
  auto issuer = c.Leaf.FindExtension("1.3.6.1.4.1.57264.1.8");
  ASSERT_TRUE(issuer);
  EXPECT_EQ(issuer->Value, (Bytes{0x0c, 0x03, 'i', 's', 's'}));
  EXPECT_FALSE(issuer->Critical);
  auto critical = c.Leaf.FindExtension("1.2.3.4.5");
  ASSERT_TRUE(critical);
  EXPECT_TRUE(critical->Critical);
  EXPECT_FALSE(c.Leaf.FindExtension("1.2.3.4.6"));
  EXPECT_EQ(c.Leaf.Extensions().back().OID, "1.2.3.4.5");

  // Go reads the same names and extensions.
  auto answer = testing::AskGoOne("certNames", {c.Leaf.PEM().value()});
  EXPECT_NE(answer.find("emails=[dev@example.com] uris=[https://github.com/acme/app/.github/workflows/release.yml@refs/heads/main] eku=[3]"),
            std::string::npos) << answer;
  EXPECT_NE(answer.find("1.3.6.1.4.1.57264.1.1/false/68747470733a2f2f6964"), std::string::npos) << answer;
  EXPECT_NE(answer.find("1.3.6.1.4.1.57264.1.8/false/0c03697373"), std::string::npos) << answer;
  EXPECT_NE(answer.find("1.2.3.4.5/true/0500"), std::string::npos) << answer;

  // Refusals: a name that is not IA5, an OID twice or not dotted.
  auto key = GenerateECDSAP256Key().value();
  CertificateTemplate bad;
  bad.NotBefore = now;
  bad.NotAfter = os::Time{now.Unix + 60, 0, 0};
  bad.EmailAddresses = {"d\xc3\xa9v@example.com"};
  EXPECT_FALSE(CreateCertificate(bad, nullptr, key.Public().value(), key));
  bad.EmailAddresses = {"dev@example.com"};
  bad.ExtraExtensions = {{"2.5.29.17", false, Bytes{0x30, 0x00}}};
  EXPECT_FALSE(CreateCertificate(bad, nullptr, key.Public().value(), key));
  bad.ExtraExtensions = {{"not an oid", false, Bytes{0x05, 0x00}}};
  EXPECT_FALSE(CreateCertificate(bad, nullptr, key.Public().value(), key));
}

TEST(CertificateTest, CodeSigningChainsAreJudgedAtTheGivenTime) {
  os::Time now{1700000000, 0, 0};
  CodeSigningChain c = codeSigningChain(now);
  // A critical extension nobody knows: the chain check refuses it, as RFC 5280 asks.
  EXPECT_EQ(VerifyCertificateFor(c.Leaf, {c.Root}, {}, os::Time{now.Unix + 60, 0, 0}, ExtKeyUsage::kCodeSigning).Text(),
            "x509: unhandled critical extension");
  EXPECT_FALSE(VerifyCertificateFor(c.ServerLeaf, {c.Root}, {}, os::Time{now.Unix + 60, 0, 0}, ExtKeyUsage::kServerAuth));
  EXPECT_EQ(VerifyCertificateFor(c.ServerLeaf, {c.Root}, {}, os::Time{now.Unix + 60, 0, 0}, ExtKeyUsage::kCodeSigning).Text(),
            "x509: certificate specifies an incompatible key usage");
  EXPECT_EQ(VerifyCertificateFor(c.ServerLeaf, {c.Root}, {}, os::Time{now.Unix + 601, 0, 0}, ExtKeyUsage::kServerAuth).Text(),
            "x509: certificate has expired");

  // `openssl verify -attime` agrees on the times.
  char dir[] = "/tmp/vorlane_x509_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string root = std::string(dir) + "/root.pem";
  std::ofstream(root) << c.Root.PEM().value();
  std::string leafPath = std::string(dir) + "/leaf.pem";
  std::ofstream(leafPath) << c.ServerLeaf.PEM().value();
  for (auto [at, ok] : {std::pair{now.Unix + 60, true}, std::pair{now.Unix + 601, false}, std::pair{now.Unix - 1, false}}) {
    auto out = testsupport::RunWithInput("openssl verify -attime " + std::to_string(at) + " -CAfile " + root + " " + leafPath + " 2>&1; true", "");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->find(": OK") != std::string::npos, ok) << *out;
    EXPECT_EQ(!VerifyCertificate(c.ServerLeaf, {c.Root}, {}, os::Time{at, 0, 0}), ok);
  }
  std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
}  // namespace vorlane::crypto
