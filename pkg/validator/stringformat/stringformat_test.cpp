#include "pkg/validator/stringformat/stringformat.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/strings.h"
#include "platform/json/value.h"

namespace vorlane::validator::stringformat {
namespace {

namespace fs = std::filesystem;

std::string checked(std::string_view format, std::string_view value) {
  Error err = Check(format, value);
  return err ? err.Text() : "";
}

// The reason alone, as the checker words it.
std::string reason(std::string_view format, std::string_view value) {
  std::string text = checked(format, value);
  const std::string lead = Sprintf("%q is not a valid %s: ", value, format);
  if (text.empty()) return "";
  EXPECT_TRUE(strings::HasPrefix(text, lead)) << text;
  return text.substr(lead.size());
}

struct Case {
  const char* format;
  std::string value;
  std::string want;  // the reason; empty for a valid value
};

TEST(CheckTest, Grammars) {
  const std::string label63(63, 'a');
  const Case cases[] = {
      // date
      {"date", "2024-02-29", ""},
      {"date", "2000-02-29", ""},
      {"date", "0000-02-29", ""},
      {"date", "2023-02-29", "day 29 does not exist in month 02 of year 2023, which has 28 days"},
      {"date", "1900-02-29", "day 29 does not exist in month 02 of year 1900, which has 28 days"},
      {"date", "2024-04-31", "day 31 does not exist in month 04 of year 2024, which has 30 days"},
      {"date", "2024-01-00", "day 00 does not exist in month 01 of year 2024, which has 31 days"},
      {"date", "2024-13-01", "month 13 is not between 01 and 12"},
      {"date", "2024-00-01", "month 00 is not between 01 and 12"},
      {"date", "2024-1-01", "a date is written YYYY-MM-DD"},
      {"date", "2024-01-0a", "a date is written YYYY-MM-DD"},
      // date-time
      {"date-time", "2016-12-31T23:59:60Z", ""},
      {"date-time", "2016-12-31T23:59:60+01:00", "a leap second (second 60) falls only at 23:59 UTC"},
      {"date-time", "2017-01-01T00:59:60+01:00", ""},
      {"date-time", "2016-12-31T18:59:60-05:00", ""},
      {"date-time", "2024-01-02t03:04:05z", ""},
      {"date-time", "2024-01-02T03:04:05.123456789012+00:00", ""},
      {"date-time", "2024-01-02 03:04:05Z",
       "a date-time is written YYYY-MM-DDTHH:MM:SS, with optional fractional seconds, then Z or an offset such as +01:00"},
      {"date-time", "2024-01-02T03:04:05",
       "a date-time is written YYYY-MM-DDTHH:MM:SS, with optional fractional seconds, then Z or an offset such as +01:00"},
      {"date-time", "2024-01-02T03:04:05.5", "a date-time ends in Z or an offset such as +01:00"},
      {"date-time", "2024-01-02T03:04:05.Z", "a fractional second carries at least one digit after the point"},
      {"date-time", "2024-01-02T03:04:05.", "a fractional second carries at least one digit after the point"},
      {"date-time", "2024-02-30T03:04:05Z", "day 30 does not exist in month 02 of year 2024, which has 29 days"},
      {"date-time", "2024-01-02T24:04:05Z", "hour 24 is not between 00 and 23"},
      {"date-time", "2024-01-02T23:60:05Z", "minute 60 is not between 00 and 59"},
      {"date-time", "2024-01-02T23:59:61Z", "second 61 is not between 00 and 60"},
      {"date-time", "2024-01-02T23:59:59+24:00", "offset hour 24 is not between 00 and 23"},
      {"date-time", "2024-01-02T23:59:59+01:60", "offset minute 60 is not between 00 and 59"},
      {"date-time", "2024-01-02T23:59:59+0100", "a date-time ends in Z or an offset such as +01:00"},
      // email
      {"email", "joe.bloggs@example.com", ""},
      {"email", "\"joe bloggs\"@example.com", ""},
      {"email", "\"a\\\"b\"@example.com", ""},
      {"email", "a..b@example.com", "the local part has no empty atom: it does not begin or end with a dot, or carry two in a row"},
      {"email", ".a@example.com", "the local part has no empty atom: it does not begin or end with a dot, or carry two in a row"},
      {"email", "a(b@example.com", "the local part cannot carry '(' outside quotes"},
      {"email", "\xc3\xa9@example.com", "the local part cannot carry '\xc3\xa9' outside quotes"},
      {"email", "joe@", "a mailbox names a domain after the @"},
      {"email", "x", "a mailbox is a local part, then @, then a domain"},
      {"email", "\"x\"y@example.com", "a mailbox is a local part, then @, then a domain"},
      {"email", "", "a mailbox is not empty"},
      {"email", "\"x", "a quoted local part is closed by a double quote"},
      {"email", "\"a\x01\"@x", "a quoted local part cannot carry byte 0x01 unescaped"},
      {"email", "\"a\\\x01\"@x", "a backslash in a quoted local part escapes one printable ASCII character"},
      {"email", "joe@[192.0.2.1]", ""},
      {"email", "joe@[IPv6:2001:db8::1]", ""},
      {"email", "joe@[ipv6:2001:db8::1]", ""},
      {"email", "joe@[ipv6:2001:db8:::1]", "the IPv6 address literal is not valid: an IPv6 address has at most two colons in a row"},
      {"email", "joe@[192.0.2.256]", "the IPv4 address literal is not valid: 256 is greater than 255"},
      {"email", "joe@[192.0.2.1", "an address literal is closed by ]"},
      {"email", "joe@[x-:abc]", "address literal tag \"x-\" is not letters, digits and hyphens ending in a letter or digit"},
      {"email", "joe@[tag:]", "a tagged address literal carries content after the colon"},
      {"email", "joe@[tag:a\\b]", "an address literal cannot carry '\\\\'"},
      {"email", "joe@[tag:abc]", ""},
      {"email", "joe@-example.com", "domain label \"-example\" begins or ends with a hyphen"},
      {"email", "joe@exa_mple.com", "domain label \"exa_mple\" carries '_'; a label is ASCII letters, digits and hyphens"},
      {"email", "joe@example..com", "the domain has no empty label: it does not begin or end with a dot, or carry two in a row"},
      {"email", "joe@localhost", ""},
      // hostname
      {"hostname", "www.example.com", ""},
      {"hostname", "123.456", ""},
      {"hostname", "example.com.", "a host name has no empty label: it does not begin or end with a dot, or carry two in a row"},
      {"hostname", "", "a host name is not empty"},
      {"hostname", label63 + ".com", ""},
      {"hostname", label63 + "a.com", "label \"" + label63 + "a\" is longer than 63 characters"},
      {"hostname", label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b'), ""},
      {"hostname", label63 + "." + label63 + "." + label63 + "." + std::string(63, 'b'),
       "a host name is at most 253 characters; this one is 255"},
      {"hostname", label63 + "." + label63 + "." + label63 + ".b" + std::string(61, 'b'),
       "a host name is at most 253 characters; this one is 254"},
      {"hostname", "-a.com", "label \"-a\" begins or ends with a hyphen"},
      {"hostname", "a_b.com", "label \"a_b\" carries '_'; a label is ASCII letters, digits and hyphens"},
      {"hostname", "\xe4\xbe\x8b.com", "label \"\xe4\xbe\x8b\" carries '\xe4\xbe\x8b'; a label is ASCII letters, digits and hyphens"},
      {"hostname", "a\xff.com", "label \"a\\xff\" carries '\xef\xbf\xbd'; a label is ASCII letters, digits and hyphens"},
      // ipv4
      {"ipv4", "192.168.0.1", ""},
      {"ipv4", "01.002.3.4", ""},
      {"ipv4", "256.1.1.1", "256 is greater than 255"},
      {"ipv4", "1.2.3", "an IPv4 address is four decimal numbers separated by dots"},
      {"ipv4", "1.2.3.4.5", "an IPv4 address is four decimal numbers separated by dots"},
      {"ipv4", "1.2.3.0004", "\"0004\" is not a decimal number of one to three digits"},
      {"ipv4", "1..3.4", "\"\" is not a decimal number of one to three digits"},
      {"ipv4", "1.2.3.a", "\"a\" is not a decimal number of one to three digits"},
      // ipv6
      {"ipv6", "::", ""},
      {"ipv6", "::1", ""},
      {"ipv6", "::ffff:192.0.2.1", ""},
      {"ipv6", "::192.0.2.1", ""},
      {"ipv6", "1:2:3:4:5:6:192.0.2.1", ""},
      {"ipv6", "2001:0db8:85a3:0000:0000:8a2e:0370:7334", ""},
      {"ipv6", "1::2::3", "\"::\" may appear only once in an IPv6 address"},
      {"ipv6", "1:2:3:4:5:6:7:8:9", "an IPv6 address without \"::\" writes exactly 8 groups; this one writes 9"},
      {"ipv6", "1:2:3:4:5:6:7", "an IPv6 address without \"::\" writes exactly 8 groups; this one writes 7"},
      {"ipv6", "fe80::1%eth0", "an IPv6 address carries no zone (%) and no prefix length (/)"},
      {"ipv6", "2001:db8::/32", "an IPv6 address carries no zone (%) and no prefix length (/)"},
      {"ipv6", "12345::1", "group \"12345\" is not one to four hexadecimal digits"},
      {"ipv6", "1:2:3::4:5:6:192.0.2.1", "an IPv6 address using \"::\" writes at most 5 other groups"},
      {"ipv6", "1:2:3:4::5:6:7:8", "an IPv6 address using \"::\" writes at most 7 other groups"},
      {"ipv6", "1:::2", "an IPv6 address has at most two colons in a row"},
      {"ipv6", "", "an IPv6 address is not empty"},
      {"ipv6", "1.2.3.4", "an IPv6 address is groups of hexadecimal digits separated by colons"},
      {"ipv6", "::1.2.3", "the IPv4 address ending it is not valid: an IPv4 address is four decimal numbers separated by dots"},
      {"ipv6", ":1::2", "group \"\" is not one to four hexadecimal digits"},
      // uuid
      {"uuid", "2EB8AA08-AA98-11EA-B4AA-73B441D16380", ""},
      {"uuid", "2eb8aa08-aa98-11ea-b4aa-73b441d16380", ""},
      {"uuid", "2eb8aa08-aa98-11ea-b4aa-73b441d1638",
       "a UUID is 32 hexadecimal digits in groups of 8-4-4-4-12 separated by hyphens"},
      {"uuid", "2eb8aa08-aa98-11ea-b4aa-73b441d163800",
       "a UUID is 32 hexadecimal digits in groups of 8-4-4-4-12 separated by hyphens"},
      {"uuid", "2eb8aa08aa98-11ea-b4aa-73b441d16380-",
       "a UUID is 32 hexadecimal digits in groups of 8-4-4-4-12 separated by hyphens"},
      // uri
      {"uri", "https://[2001:db8::1]:8443/path?q=1#frag", ""},
      {"uri", "http://[v1.x]/", ""},
      {"uri", "http://[v1.]/", "a future-version address literal is v, a hexadecimal version, a dot, then its address"},
      {"uri", "http://[vg.x]/", "a future-version address literal is v, a hexadecimal version, a dot, then its address"},
      {"uri", "http://[v1.a/b]/", "a bracketed host is closed by ]"},
      {"uri", "http://[v1.a b]/", "a future-version address literal cannot carry ' '"},
      {"uri", "http://[2001:db8::1/", "a bracketed host is closed by ]"},
      {"uri", "http://[::1]x/", "a bracketed host is followed only by a port"},
      {"uri", "http://[1:::1]/",
       "the bracketed host is not a valid IPv6 address: an IPv6 address has at most two colons in a row"},
      {"uri", "http://example.com:80a/", "port \"80a\" is not made of digits"},
      {"uri", "http://example.com:/", ""},
      {"uri", "http://exa mple.com/", "the host cannot carry ' ' unencoded"},
      {"uri", "http://example.com/a%2", "the path carries a % that does not open a two-digit hexadecimal escape"},
      {"uri", "http://example.com/a%zz", "the path carries a % that does not open a two-digit hexadecimal escape"},
      {"uri", "http://example.com/a%20b", ""},
      {"uri", "http://example.com/\xc3\xa9", "the path carries a character outside ASCII, which a URI percent-encodes"},
      {"uri", "http://us[er@example.com/", "the user information cannot carry '[' unencoded"},
      {"uri", "http://user:pw@example.com/", ""},
      {"uri", "http://example.com/?a=[1]", "the query cannot carry '[' unencoded"},
      {"uri", "http://example.com/#a#b", "the fragment cannot carry '#' unencoded"},
      {"uri", "http://example.com/#/a?b", ""},
      {"uri", "1http://example.com", "scheme \"1http\" does not begin with a letter"},
      {"uri", "ht_tp://example.com", "scheme \"ht_tp\" carries '_'; a scheme is letters, digits, +, - and ."},
      {"uri", "example.com", "a URI begins with a scheme followed by a colon, such as https:"},
      {"uri", ":x", "a URI begins with a scheme followed by a colon, such as https:"},
      {"uri", "mailto:joe@example.com", ""},
      {"uri", "urn:isbn:0451450523", ""},
      {"uri", "http:", ""},
      {"uri", "file:///etc/hosts", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(reason(c.format, c.value), c.want) << c.format << " " << c.value;
}

TEST(CheckTest, WrapsTheReasonWithValueAndFormat) {
  EXPECT_EQ(checked("email", "x"), "\"x\" is not a valid email: a mailbox is a local part, then @, then a domain");
  EXPECT_EQ(checked("ipv4", "a\"b"), "\"a\\\"b\" is not a valid ipv4: an IPv4 address is four decimal numbers separated by dots");
}

TEST(CheckNameTest, TheSetIsClosed) {
  const std::string refusal =
      "format \"duration\" is not supported; the supported formats are email, uri, hostname, ipv4, ipv6, uuid, date-time, date";
  EXPECT_EQ(CheckName("duration").Text(), refusal);
  EXPECT_EQ(checked("duration", "P1D"), refusal);
  EXPECT_EQ(CheckName("Email").Text(),
            "format \"Email\" is not supported; the supported formats are email, uri, hostname, ipv4, ipv6, uuid, date-time, date");
  for (const char* name : {"email", "uri", "hostname", "ipv4", "ipv6", "uuid", "date-time", "date"}) {
    EXPECT_FALSE(CheckName(name)) << name;
  }
}

// The suite's format files for the eight names. Our grammars depart from the suite in places;
// each departure is listed with its reason in testdata/suite_departures.tsv (format, the value as
// JSON, reason). An unlisted difference fails, and so does a listed one that no longer differs.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CheckTest, JSONSchemaTestSuiteFormats) {
  const fs::path dir = fs::path(VORLANE_TESTDATA_DIR) / "json-schema-test-suite/tests/draft2020-12/optional/format";
  std::map<std::string, std::string> departures;  // "format\tvalue" -> reason
  {
    std::istringstream lines(
        readFile(fs::path(VORLANE_SOURCE_DIR) / "pkg/validator/stringformat/testdata/suite_departures.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cols = strings::Split(line, "\t");
      ASSERT_EQ(cols.size(), 3u) << line;
      EXPECT_FALSE(cols[2].empty()) << "a departure needs its reason: " << line;
      departures[cols[0] + "\t" + cols[1]] = cols[2];
    }
    ASSERT_FALSE(departures.empty()) << "the list of departures was not read";
  }
  std::set<std::string> seen;
  int strings = 0;
  for (const char* format : {"email", "uri", "hostname", "ipv4", "ipv6", "uuid", "date-time", "date"}) {
    auto doc = json::Value::Parse(readFile(dir / (std::string(format) + ".json")));
    ASSERT_TRUE(doc.has_value()) << format;
    for (const json::Value& group : doc->Items()) {
      for (const json::Value& t : group.Find("tests")->Items()) {
        const json::Value& data = *t.Find("data");
        if (data.kind() != json::Value::Kind::kString) continue;  // a format constrains text only
        ++strings;
        const bool want = t.Find("valid")->BoolValue();
        Error err = Check(format, data.StringValue());
        const bool got = !err;
        const std::string key = std::string(format) + "\t" + data.JSON();
        const bool listed = departures.contains(key);
        seen.insert(key);
        if (listed) {
          EXPECT_NE(got, want) << "listed as a departure but agrees with the suite: " << key;
        } else {
          EXPECT_EQ(got, want) << "unlisted departure: " << key << " (" << t.Find("description")->StringValue()
                               << ")" << (err ? ": " + err.Text() : std::string());
        }
      }
    }
  }
  for (const auto& [key, why] : departures) EXPECT_TRUE(seen.contains(key)) << "listed but not in the suite: " << key;
  EXPECT_GT(strings, 200);
}

}  // namespace
}  // namespace vorlane::validator::stringformat
