// The zip reader's caps and the refusals where it departs from Go's archive/zip (the agreement is
// zip_oracle_test.cpp). Archives are made by Python's zipfile, then patched where a case needs a
// header no writer makes.

#include <gtest/gtest.h>

#include "platform/archive/gzip.h"
#include "platform/archive/zip.h"
#include "platform/base/hex.h"
#include "platform/testsupport/peer.h"

namespace vorlane::archive {
namespace {

// An archive made by the Python lines, which see `zipfile` and add members to the ZipFile `z`.
Bytes zipTestMake(const std::string& members) {
  const std::string script =
      "import io, sys, zipfile\n"
      "buf = io.BytesIO()\n"
      "z = zipfile.ZipFile(buf, 'w', compression=zipfile.ZIP_DEFLATED)\n" +
      members +
      "\nz.close()\n"
      "sys.stdout.write(buf.getvalue().hex())\n";
  auto out = testsupport::RunWithInput("/usr/bin/python3 -", script);
  if (!out) return {};
  auto bytes = hex::DecodeString(*out);
  return bytes ? *bytes : Bytes{};
}

uint32_t zipTestU32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void zipTestPut32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The offsets of every header with the signature.
std::vector<size_t> zipTestHeaders(const Bytes& b, uint32_t signature) {
  std::vector<size_t> out;
  for (size_t i = 0; i + 4 <= b.size(); i++) {
    if (zipTestU32(b, i) == signature) out.push_back(i);
  }
  return out;
}

TEST(ZipReader, EntriesInDirectoryOrderWithTypesAndBodies) {
  Bytes z = zipTestMake(
      "z.writestr('b/', '')\n"
      "z.writestr('b/x.txt', 'x' * 5000)\n"
      "z.writestr(zipfile.ZipInfo('a.txt'), 'stored')\n");
  ASSERT_FALSE(z.empty()) << "needs /usr/bin/python3";
  auto zip = ZipReader::Open(z);
  ASSERT_TRUE(zip) << zip.error().Text();
  ASSERT_EQ(zip->Entries().size(), 3u);
  EXPECT_EQ(zip->Entries()[0].Name, "b/");
  EXPECT_EQ(zip->Entries()[0].Type, ZipType::kDirectory);
  EXPECT_EQ(zip->Entries()[1].Size, 5000u);
  EXPECT_EQ(zip->Entries()[1].Method, 8);
  EXPECT_EQ(zip->Entries()[2].Method, 0);
  auto body = ReadZipEntry(*zip, 1);
  ASSERT_TRUE(body);
  EXPECT_EQ(std::string(body->begin(), body->end()), std::string(5000, 'x'));
}

TEST(ZipReader, CapsNameTheirLimit) {
  Bytes bomb = zipTestMake("z.writestr('zeros', b'\\0' * (4 << 20))\nz.writestr('more', b'\\0' * (4 << 20))\n");
  Bytes many = zipTestMake("for i in range(50):\n    z.writestr('f%d' % i, 'x')\n");
  Bytes longName = zipTestMake("z.writestr('n' * 300, 'x')\n");
  ASSERT_FALSE(bomb.empty() || many.empty() || longName.empty()) << "needs /usr/bin/python3";
  struct Case {
    const char* name;
    const Bytes* archive;
    ZipLimits limits;
    std::string text;
  };
  const Case cases[] = {
      {"declared sizes past the cap", &bomb, {.MaxBytes = 1 << 20}, "zip: more than 1048576 decompressed bytes"},
      {"entries past the cap", &many, {.MaxEntries = 49}, "zip: more than 49 entries"},
      {"a name past the cap", &longName, {.MaxNameBytes = 299}, "zip: more than 299 name bytes"},
  };
  for (const Case& c : cases) {
    auto zip = ZipReader::Open(*c.archive, c.limits);
    ASSERT_FALSE(zip) << c.name;
    EXPECT_EQ(zip.error().Text(), c.text) << c.name;
    EXPECT_NE(As<LimitError>(zip.error()), nullptr) << c.name;
  }
  // At the caps themselves everything reads.
  EXPECT_TRUE(ZipReader::Open(many, {.MaxEntries = 50}));
  EXPECT_TRUE(ZipReader::Open(longName, {.MaxNameBytes = 300}));
}

TEST(ZipReader, BodiesOfOneReaderShareTheByteCap) {
  Bytes z = zipTestMake("z.writestr('a', b'\\0' * 600000)\nz.writestr('b', b'\\0' * 600000)\n");
  ASSERT_FALSE(z.empty());
  // The declared sizes fit a cap the two bodies read twice do not.
  auto zip = ZipReader::Open(z, {.MaxBytes = 1500000});
  ASSERT_TRUE(zip);
  EXPECT_TRUE(ReadZipEntry(*zip, 0));
  EXPECT_TRUE(ReadZipEntry(*zip, 1));
  auto again = ReadZipEntry(*zip, 0);
  ASSERT_FALSE(again);
  EXPECT_NE(As<LimitError>(again.error()), nullptr);
}

TEST(ZipReader, BodyLongerThanRecordedIsRefused) {
  Bytes z = zipTestMake("z.writestr('zeros', b'\\0' * 100000)\n");
  ASSERT_FALSE(z.empty());
  // A bomb that lies about its size: the directory says 10 bytes.
  for (size_t dir : zipTestHeaders(z, 0x02014b50)) zipTestPut32(z, dir + 24, 10);
  auto zip = ZipReader::Open(z);
  ASSERT_TRUE(zip);
  auto body = ReadZipEntry(*zip, 0);
  ASSERT_FALSE(body);
  EXPECT_TRUE(Is(body.error(), ErrZipFormat()));
}

TEST(ZipReader, RefusalsThatDepartFromGo) {
  Bytes plain = zipTestMake("z.writestr('secret.txt', 'not really encrypted')\n");
  ASSERT_FALSE(plain.empty());
  struct Case {
    const char* name;
    std::function<void(Bytes&)> patch;
    Error want;
    std::string text;
  };
  const Case cases[] = {
      {"the encryption flag",
       [](Bytes& b) {
         for (size_t at : zipTestHeaders(b, 0x02014b50)) b[at + 8] |= 0x01;
       },
       ErrZipEncrypted(), "zip: encrypted entry: \"secret.txt\""},
      {"a recorded CRC of zero",
       [](Bytes& b) {
         for (size_t at : zipTestHeaders(b, 0x02014b50)) zipTestPut32(b, at + 16, 0);
       },
       ErrZipChecksum(), "zip: checksum error"},
      {"another method",
       [](Bytes& b) {
         for (size_t at : zipTestHeaders(b, 0x02014b50)) b[at + 10] = 14;  // LZMA
       },
       ErrZipAlgorithm(), "zip: unsupported compression algorithm: \"secret.txt\" uses method 14"},
  };
  for (const Case& c : cases) {
    Bytes z = plain;
    c.patch(z);
    auto zip = ZipReader::Open(z);
    ASSERT_TRUE(zip) << c.name;
    auto body = ReadZipEntry(*zip, 0);
    ASSERT_FALSE(body) << c.name;
    EXPECT_TRUE(Is(body.error(), c.want)) << c.name;
    EXPECT_EQ(body.error().Text(), c.text) << c.name;
  }
}

TEST(ZipReader, EntryCountMustMatchTheDirectory) {
  Bytes z = zipTestMake("z.writestr('a', 'a')\nz.writestr('b', 'b')\n");
  ASSERT_FALSE(z.empty());
  auto end = zipTestHeaders(z, 0x06054b50);
  ASSERT_EQ(end.size(), 1u);
  z[end[0] + 10] = 3;  // three records promised, two written
  auto zip = ZipReader::Open(z);
  ASSERT_FALSE(zip);
  EXPECT_TRUE(Is(zip.error(), ErrZipFormat()));
}

TEST(ZipReader, NotAZip) {
  for (const std::string& text : {std::string(), std::string("PK"), std::string(100, 'x')}) {
    Bytes b(text.begin(), text.end());
    auto zip = ZipReader::Open(b);
    ASSERT_FALSE(zip);
    EXPECT_TRUE(Is(zip.error(), ErrZipFormat()));
  }
}

}  // namespace
}  // namespace vorlane::archive
