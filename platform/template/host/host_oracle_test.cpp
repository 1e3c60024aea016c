#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/testsupport/peer.h"
#include "platform/json/writer.h"
#include "platform/template/host/host.h"
#include "platform/template/host/time_value.h"
#include "platform/template/template.h"
#include "platform/template/testjson_test.h"

// Differential tests of the host-only functions against sprig 3.2.3: whole templates run by our
// engine with the full library and by Go's text/template with sprig (tools/oracles/template),
// each with a chosen local zone. Only what is deterministic is compared here (dates of fixed
// instants, the clock only where the result does not depend on it, hashes, derived passwords,
// failures and their texts); random results are checked for shape in host_test.cpp.
//
// Known departures: decryptAES fails on input that makes sprig panic (shorter than two blocks,
// not whole blocks, a padding length beyond the text) with an error of its own; key and
// certificate parse failures give OpenSSL's reasons inside sprig's wrapping texts.

namespace vorlane::tmpl {
namespace {

constexpr std::string_view kEnvName = "VORLANE_HOSTFUNCS_VAR";

struct Case {
  std::string text;
  std::string local = "UTC";  // the zone "Local" means
};

// Points in time in the data, as time.Time, and as *time.Time under keys written with "*".
const std::vector<std::pair<std::string, std::string>> kTimes = {{"t", "2024-03-10T01:30:00.5-05:00"},
                                                                 {"*p", "2009-02-13T23:31:30Z"}};

void addTimes(Value& data) {
  for (const auto& [key, text] : kTimes) {
    auto t = os::ParseTime(os::kLayoutRFC3339Nano, text);
    ASSERT_TRUE(t) << text;
    if (key.starts_with("*")) {
      data.MutableMap()->entries[key.substr(1)] = host::TimePointerValue(*t);
    } else {
      data.MutableMap()->entries[key] = host::TimeValue(*t);
    }
  }
}

struct Answer {
  std::string output, error;
};

Answer ours(const Case& c, const Value& data) {
  auto local = os::LoadLocation(c.local);
  if (!local) return {"", "bad zone " + c.local};
  Template t("t");
  t.Funcs(FullLibraryFuncs(*local));
  if (Error err = t.Parse(c.text)) return {"", err.Text()};
  std::string out;
  if (Error err = t.Execute(out, data)) return {out, err.Text()};
  return {out, ""};
}

const std::vector<std::string> kZones = {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
                                         "Europe/Berlin", "America/St_Johns"};

std::vector<Case> corpus() {
  std::vector<Case> out;
  // Dates of fixed instants, in every zone as the local one.
  const std::vector<std::string> perZone = {
      "{{ date \"2006-01-02 15:04:05.000 MST -0700 Z07:00 Mon Jan _2 3PM\" 1700000000 }}",
      "{{ date \"2006-01-02T15:04:05Z07:00\" .epoch }} {{ date \"Jan 2 15:04 MST\" (int64 1719792000) }}",
      "{{ htmlDate 0 }} {{ htmlDate .epoch }} {{ htmlDateInZone 86399 \"Pacific/Kiritimati\" }}",
      "{{ dateInZone \"2006-01-02 15:04 MST\" 1700000000 \"Asia/Tokyo\" }} {{ date_in_zone \"15:04 MST\" 0 \"Local\" }}",
      "{{ dateInZone \"15:04 MST\" 0 \"Nope/Nowhere\" }} {{ dateInZone \"15:04 MST\" 0 \"\" }} "
      "{{ dateInZone \"15:04 MST\" 0 \"../etc\" }}",
      "{{ toDate \"2006-01-02\" \"2024-03-10\" }} {{ toDate \"2006-01-02 15:04\" \"2024-07-01 12:30\" | unixEpoch }}",
      "{{ toDate \"2006-01-02T15:04:05Z07:00\" \"2024-03-10T01:30:00-05:00\" | dateModify \"1h\" }}",
      "{{ toDate \"2006-01-02 15:04\" \"2024-10-27 01:30\" | dateModify \"2h30m\" }} "
      "{{ toDate \"2006-01-02 15:04\" \"2024-10-27 01:30\" | date_modify \"-72h\" | date \"Mon 02 15:04 MST\" }}",
      "{{ toDate \"2006-01-02 15:04 MST\" \"2024-07-01 12:00 PDT\" }} {{ toDate \"2006-01-02 15:04 MST\" \"2024-01-01 12:00 EST\" }}",
      "{{ mustToDate \"2006-01-02 15:04:05.000\" \"2024-05-05 13:14:15.678\" | date \"3:04PM .000 .999 Z0700\" }}",
      "{{ $t := toDate \"2006-01-02\" \"2024-02-29\" }}{{ $t.Unix }} {{ $t.Format \"Jan 2 2006 MST\" }} {{ $t.UTC }} "
      "{{ $t.IsZero }} {{ (toDate \"x\" \"y\").IsZero }}",
      "{{ toDate \"2006-01-02 15:04:05.999999999\" \"2024-02-29 23:59:59.123456789\" | toString }}",
  };
  for (const std::string& zone : kZones) {
    for (const std::string& t : perZone) out.push_back({t, zone});
  }
  const std::vector<std::string> once = {
      // failures and odd inputs of the date functions
      "{{ toDate \"2006-01-02\" \"bad\" }} {{ toDate \"2006-01-02\" \"bad\" | unixEpoch }}",
      "{{ mustToDate \"2006-01-02\" \"bad\" }}",
      "{{ mustToDate \"2006-01-02\" \"2024-13-01\" }}",
      "{{ mustToDate \"15:04 MST\" \"25:00 UTC\" }}",
      "{{ toDate \"2006-01-02\" \"2024-01-01\" | dateModify \"bogus\" }} {{ toDate \"2006-01-02\" \"2024-01-01\" | dateModify \"\" }}",
      "{{ toDate \"2006-01-02\" \"2024-01-01\" | mustDateModify \"1.5h\" }} {{ toDate \"2006-01-02\" \"2024-01-01\" | must_date_modify \"-1µs\" }}",
      "{{ toDate \"2006-01-02\" \"2024-01-01\" | mustDateModify \"bogus\" }}",
      "{{ dateModify \"1h\" 5 }}",
      "{{ unixEpoch \"2024\" }}",
      "{{ unixEpoch .epoch }}",
      "{{ date \"2006\" }}",
      "{{ date \"2006\" \"not a time\" | len }} {{ date \"2006\" 1.5 | len }} {{ date \"06\" nil | len }}",
      "{{ typeOf (toDate \"2006\" \"2024\") }} {{ kindOf (toDate \"2006\" \"2024\") }} {{ empty (toDate \"x\" \"y\") }} "
      "{{ typeOf now }} {{ kindOf now }}",
      "{{ (toDate \"2006\" \"2024\").Nope }}",
      "{{ now | date \"2006\" | len }} {{ now | htmlDate | len }} {{ now | unixEpoch | len }}",
      "{{ ago (toDate \"2006\" \"bad\") }} {{ durationRound (toDate \"2006\" \"bad\") }} {{ ago \"x\" }} {{ ago 1.5 }}",
      "{{ durationRound \"2h10m\" }} {{ durationRound 3 }} {{ durationRound (int64 3600000000001) }}",
      // hashes
      "{{ sha1sum \"\" }} {{ sha1sum \"abc\" }} {{ sha1sum \"héllo\\n\" }}",
      "{{ adler32sum \"\" }} {{ adler32sum \"Wikipedia\" }} {{ adler32sum \"héllo\" }} {{ sha256sum \"abc\" }}",
      // derived passwords (scrypt makes each one take a while, so only a few)
      "{{ derivePassword 1 \"long\" \"password\" \"user\" \"example.com\" }}",
      "{{ derivePassword 7 \"maximum\" \"pw\" \"\" \"site\" }} {{ derivePassword 0 \"pin\" \"pw\" \"ü\" \"s\" }}",
      "{{ derivePassword 1 \"nope\" \"pw\" \"u\" \"s\" }}",
      "{{ derivePassword -1 \"pin\" \"pw\" \"u\" \"s\" }}",
      // what keys, certificates and encryption refuse
      "{{ htpasswd \"a:b\" \"pw\" }}",
      "{{ genPrivateKey \"foo\" }}",
      "{{ genCAWithKey \"x\" 1 \"garbage\" }}",
      "{{ genCAWithKey \"x\" 1 \"-----BEGIN CERTIFICATE-----\\nAAAA\\n-----END CERTIFICATE-----\\n\" }}",
      "{{ genSelfSignedCert \"x\" (list 1) nil 1 }}",
      "{{ genSelfSignedCert \"x\" (list \"10.0.0.1\" \"bad\") nil 1 }}",
      "{{ genSelfSignedCert \"x\" nil (list \"a.example\" nil) 1 }}",
      "{{ genSelfSignedCertWithKey \"x\" nil nil 1 \"\" }}",
      "{{ genSignedCert \"x\" nil nil 1 (dict \"Cert\" \"a\") }}",
      "{{ buildCustomCert \"%%\" \"\" }}",
      "{{ buildCustomCert \"eA==\" \"%%\" }}",
      "{{ buildCustomCert (b64enc \"x\") (b64enc \"y\") }}",
      "{{ encryptAES \"k\" \"\" }}|{{ decryptAES \"k\" \"\" }}",
      "{{ decryptAES \"k\" \"!!\" }}",
      // random values where the result does not depend on the draw
      "{{ randAlphaNum -1 }}|{{ randAlpha 0 }}|{{ randNumeric 5 | len }}|{{ randAscii 7 | len }}",
      "{{ randInt 5 5 }}",
      "{{ randInt 3 4 }} {{ randInt -2 -1 }}",
      "{{ randBytes -1 }}",
      "{{ randBytes 0 }}|{{ randBytes 9 | len }}|{{ uuidv4 | len }}|{{ shuffle \"\" }}|{{ shuffle \"aaa\" }}",
      // the environment
      "{{ env \"VORLANE_HOSTFUNCS_VAR\" }}|{{ env \"VORLANE_HOSTFUNCS_UNSET\" }}|{{ env \"\" }}",
      "{{ expandenv \"a $VORLANE_HOSTFUNCS_VAR ${VORLANE_HOSTFUNCS_VAR}x $VORLANE_HOSTFUNCS_VAR_NO |$| ${} ${ \" }}",
      "{{ expandenv \"$ $$ $1 ${*} ${#}. $-x $.a ${VORLANE_HOSTFUNCS_VAR:-d} $\" }}",
      "{{ expandenv \"\" }}|{{ expandenv \"no dollars\" }}|{{ expandenv \"${\" }}|{{ expandenv \"${}\" }}",
      "{{ getHostByName \"a\\u0000b\" }}",
      "{{ getHostByName \"127.0.0.1\" }}",
  };
  for (const std::string& t : once) out.push_back({t});
  // Points in time handed in by the caller.
  const std::vector<std::string> given = {
      "{{ .t }} {{ .p }} {{ typeOf .t }} {{ typeOf .p }} {{ kindOf .p }} {{ toString .p }}",
      "{{ date \"2006-01-02 15:04:05.0 MST\" .t }} {{ date \"15:04 MST\" .p }} {{ htmlDateInZone .p \"Asia/Tokyo\" }}",
      "{{ unixEpoch .p }} {{ dateModify \"1h\" .p }} {{ .p | mustDateModify \"-1s\" | typeOf }}",
      "{{ .t.Unix }} {{ .p.Unix }} {{ .t.Format \"Mon 15:04\" }} {{ .p.UTC }} {{ .t.UnixNano }}",
      "{{ ago .p }} {{ durationRound .p }} {{ empty .p }}",
      "{{ toJson .t }} {{ toJson .p }} {{ list .t (toDate \"2006\" \"2024\") | toJson }} {{ dict \"at\" .p | toPrettyJson }}",
  };
  for (std::string_view zone : {"UTC", "Europe/Berlin"}) {
    for (const std::string& t : given) out.push_back({t, std::string(zone)});
  }
  return out;
}

constexpr std::string_view kData = R"({"epoch": 1234567890, "s": "x"})";

TEST(HostLibraryOracleTest, AgreesWithSprig) {
  ASSERT_EQ(setenv(std::string(kEnvName).c_str(), "v a l", 1), 0);
  std::vector<Case> cases = corpus();
  std::string input;
  for (const Case& c : cases) {
    input += "{\"sprig\":true,\"local\":";
    json::AppendString(input, c.local, false);
    input += ",\"template\":";
    json::AppendString(input, c.text, false);
    input += ",\"data\":" + std::string(kData) + ",\"times\":{";
    for (size_t i = 0; i < kTimes.size(); i++) {
      if (i > 0) input += ",";
      json::AppendString(input, kTimes[i].first, false);
      input += ":";
      json::AppendString(input, kTimes[i].second, false);
    }
    input += "}}\n";
  }
  auto out = testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/template -batch", input);
  ASSERT_TRUE(out.has_value()) << "the Go oracle did not run";
  std::vector<std::string> answers = testsupport::Lines(*out);
  ASSERT_EQ(answers.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    Result<testjson::Object> a = testjson::ParseObject(answers[i]);
    ASSERT_TRUE(a) << answers[i];
    Result<Value> data = testjson::Parse(kData);
    ASSERT_TRUE(data);
    addTimes(*data);
    Answer got = ours(cases[i], *data);
    EXPECT_EQ(got.error, a->Text("error")) << cases[i].text << " in " << cases[i].local;
    EXPECT_EQ(got.output, a->Text("output")) << cases[i].text << " in " << cases[i].local;
  }
}

}  // namespace
}  // namespace vorlane::tmpl
