#include "platform/archive/gzip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/os/errors.h"

namespace vorlane::archive {
namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes gz(std::string_view s) { return Gzip(bytesOf(s)).value(); }

TEST(GzipWriterTest, HeaderIsFixedAndOutputDeterministic) {
  Bytes a = gz("hello, hello, hello");
  // magic, deflate, no flags, mtime 0, no extra flags at the default level, OS 255.
  const Bytes header = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
  ASSERT_GE(a.size(), header.size() + 8);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 10), header);
  EXPECT_EQ(a, gz("hello, hello, hello"));
  // The trailer: CRC-32 and length, little-endian.
  Bytes trailer(a.end() - 8, a.end());
  EXPECT_EQ(trailer[4], 19);
  EXPECT_EQ(trailer[5] | trailer[6] | trailer[7], 0);
}

TEST(GzipWriterTest, StreamedWritesEqualOneWrite) {
  std::string big;
  for (int i = 0; i < 200000; i++) big += static_cast<char>('a' + (i * 7919) % 26);
  std::string out;
  os::StringWriter sw(out);
  GzipWriter w(sw);
  for (size_t i = 0; i < big.size(); i += 1000) ASSERT_FALSE(w.Write(std::string_view(big).substr(i, 1000)));
  ASSERT_FALSE(w.Close());
  EXPECT_EQ(bytesOf(out), gz(big));
  EXPECT_TRUE(w.Write("more"));
}

TEST(GzipWriterTest, SystemGzipReadsIt) {
  Bytes z = gz("read by another implementation\n");
  std::string path = ::testing::TempDir() + "/gzip_test.gz";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(z.data(), 1, z.size(), f);
  std::fclose(f);
  FILE* p = popen(("gzip -dc " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  size_t n = std::fread(buf, 1, sizeof buf, p);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(std::string(buf, n), "read by another implementation\n");
}

TEST(GzipReaderTest, RoundTripsAndConcatenatedMembers) {
  struct Case {
    std::string name;
    Bytes input;
    std::string want;
  };
  Bytes two = gz("first ");
  Bytes second = gz("second");
  two.insert(two.end(), second.begin(), second.end());
  Bytes withEmpty = gz("");
  Bytes x = gz("x");
  withEmpty.insert(withEmpty.end(), x.begin(), x.end());
  std::vector<Case> cases = {
      {"empty content", gz(""), ""},
      {"text", gz("some text"), "some text"},
      {"two members", two, "first second"},
      {"empty member then one", withEmpty, "x"},
  };
  for (const auto& c : cases) {
    auto got = Gunzip(c.input);
    ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
    EXPECT_EQ(textOf(*got), c.want) << c.name;
  }
}

TEST(GzipReaderTest, DamagedInputsGiveTheirVerdicts) {
  Bytes good = gz("the content of a member, long enough to matter");
  auto flip = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0x55;
    return b;
  };
  auto append = [&](std::string_view tail) {
    Bytes b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case {
    std::string name;
    Bytes input;
    const Error* want;
  };
  std::vector<Case> cases = {
      {"empty input", {}, &os::ErrUnexpectedEOF()},
      {"not gzip", bytesOf("plain text, not compressed at all"), &ErrGzipHeader()},
      {"bad CRC", flip(good.size() - 8), &ErrGzipChecksum()},
      {"bad length", flip(good.size() - 1), &ErrGzipChecksum()},
      {"bad method", flip(2), &ErrGzipHeader()},
      {"garbage after a member", append("0123456789abcdef"), &ErrGzipHeader()},
      {"a few bytes after a member", append("abc"), &os::ErrUnexpectedEOF()},
      {"zeros after a member", append(std::string(16, '\0')), &ErrGzipHeader()},
  };
  for (const auto& c : cases) {
    auto got = Gunzip(c.input);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(Is(got.error(), *c.want)) << c.name << ": " << got.error().Text();
  }
  // Every cut short of the whole stream is an unexpected end.
  for (size_t cut = 1; cut < good.size(); cut++) {
    auto got = Gunzip(std::span<const uint8_t>(good.data(), cut));
    ASSERT_FALSE(got) << "cut at " << cut;
    EXPECT_TRUE(Is(got.error(), os::ErrUnexpectedEOF())) << "cut at " << cut << ": " << got.error().Text();
  }
}

TEST(GzipReaderTest, CorruptDeflateData) {
  // A member header followed by a block of the reserved type 3.
  Bytes b = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto got = Gunzip(b);
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), ErrFlateCorrupt())) << got.error().Text();
}

TEST(GzipReaderTest, CapOnDecompressedBytes) {
  Bytes z = gz(std::string(10000, 'a'));
  EXPECT_TRUE(Gunzip(z, {.MaxBytes = 10000}));
  auto over = Gunzip(z, {.MaxBytes = 9999});
  ASSERT_FALSE(over);
  const auto* lim = As<LimitError>(over.error());
  ASSERT_NE(lim, nullptr);
  EXPECT_EQ(over.error().Text(), "gzip: more than 9999 decompressed bytes");
  // The output grows to the cap and not past it.
  auto whole = Gunzip(gz(std::string(1000000, 'a')), {.MaxBytes = 1000000});
  ASSERT_TRUE(whole) << whole.error().Text();
  EXPECT_EQ(whole->size(), 1000000u);
  EXPECT_LE(whole->capacity(), 1000000u);
}

// n zero bytes compressed: small on the compressed side, large once read.
class ZerosGzipSource final : public os::Reader {
 public:
  explicit ZerosGzipSource(size_t n) {
    os::StringWriter sw(out_);
    GzipWriter w(sw);
    std::string zeros(1 << 16, '\0');
    for (size_t done = 0; done < n; done += zeros.size()) (void)w.Write(zeros);
    (void)w.Close();
    src_.emplace(out_);
  }
  Result<size_t> Read(std::span<uint8_t> buf) override { return src_->Read(buf); }

 private:
  std::string out_;
  std::optional<os::BytesReader> src_;
};

TEST(GzipReaderTest, StreamsALargeBodyInSmallReads) {
  constexpr size_t kSize = 64 << 20;
  ZerosGzipSource src(kSize);
  GzipReader r(src, {.MaxBytes = kSize});
  uint8_t buf[4096];
  uint64_t total = 0;
  while (true) {
    auto n = r.Read(buf);
    ASSERT_TRUE(n) << n.error().Text();
    if (*n == 0) break;
    total += *n;
  }
  EXPECT_EQ(total, kSize);
  auto again = r.Read(buf);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u);
}

}  // namespace
}  // namespace vorlane::archive
