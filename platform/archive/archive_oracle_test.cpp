// The tar writer's bytes, the gzip writer's output and both readers' verdicts against Go's
// archive/tar and compress/gzip. The one departure: an empty gzip input is Go's io.EOF and our
// unexpected end, a failure either way.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/archive/gzip.h"
#include "platform/archive/tar.h"
#include "platform/base/sha256.h"
#include "platform/base/strings.h"
#include "platform/http/oracle_test.h"

namespace vorlane::archive {
namespace {

using vorlane::testing::AskHTTPOracle;
using vorlane::testing::OracleRequest;

struct Entry {
  std::string name, type = "reg";
  int64_t mode = 0644;
  std::string linkname, content;
};

TarType typeOf(const std::string& t) {
  if (t == "dir") return TarType::kDirectory;
  if (t == "symlink") return TarType::kSymlink;
  if (t == "hardlink") return TarType::kHardLink;
  return TarType::kRegular;
}

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string specOf(const std::vector<Entry>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); i++) {
    const auto& e = entries[i];
    if (i > 0) out += ",";
    out += "{\"name\":" + jsonString(e.name) + ",\"type\":" + jsonString(e.type) + ",\"mode\":" + std::to_string(e.mode) +
           ",\"linkname\":" + jsonString(e.linkname) + ",\"content\":" + jsonString(e.content) + "}";
  }
  return out + "]";
}

Result<std::string> ours(const std::vector<Entry>& entries) {
  std::string out;
  os::StringWriter sw(out);
  TarWriter w(sw);
  for (const auto& e : entries) {
    if (Error err = w.WriteEntry({e.name, typeOf(e.type), e.mode, e.linkname}, e.content)) return std::unexpected(err);
  }
  if (Error err = w.Close()) return std::unexpected(err);
  return out;
}

const std::string kD60 = std::string(60, 'd');

std::vector<std::vector<Entry>> headerSets() {
  return {
      {{.name = "entity.yaml", .content = "kind: Component\n"}},
      {{.name = std::string(99, 'a')}, {.name = std::string(100, 'b')}, {.name = std::string(101, 'c')}},
      {{.name = kD60 + "/" + std::string(90, 'f'), .content = "split"}},
      {{.name = std::string(155, 'p') + "/" + std::string(100, 'n')}},
      {{.name = std::string(156, 'p') + "/n"}},
      {{.name = "a/" + std::string(100, 'n')}},
      {{.name = kD60 + "/" + std::string(39, 'e') + "/"}},
      {{.name = "d\xc3\xa9j\xc3\xa0/vu.txt", .content = "accents"}},
      {{.name = "\xe6\x97\xa5\xe6\x9c\xac/" + std::string(120, 'x')}},
      {{.name = "dir/", .type = "dir", .mode = 0755}, {.name = "dir/file", .mode = 0600, .content = std::string(1025, 'z')}},
      {{.name = "link", .type = "symlink", .mode = 0777, .linkname = "target"}},
      {{.name = "link", .type = "symlink", .mode = 0777, .linkname = std::string(101, 't')}},
      {{.name = "hard", .type = "hardlink", .linkname = "entity.yaml"}},
      {{.name = "l\xc3\xaenk", .type = "symlink", .mode = 0777, .linkname = "t\xc3\xa0rget"}},
      {{.name = "x/./y/../z"}, {.name = "/abs"}, {.name = ""}},
      {{.name = std::string(300, 'q') + "/"}},
  };
}

TEST(TarOracleTest, WriterBytesEqualGoArchiveTar) {
  auto sets = headerSets();
  std::vector<std::string> requests, got;
  for (const auto& set : sets) {
    requests.push_back(OracleRequest("tar", {specOf(set)}));
    auto t = ours(set);
    got.push_back(t ? "ok " + hex::EncodeToString(*t) : "error");
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) {
    std::string w = want[i].starts_with("error") ? "error" : want[i];
    EXPECT_EQ(got[i], w) << "set " << i << " first name " << sets[i][0].name.substr(0, 40);
  }
}

TEST(GzipOracleTest, GoReadsOurGzip) {
  std::vector<std::string> inputs = {"", "a", std::string(100000, 'x'), "The quick brown fox\n"};
  std::string mixed;
  for (int i = 0; i < 70000; i++) mixed += static_cast<char>((i * 2654435761u) >> 24);
  inputs.push_back(mixed);
  std::vector<std::string> requests, got;
  for (const auto& in : inputs) {
    Bytes z = Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(in.data()), in.size())).value();
    requests.push_back(OracleRequest("gunzip", {std::string(z.begin(), z.end())}));
    got.push_back("ok " + hex::EncodeToString(in));
  }
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << "input " << i;
}

// A raw header block with the given fields and a correct checksum (magic chosen by the caller).
std::string rawHeader(std::string_view name, char flag, size_t size, std::string_view magic, std::string_view version) {
  std::string b(512, '\0');
  std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 100));
  std::memcpy(b.data() + 100, "0000644", 7);
  std::memcpy(b.data() + 108, "0000000", 7);
  std::memcpy(b.data() + 116, "0000000", 7);
  char sz[16];
  std::snprintf(sz, sizeof sz, "%011zo", size);
  std::memcpy(b.data() + 124, sz, 11);
  std::memcpy(b.data() + 136, "00000000000", 11);
  b[156] = flag;
  std::memcpy(b.data() + 257, magic.data(), magic.size());
  std::memcpy(b.data() + 263, version.data(), version.size());
  unsigned sum = 0;
  for (size_t i = 0; i < 512; i++) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(b[i]);
  char cs[8];
  std::snprintf(cs, sizeof cs, "%06o", sum);
  std::memcpy(b.data() + 148, cs, 6);
  b[154] = '\0';
  b[155] = ' ';
  return b;
}

std::string padded(std::string s) {
  s.append((512 - s.size() % 512) % 512, '\0');
  return s;
}

std::string memberLine(const TarMember& m) {
  const char* typ = "other";
  switch (m.Type) {
    case TarType::kRegular: typ = "reg"; break;
    case TarType::kDirectory: typ = "dir"; break;
    case TarType::kSymlink: typ = "symlink"; break;
    case TarType::kHardLink: typ = "hardlink"; break;
    case TarType::kOther: break;
  }
  auto sum = sha256::Sum256(std::span<const uint8_t>(m.Content.data(), m.Content.size()));
  char mode[16];
  std::snprintf(mode, sizeof mode, "%o", m.Mode);
  return hex::EncodeToString(m.Name) + "/" + typ + "/" + mode + "/" + std::to_string(m.Content.size()) + "/" +
         hex::EncodeToString(m.Linkname) + "/" + hex::EncodeToString(std::span<const uint8_t>(sum.data(), 4));
}

// Our reader's answer in the oracle's form: the members, then "end" or "error".
std::string readVerdict(const std::string& data) {
  os::BytesReader src(data);
  std::vector<std::string> parts;
  auto r = TarReader::Open(src);
  if (!r) return "error";
  while (true) {
    auto m = (*r)->Next();
    if (!m) {
      parts.push_back("error");
      break;
    }
    if (!*m) {
      parts.push_back("end");
      break;
    }
    parts.push_back(memberLine(**m));
  }
  return strings::Join(parts, ",");
}

TEST(TarOracleTest, DamagedArchivesGetTheSameVerdicts) {
  std::string good = ours({{.name = "a.txt", .content = std::string(700, 'a')},
                           {.name = std::string(120, 'L'), .content = "pax"},
                           {.name = "dir/", .type = "dir", .mode = 0755}})
                         .value();
  std::string badSum = good;
  badSum[148] = '1';
  std::string gnuLong = rawHeader("././@LongLink", 'L', 151, "ustar ", " ") + padded(std::string(150, 'g') + '\0') +
                        rawHeader(std::string(100, 'g'), '0', 2, "ustar ", " ") + padded("hi") + std::string(1024, '\0');
  std::string typeNul = rawHeader("old.txt", '\0', 3, "ustar", "00") + padded("old") +
                        rawHeader("olddir/", '\0', 0, "ustar", "00") + std::string(1024, '\0');
  std::string paxExtra = padded(rawHeader("PaxHeaders.0/f", 'x', 27, "ustar", "00") +
                                std::string("27 path=renamed-by-pax.txt\n")) +
                         rawHeader("f", '0', 1, "ustar", "00") + padded("p") + std::string(1024, '\0');
  std::string paxBadLen = padded(rawHeader("PaxHeaders.0/f", 'x', 12, "ustar", "00") + std::string("99 path=x\n\0\0", 12)) +
                          rawHeader("f", '0', 1, "ustar", "00") + padded("p") + std::string(1024, '\0');
  struct Case {
    std::string name, data;
  };
  std::vector<Case> cases = {
      {"good", good},
      {"truncated in a header", good.substr(0, 300)},
      {"truncated in content", good.substr(0, 900)},
      {"no end blocks", good.substr(0, good.size() - 1024)},
      {"one end block", good.substr(0, good.size() - 512)},
      {"bad checksum", badSum},
      {"trailing garbage", good + "garbage after the end"},
      {"two archives back to back", good + good},
      {"typeflag NUL", typeNul},
      {"GNU long name", gnuLong},
      {"PAX path record", paxExtra},
      {"PAX record with a wrong length", paxBadLen},
      {"empty", ""},
  };
  std::vector<std::string> requests;
  for (const auto& c : cases) requests.push_back(OracleRequest("tarread", {c.data}));
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ("ok " + readVerdict(cases[i].data), want[i]) << cases[i].name;
  }
}

TEST(GzipOracleTest, DamagedStreamsGetTheSameVerdicts) {
  auto gz = [](std::string_view s) {
    Bytes b = Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size())).value();
    return std::string(b.begin(), b.end());
  };
  std::string good = gz("the content of the stream, long enough to be worth compressing, compressing");
  std::string badCRC = good;
  badCRC[badCRC.size() - 6] ^= 1;
  struct Case {
    std::string name, data;
  };
  std::vector<Case> cases = {
      {"good", good},
      {"concatenated", good + gz(" and more")},
      {"truncated", good.substr(0, good.size() / 2)},
      {"no trailer", good.substr(0, good.size() - 8)},
      {"bad CRC", badCRC},
      {"trailing garbage", good + "trailing garbage!"},
      {"short trailing garbage", good + "abc"},
      {"not gzip", "plain text that is long enough"},
      {"empty", ""},
  };
  std::vector<std::string> requests;
  for (const auto& c : cases) requests.push_back(OracleRequest("gunzip", {c.data}));
  auto want = AskHTTPOracle(requests);
  ASSERT_EQ(want.size(), requests.size()) << "the Go oracle did not answer";
  for (size_t i = 0; i < cases.size(); i++) {
    auto got = Gunzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cases[i].data.data()), cases[i].data.size()));
    std::string ours = got ? "ok " + hex::EncodeToString(std::span<const uint8_t>(got->data(), got->size())) : "error: " + got.error().Text();
    // Go's empty stream is io.EOF; ours an unexpected end: both are failures.
    if (cases[i].name == "empty") {
      EXPECT_FALSE(got);
      EXPECT_TRUE(want[i].starts_with("error")) << want[i];
      continue;
    }
    EXPECT_EQ(ours, want[i]) << cases[i].name;
  }
}

}  // namespace
}  // namespace vorlane::archive
