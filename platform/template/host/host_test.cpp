#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/testsupport/peer.h"
#include "platform/base/base64.h"
#include "platform/base/utf8.h"
#include "platform/crypto/bcrypt.h"
#include "platform/crypto/key.h"
#include "platform/crypto/random.h"
#include "platform/crypto/oracle_test.h"
#include "platform/json/writer.h"
#include "platform/template/host/host.h"
#include "platform/template/lib.h"
#include "platform/template/lib_names.h"
#include "platform/template/template.h"
#include "platform/template/testjson_test.h"

// The host functions whose results are random or new each time: their shape, and that they
// verify — certificates chain to their CA under `openssl verify` (also across our results and
// sprig's), password hashes check, AES round trips with the reference's output.

namespace vorlane::tmpl {
namespace {

Result<std::string> run(const std::string& text, const Value& data = Value()) {
  static const FuncMap funcs = FullLibraryFuncs(os::Location::UTC());
  Template t("t");
  t.Funcs(funcs);
  if (Error err = t.Parse(text)) return std::unexpected(err);
  return t.Execute(data);
}

std::string mustRun(const std::string& text, const Value& data = Value()) {
  auto out = run(text, data);
  EXPECT_TRUE(out) << text << ": " << out.error().Text();
  return out ? *out : std::string();
}

// One template through sprig (tools/oracles/template) with the given JSON data.
std::string sprig(const std::string& text, const std::string& data = "null") {
  std::string req = "{\"sprig\":true,\"template\":";
  json::AppendString(req, text, false);
  req += ",\"data\":" + data + "}\n";
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/template -batch", req);
  if (!out) return "no answer";
  auto a = testjson::ParseObject(testsupport::Lines(*out).at(0));
  if (!a) return "bad answer";
  EXPECT_EQ(a->Text("error"), "") << text;
  return a->Text("output");
}

std::string dataOf(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out = "{";
  for (const auto& [k, v] : fields) {
    if (out.size() > 1) out += ",";
    json::AppendString(out, k, false);
    out += ":";
    json::AppendString(out, v, false);
  }
  return out + "}";
}

std::vector<std::string> splitOn(const std::string& text, char sep) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// `openssl verify` of leaf against the CA; true when it says OK.
bool opensslVerifies(const std::string& caPEM, const std::string& leafPEM) {
  char path[] = "/tmp/vorlane_hostca_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  bool wrote = write(fd, caPEM.data(), caPEM.size()) == static_cast<ssize_t>(caPEM.size());
  close(fd);
  auto out = wrote ? testsupport::RunWithInput(std::string("openssl verify -CAfile ") + path + " 2>&1", leafPEM)
                   : std::nullopt;
  unlink(path);
  return out && out->find(": OK") != std::string::npos;
}

TEST(HostLibraryTest, RegistersExactlyTheTableNames) {
  FuncMap host = HostLibraryFuncs(os::Location::UTC());
  FuncMap full = FullLibraryFuncs(os::Location::UTC());
  FuncMap hermetic = HermeticFullLibraryFuncs();
  for (const lib::FuncInfo& f : lib::AllFuncs()) {
    EXPECT_EQ(host.contains(f.name), f.hostOnly) << f.name;
    EXPECT_TRUE(full.contains(f.name)) << f.name;
    EXPECT_EQ(hermetic.contains(f.name), f.Hermetic()) << f.name;
  }
  EXPECT_EQ(full.size(), lib::AllFuncs().size());
  // The portable library stays without them.
  FuncMap portable = LibraryFuncs();
  for (const auto& [name, f] : host) EXPECT_FALSE(portable.contains(name)) << name;
}

TEST(HostLibraryTest, RandomTextsHaveTheirAlphabetAndLength) {
  struct Case {
    std::string fn;
    std::string_view alphabet;
  };
  for (const Case& c : std::vector<Case>{{"randAlphaNum", crypto::kAlphaNumeric},
                                         {"randAlpha", crypto::kAlphabetic},
                                         {"randNumeric", crypto::kNumeric},
                                         {"randAscii", crypto::kPrintableASCII}}) {
    std::string a = mustRun("{{ " + c.fn + " 40 }}"), b = mustRun("{{ " + c.fn + " 40 }}");
    EXPECT_EQ(a.size(), 40u) << c.fn;
    EXPECT_EQ(a.find_first_not_of(c.alphabet), std::string::npos) << c.fn << ": " << a;
    EXPECT_NE(a, b) << c.fn;
  }
  std::string u = mustRun("{{ uuidv4 }}");
  ASSERT_EQ(u.size(), 36u) << u;
  for (size_t i = 0; i < u.size(); i++) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    EXPECT_EQ(u[i] == '-', dash) << u;
    if (!dash) {
      EXPECT_NE(std::string_view("0123456789abcdef").find(u[i]), std::string_view::npos) << u;
    }
  }
  EXPECT_EQ(u[14], '4') << u;
  EXPECT_NE(std::string_view("89ab").find(u[19]), std::string_view::npos) << u;
  auto bytes = base64::StdEncoding.DecodeString(mustRun("{{ randBytes 33 }}"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 33u);
}

TEST(HostLibraryTest, RandIntStaysInItsRange) {
  std::string out = mustRun("{{ range until 200 }}{{ randInt -2 3 }},{{ end }}");
  std::set<std::string> seen;
  for (std::string_view rest = out; !rest.empty();) {
    size_t comma = rest.find(',');
    seen.emplace(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"-2", "-1", "0", "1", "2"}));
}

TEST(HostLibraryTest, ShuffleKeepsTheRunes) {
  std::string in = "abcdéfgh\xff";
  std::string out = mustRun("{{ shuffle . }}", Value::String(in));
  std::string expect = "abcdéfgh\xef\xbf\xbd";  // the invalid byte is one U+FFFD, as []rune makes it
  auto runes = [](std::string s) {
    std::vector<Rune> r;
    while (!s.empty()) {
      auto d = utf8::DecodeRune(s);
      r.push_back(d.rune);
      s.erase(0, d.size);
    }
    std::sort(r.begin(), r.end());
    return r;
  };
  EXPECT_EQ(runes(out), runes(expect));
  std::set<std::string> orders;
  for (int i = 0; i < 20; i++) orders.insert(mustRun("{{ shuffle \"abcdefgh\" }}"));
  EXPECT_GT(orders.size(), 1u);
}

TEST(HostLibraryTest, PasswordHashesCheck) {
  std::string ours = mustRun("{{ bcrypt \"s3cret\" }}");
  EXPECT_TRUE(ours.starts_with("$2a$10$")) << ours;
  EXPECT_EQ(crypto::BcryptCompare(ours, "s3cret"), nullptr);
  EXPECT_EQ(crypto::testing::AskGoOne("bcryptCheck", {ours, "s3cret"}), "ok match");
  // htpasswd lines, ours checked by Go's bcrypt and sprig's by ours.
  std::string line = mustRun("{{ htpasswd \"alice\" \"pässword\" }}");
  ASSERT_TRUE(line.starts_with("alice:$2a$10$")) << line;
  EXPECT_EQ(crypto::testing::AskGoOne("bcryptCheck", {line.substr(6), "pässword"}), "ok match");
  std::string theirs = sprig("{{ htpasswd \"bob\" \"pässword\" }}");
  ASSERT_TRUE(theirs.starts_with("bob:$2a$10$")) << theirs;
  EXPECT_EQ(crypto::BcryptCompare(theirs.substr(4), "pässword"), nullptr);
  EXPECT_NE(crypto::BcryptCompare(theirs.substr(4), "password"), nullptr);
}

TEST(HostLibraryTest, AESRoundTripsWithSprig) {
  const std::string plain = "a text longer than one block, ü";
  std::string theirs = sprig("{{ encryptAES \"key\" \"" + plain + "\" }}");
  EXPECT_EQ(mustRun("{{ decryptAES \"key\" \"" + theirs + "\" }}"), plain);
  std::string ours = mustRun("{{ encryptAES \"key\" \"" + plain + "\" }}");
  EXPECT_NE(ours, theirs);  // a fresh IV each time
  EXPECT_EQ(sprig("{{ decryptAES \"key\" \"" + ours + "\" }}"), plain);
  EXPECT_EQ(mustRun("{{ encryptAES \"k\" \"x\" | decryptAES \"k\" }}"), "x");
}

TEST(HostLibraryTest, PrivateKeysOfEachType) {
  struct Case {
    std::string type, header;
    crypto::KeyType key;
  };
  for (const Case& c : std::vector<Case>{{"ecdsa", "-----BEGIN EC PRIVATE KEY-----\n", crypto::KeyType::kECDSA},
                                         {"ed25519", "-----BEGIN PRIVATE KEY-----\n", crypto::KeyType::kEd25519},
                                         {"rsa", "-----BEGIN RSA PRIVATE KEY-----\n", crypto::KeyType::kRSA}}) {
    std::string pem = mustRun("{{ genPrivateKey \"" + c.type + "\" }}");
    EXPECT_TRUE(pem.starts_with(c.header)) << pem;
    auto key = crypto::ParsePrivateKeyPEM(pem);
    ASSERT_TRUE(key) << c.type;
    EXPECT_EQ(key->Type(), c.key);
    EXPECT_THAT(crypto::testing::AskGoOne("parseKey", {pem}), testing::StartsWith("ok ")) << c.type;
  }
}

TEST(HostLibraryTest, CertificatesChainToTheirCA) {
  std::string out = mustRun(
      "{{ $ca := genCA \"my-ca\" 30 }}{{ $leaf := genSignedCert \"leaf\" (list \"10.0.0.1\" \"::1\") "
      "(list \"a.example\" \"b.example\") 7 $ca }}{{ $ca.Cert }}\x01{{ $ca.Key }}\x01{{ $leaf.Cert }}\x01{{ $leaf.Key }}");
  std::vector<std::string> parts = splitOn(out, '\x01');
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_TRUE(opensslVerifies(parts[0], parts[2]));
  EXPECT_FALSE(opensslVerifies(mustRun("{{ (genCA \"other\" 1).Cert }}"), parts[2]));
  EXPECT_THAT(crypto::testing::OkPart(crypto::testing::AskGoOne("certInfo", {parts[2]})),
              testing::StartsWith("cn=leaf issuer=my-ca dns=[a.example b.example] ips=[10.0.0.1 ::1] days=7 ca=false "));
  EXPECT_TRUE(parts[3].starts_with("-----BEGIN RSA PRIVATE KEY-----")) << parts[3];

  // A CA of sprig's signs ours, and ours signs sprig's.
  std::string theirCA = sprig("{{ $ca := genCA \"their-ca\" 3 }}{{ $ca.Cert }}\x01{{ $ca.Key }}");
  size_t cut = theirCA.find('\x01');
  ASSERT_NE(cut, std::string::npos);
  std::string data = dataOf({{"cert", theirCA.substr(0, cut)}, {"key", theirCA.substr(cut + 1)}});
  auto value = testjson::Parse(data);
  ASSERT_TRUE(value);
  std::string signedByTheirs =
      mustRun("{{ (genSignedCert \"mine\" nil nil 2 (buildCustomCert (b64enc .cert) (b64enc .key))).Cert }}", *value);
  EXPECT_TRUE(opensslVerifies(theirCA.substr(0, cut), signedByTheirs));
  std::string signedByOurs = sprig("{{ (genSignedCert \"theirs\" nil nil 2 (buildCustomCert (b64enc .cert) (b64enc .key))).Cert }}",
                                   dataOf({{"cert", parts[0]}, {"key", parts[1]}}));
  EXPECT_TRUE(opensslVerifies(parts[0], signedByOurs));
}

TEST(HostLibraryTest, CertificatesWithGivenKeys) {
  std::string out = mustRun(
      "{{ $k := genPrivateKey \"ecdsa\" }}{{ $ca := genCAWithKey \"ca\" 5 $k }}"
      "{{ $self := genSelfSignedCertWithKey \"self\" nil (list \"s.example\") 1 $k }}"
      "{{ $leaf := genSignedCertWithKey \"leaf\" nil nil 1 $ca (genPrivateKey \"ed25519\") }}"
      "{{ eq $ca.Key $k }} {{ eq $self.Key $k }} {{ typeOf $ca }} {{ kindOf $ca }}\x01{{ $ca.Cert }}\x01{{ $leaf.Cert }}\x01{{ $self.Cert }}");
  std::vector<std::string> parts = splitOn(out, '\x01');
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0], "true true sprig.certificate struct");
  // encoding/json writes the struct's two fields.
  auto fields = testjson::ParseObject(mustRun("{{ genCA \"j\" 1 | toJson }}"));
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->Text("Cert").starts_with("-----BEGIN CERTIFICATE-----")) << fields->Text("Cert");
  EXPECT_TRUE(fields->Text("Key").starts_with("-----BEGIN RSA PRIVATE KEY-----")) << fields->Text("Key");
  EXPECT_TRUE(opensslVerifies(parts[1], parts[2]));
  EXPECT_TRUE(opensslVerifies(parts[3], parts[3]));
  EXPECT_THAT(crypto::testing::AskGoOne("certInfo", {parts[2]}), testing::HasSubstr("key=ed25519"));
}

TEST(HostLibraryTest, EnvironmentAndHostLookup) {
  ASSERT_EQ(setenv("VORLANE_HOSTFUNCS_HOME", "/h", 1), 0);
  EXPECT_EQ(mustRun("{{ env \"VORLANE_HOSTFUNCS_HOME\" }} {{ expandenv \"$VORLANE_HOSTFUNCS_HOME/x\" }}"), "/h /h/x");
  std::string addr = mustRun("{{ getHostByName \"localhost\" }}");
  EXPECT_TRUE(addr == "127.0.0.1" || addr == "::1") << addr;
}

TEST(HostLibraryTest, NowIsTheClockWithAMonotonicReading) {
  std::string out = mustRun("{{ now }}|{{ now | dateModify \"1h\" }}|{{ now.UTC }}");
  // "2026-12-16 23:50:00.123456789 +0000 UTC m=+0.001234567"
  auto withMono = [](const std::string& t) {
    size_t m = t.find(" +0000 UTC m=+");
    size_t dot = t.rfind('.');
    return t.size() > 19 && t[4] == '-' && t[10] == ' ' && t[13] == ':' && m != std::string::npos && dot > m &&
           t.size() - dot == 10;
  };
  std::vector<std::string> parts = splitOn(out, '|');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(withMono(parts[0])) << parts[0];
  EXPECT_TRUE(withMono(parts[1])) << parts[1];
  EXPECT_EQ(parts[2].find(" m="), std::string::npos) << parts[2];  // a zone change drops it, as in Go
  EXPECT_EQ(mustRun("{{ now | unixEpoch }}").size(), 10u);
  EXPECT_EQ(mustRun("{{ now | dateModify \"-1h\" | ago }}"), "1h0m0s");
}

// A context's end stops a long execution at its next loop iteration, and the error matches the
// context's own; the random texts ask for room before they build.
TEST(HostLibraryTest, ExecutionStopsWithItsContextAndRandomTextsAreBounded) {
  Template t("t");
  ASSERT_FALSE(t.Funcs(FullLibraryFuncs(os::Location::UTC())).Parse("{{ range until 6000 }}{{ range until 5000 }}{{ end }}{{ end }}"));
  os::CancelableContext c = os::WithCancel(os::Background());
  c.cancel();
  std::string out;
  Error err = t.Execute(ContextInterrupt(c.ctx), out, Value());
  EXPECT_TRUE(Is(err, os::Canceled())) << err.Text();
  EXPECT_THAT(err.Text(), testing::EndsWith(": context canceled"));
  Template live("live");
  ASSERT_FALSE(live.Parse("{{ range $i, $_ := .x }}{{ end }}{{ len \"abc\" }}"));
  EXPECT_FALSE(live.Execute(ContextInterrupt(os::Background()), out, Value()));
  for (std::string_view fn : {"randAlpha", "randAlphaNum", "randNumeric", "randAscii", "randBytes"}) {
    auto r = run(std::string("{{ ") + std::string(fn) + " 1000000000000 }}");
    ASSERT_FALSE(r) << fn;
    EXPECT_THAT(r.error().Text(), testing::EndsWith("result too large: values built exceed the limit of 268435456 bytes")) << fn;
  }
}

}  // namespace
}  // namespace vorlane::tmpl
