#include "platform/archive/tar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/archive/gzip.h"

namespace vorlane::archive {
namespace {

struct TarEntry {
  TarHeader header;
  std::string content;
};

std::string writeTar(const std::vector<TarEntry>& entries) {
  std::string out;
  os::StringWriter sw(out);
  TarWriter w(sw);
  for (const auto& e : entries) {
    Error err = w.WriteEntry(e.header, e.content);
    EXPECT_FALSE(err) << e.header.Name << ": " << err.Text();
  }
  EXPECT_FALSE(w.Close());
  return out;
}

Result<std::vector<TarMember>> readTar(std::string_view data, TarLimits limits = {}) {
  return ReadTar(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()), limits);
}

std::string field(const std::string& block, size_t off, size_t len) {
  std::string f = block.substr(off, len);
  return f.substr(0, f.find('\0'));
}

const std::string kName100 = std::string(100, 'n');
const std::string kSplittable = std::string(60, 'd') + "/" + std::string(80, 'f');     // 141 bytes
const std::string kUnsplittable = std::string(20, 'd') + "/" + std::string(101, 'f');  // name part too long

TEST(TarWriterTest, ChoosesUstarOrPaxAsGoDoes) {
  struct Case {
    std::string name;
    TarHeader header;
    bool pax;
  };
  std::vector<Case> cases = {
      {"short", {.Name = "entity.yaml"}, false},
      {"100 bytes", {.Name = kName100}, false},
      {"101 bytes, split at a slash", {.Name = kSplittable}, false},
      {"101 bytes without a split", {.Name = std::string(101, 'n')}, true},
      {"name part past 100", {.Name = kUnsplittable}, true},
      {"non-ASCII", {.Name = "d\xc3\xa9j\xc3\xa0.txt"}, true},
      {"long link target", {.Name = "l", .Type = TarType::kSymlink, .Linkname = std::string(101, 't')}, true},
      {"directory", {.Name = "dir/", .Type = TarType::kDirectory, .Mode = 0755}, false},
  };
  for (const auto& c : cases) {
    std::string tar = writeTar({{c.header, ""}});
    ASSERT_GE(tar.size(), 1536u) << c.name;
    std::string first = tar.substr(0, 512);
    EXPECT_EQ(first[156] == 'x', c.pax) << c.name;
    EXPECT_EQ(tar.size(), c.pax ? 2048u + 512 : 1536u) << c.name;
    // The fixed fields of the member's own header.
    std::string h = c.pax ? tar.substr(1024, 512) : first;
    EXPECT_EQ(field(h, 257, 6), "ustar") << c.name;
    EXPECT_EQ(h.substr(263, 2), "00") << c.name;
    EXPECT_EQ(field(h, 108, 8), "0000000") << c.name;
    EXPECT_EQ(field(h, 136, 12), "00000000000") << c.name;
    EXPECT_EQ(field(h, 265, 32), "") << c.name;
    EXPECT_EQ(field(h, 329, 8), "0000000") << c.name;
  }
}

TEST(TarWriterTest, UstarFieldsAndChecksum) {
  std::string tar = writeTar({{{.Name = kSplittable}, "abc"}});
  std::string h = tar.substr(0, 512);
  EXPECT_EQ(field(h, 0, 100), std::string(80, 'f'));
  EXPECT_EQ(field(h, 345, 155), std::string(60, 'd'));
  EXPECT_EQ(field(h, 100, 8), "0000644");
  EXPECT_EQ(field(h, 124, 12), "00000000003");
  EXPECT_EQ(h[156], '0');
  unsigned sum = 0;
  for (size_t i = 0; i < 512; i++) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  char want[8];
  std::snprintf(want, sizeof want, "%06o", sum);
  EXPECT_EQ(h.substr(148, 8), std::string(want) + std::string("\0 ", 2));
  EXPECT_EQ(tar.substr(512, 3), "abc");
  EXPECT_EQ(tar.size(), 512u + 512 + 1024);
}

TEST(TarWriterTest, PaxHeaderNameAndRecords) {
  std::string name = "a/b/d\xc3\xa9j\xc3\xa0.txt";
  std::string tar = writeTar({{{.Name = name}, "x"}});
  std::string x = tar.substr(0, 512);
  EXPECT_EQ(field(x, 0, 100), "a/b/PaxHeaders.0/dj.txt");
  std::string rec = "path=" + name + "\n";
  std::string want = std::to_string(rec.size() + 3) + " " + rec;
  EXPECT_EQ(tar.substr(512, want.size()), want);
  EXPECT_EQ(field(tar.substr(1024, 512), 0, 100), "a/b/dj.txt");
}

TEST(TarWriterTest, RefusesWhatNoFormatHolds) {
  std::string out;
  os::StringWriter sw(out);
  struct Case {
    std::string name;
    TarHeader header;
    std::string content;
  };
  std::vector<Case> cases = {
      {"NUL in name", {.Name = std::string("a\0b", 3)}, ""},
      {"regular with trailing slash", {.Name = "a/"}, ""},
      {"directory with content", {.Name = "d", .Type = TarType::kDirectory}, "x"},
      {"other type", {.Name = "fifo", .Type = TarType::kOther}, ""},
      {"mode out of range", {.Name = "m", .Mode = 010000000}, ""},
  };
  for (const auto& c : cases) {
    TarWriter w(sw);
    EXPECT_TRUE(w.WriteEntry(c.header, c.content)) << c.name;
  }
}

TEST(TarReaderTest, ReadsBackWhatTheWriterWrote) {
  std::vector<TarEntry> entries = {
      {{.Name = "entity.yaml"}, "kind: Component\n"},
      {{.Name = kName100}, std::string(513, 'z')},
      {{.Name = kSplittable}, "split"},
      {{.Name = kUnsplittable}, "pax"},
      {{.Name = "d\xc3\xa9j\xc3\xa0.txt", .Mode = 0600}, "accents"},
      {{.Name = "dir/", .Type = TarType::kDirectory, .Mode = 0755}, ""},
      {{.Name = "link", .Type = TarType::kSymlink, .Mode = 0777, .Linkname = std::string(150, 't')}, ""},
      {{.Name = "hard", .Type = TarType::kHardLink, .Linkname = "entity.yaml"}, ""},
      {{.Name = "empty"}, ""},
  };
  auto got = readTar(writeTar(entries));
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const auto& m = (*got)[i];
    const auto& e = entries[i];
    EXPECT_EQ(m.Name, e.header.Name) << i;
    EXPECT_EQ(m.Type, e.header.Type) << i;
    EXPECT_EQ(m.Mode, e.header.Mode) << i;
    EXPECT_EQ(m.Linkname, e.header.Linkname) << i;
    EXPECT_EQ(std::string(m.Content.begin(), m.Content.end()), e.content) << i;
  }
}

TEST(TarReaderTest, EmptyStreamHasNoMembers) {
  auto got = readTar("");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE(got->empty());
  auto onlyEnd = readTar(std::string(1024, '\0'));
  ASSERT_TRUE(onlyEnd) << onlyEnd.error().Text();
  EXPECT_TRUE(onlyEnd->empty());
}

TEST(TarReaderTest, DamagedArchives) {
  std::string good = writeTar({{{.Name = "a.txt"}, std::string(700, 'a')}, {{.Name = "b.txt"}, "b"}});
  std::string badSum = good;
  badSum[148] = '7';
  std::string badSecond = good;
  badSecond[512 * 3 + 148] ^= 1;
  struct Case {
    std::string name;
    std::string input;
    const Error* want;
  };
  std::vector<Case> cases = {
      {"cut inside content", good.substr(0, 900), &os::ErrUnexpectedEOF()},
      {"cut inside a header", good.substr(0, 1536 + 100), &os::ErrUnexpectedEOF()},
      {"bad checksum, first header", badSum, &ErrTarHeader()},
      {"bad checksum, second header", badSecond, &ErrTarHeader()},
      {"not tar", std::string(2048, 'q'), &ErrTarHeader()},
  };
  for (const auto& c : cases) {
    auto got = readTar(c.input);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(Is(got.error(), *c.want)) << c.name << ": " << got.error().Text();
  }
}

TEST(TarReaderTest, CapsNameThePassedLimit) {
  std::string many = writeTar({{{.Name = "1"}, "a"}, {{.Name = "2"}, "b"}, {{.Name = "3"}, "c"}});
  std::string big = writeTar({{{.Name = "big"}, std::string(5000, 'b')}});
  std::string longName = writeTar({{{.Name = std::string(300, 'n')}, ""}});
  std::string longLink = writeTar({{{.Name = "l", .Type = TarType::kSymlink, .Linkname = std::string(300, 't')}, ""}});
  std::string hugePax = writeTar({{{.Name = std::string(900 << 10, 'p')}, ""}});
  struct Case {
    std::string name;
    std::string input;
    TarLimits limits;
    std::string want;
  };
  std::vector<Case> cases = {
      {"members", many, {.MaxMembers = 2}, "tar: more than 2 members"},
      {"content", big, {.MaxBytes = 4999}, "tar: more than 4999 content bytes"},
      // refused at the header from the size it declares, before its data (cut short here) is read
      {"declared content", big.substr(0, 512 + 100), {.MaxBytes = 4999}, "tar: more than 4999 content bytes"},
      {"name", longName, {.MaxNameBytes = 200}, "tar: more than 200 name bytes"},
      {"link", longLink, {.MaxNameBytes = 200}, "tar: more than 200 link target bytes"},
      {"header", hugePax, {.MaxNameBytes = 8 << 20, .MaxHeaderBytes = 100 << 10},
       "tar: more than 102400 header bytes in one member"},
  };
  for (const auto& c : cases) {
    auto got = readTar(c.input, c.limits);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), c.want) << c.name;
    EXPECT_NE(As<LimitError>(got.error()), nullptr) << c.name;
  }
  EXPECT_TRUE(readTar(many, {.MaxMembers = 3}));
  EXPECT_TRUE(readTar(big, {.MaxBytes = 5000}));
  EXPECT_TRUE(readTar(hugePax, {.MaxNameBytes = 8 << 20}));
}

TEST(TarReaderTest, ReadsADecompressedBundleStream) {
  std::string tar = writeTar({{{.Name = "entity.yaml"}, "kind: Feature\n"}, {{.Name = "files/a"}, "A"}});
  Bytes z = Gzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(tar.data()), tar.size())).value();
  os::BytesReader src(z);
  GzipReader gz(src);
  auto r = TarReader::Open(gz);
  ASSERT_TRUE(r) << r.error().Text();
  std::vector<std::string> names;
  while (true) {
    auto m = (*r)->Next();
    ASSERT_TRUE(m) << m.error().Text();
    if (!*m) break;
    names.push_back((*m)->Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"entity.yaml", "files/a"}));
}

}  // namespace
}  // namespace vorlane::archive
