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

}  // namespace
}  // namespace vorlane::crypto
