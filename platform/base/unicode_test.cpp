#include "platform/base/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane::unicode {
namespace {

// Bit order of the oracle's class bits (tools/oracles/unicode).
bool (*const kClasses[])(Rune) = {IsPrint,  IsGraphic, IsSpace, IsLetter,  IsDigit, IsNumber, IsUpper,
                                  IsLower,  IsTitle,   IsPunct, IsControl, IsMark,  IsSymbol};
const char* const kClassNames[] = {"IsPrint", "IsGraphic", "IsSpace", "IsLetter",  "IsDigit", "IsNumber", "IsUpper",
                                   "IsLower", "IsTitle",   "IsPunct", "IsControl", "IsMark",  "IsSymbol"};

struct Facts {
  uint32_t bits = 0;
  int32_t upper = 0, lower = 0, title = 0, fold = 0;  // offsets from the rune
  bool operator==(const Facts&) const = default;
};

Facts factsOf(Rune r) {
  Facts f;
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    if (kClasses[i](r)) f.bits |= 1U << i;
  }
  f.upper = ToUpper(r) - r;
  f.lower = ToLower(r) - r;
  f.title = ToTitle(r) - r;
  f.fold = SimpleFold(r) - r;
  return f;
}

std::string describe(Rune r, const Facts& f) {
  std::ostringstream out;
  out << std::hex << "U+" << r << ":";
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    if (f.bits & (1U << i)) out << ' ' << kClassNames[i];
  }
  out << " upper U+" << r + f.upper << " lower U+" << r + f.lower << " title U+" << r + f.title << " fold U+"
      << r + f.fold;
  return out.str();
}

// Runes assigned after Unicode 13.0 (Go 1.19's tables) by DerivedAge.txt.
std::vector<bool> newerThan13() {
  std::vector<bool> newer(kMaxRune + 1, false);
  std::ifstream in("/usr/share/unicode/DerivedAge.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned lo = 0, hi = 0, major = 0, minor = 0;
    if (std::sscanf(line.c_str(), "%x..%x ; %u.%u", &lo, &hi, &major, &minor) != 4) {
      if (std::sscanf(line.c_str(), "%x ; %u.%u", &lo, &major, &minor) != 3) continue;
      hi = lo;
    }
    if (major > 13 || (major == 13 && minor > 0)) {
      for (unsigned c = lo; c <= hi && c <= static_cast<unsigned>(kMaxRune); ++c) newer[c] = true;
    }
  }
  return newer;
}

// Runes assigned by 13.0 whose data changed since, so that Go 1.19 rightly answers otherwise, with
// the reason. None today: between 13.0 and 15.0 no old rune changed in a way these functions see
// (U+1734's move from Mn to Mc, for one, stays inside M).
const std::map<Rune, std::string>& departures() {
  static const auto* kDepartures = new std::map<Rune, std::string>{};
  return *kDepartures;
}

TEST(UnicodeOracle, MatchesGoForEveryRuneOfUnicode13) {
  const std::vector<bool> newer = newerThan13();
  ASSERT_TRUE(newer[0x1FAE8]) << "DerivedAge.txt missing or unreadable";  // a 15.0 emoji

  const std::string oracle = VORLANE_BINARY_DIR "/oracles/unicode";
  FILE* pipe = popen(oracle.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << oracle;
  char version[32] = {};
  ASSERT_EQ(std::fscanf(pipe, "%31s", version), 1);
  EXPECT_STREQ(version, "13.0.0");

  std::vector<std::string> faults;
  std::set<Rune> departed;
  long long lo = 0, hi = 0;
  Facts go;
  Rune covered = -4;
  while (std::fscanf(pipe, "%lld %lld %u %d %d %d %d", &lo, &hi, &go.bits, &go.upper, &go.lower, &go.title,
                     &go.fold) == 7) {
    covered = static_cast<Rune>(hi);
    for (auto r = static_cast<Rune>(lo); r <= static_cast<Rune>(hi); ++r) {
      if (r >= 0 && r <= kMaxRune && newer[static_cast<size_t>(r)]) continue;
      const Facts ours = factsOf(r);
      if (ours == go) continue;
      if (departures().contains(r)) {
        departed.insert(r);
        continue;
      }
      if (faults.size() < 20) faults.push_back("ours " + describe(r, ours) + "\n  go " + describe(r, go));
      else if (faults.size() == 20) faults.emplace_back("...");
    }
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(covered, kMaxRune + 3) << "oracle output cut short";
  for (const auto& f : faults) ADD_FAILURE() << f;
  // A listed departure that no longer differs is stale.
  for (const auto& [r, why] : departures()) {
    EXPECT_TRUE(departed.contains(r)) << std::hex << "U+" << r << " (" << why << ") no longer differs";
  }
}

// Runes new since 13.0 show that the tables carry 15.0, which the oracle cannot check.
TEST(UnicodeTables, CarryUnicode15) {
  EXPECT_EQ(Version(), "15.0.0");
  struct Case {
    Rune r;
    bool letter, upper, lower, mark, symbol;
    Rune toUpper, toLower, fold;
  };
  const Case cases[] = {
      {0x2C2F, true, true, false, false, false, 0x2C2F, 0x2C5F, 0x2C5F},   // Glagolitic, 14.0
      {0x2C5F, true, false, true, false, false, 0x2C2F, 0x2C5F, 0x2C2F},
      {0xA7C0, true, true, false, false, false, 0xA7C0, 0xA7C1, 0xA7C1},   // Latin Old Polish O, 14.0
      {0x10570, true, true, false, false, false, 0x10570, 0x10597, 0x10597},  // Vithkuqi, 14.0
      {0x1E030, true, false, false, false, false, 0x1E030, 0x1E030, 0x1E030},  // Cyrillic modifier, 15.0
      {0x11F00, false, false, false, true, false, 0x11F00, 0x11F00, 0x11F00},  // Kawi sign, 15.0
      {0x1FAE8, false, false, false, false, true, 0x1FAE8, 0x1FAE8, 0x1FAE8},  // shaking face, 15.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.r);
    EXPECT_EQ(IsLetter(c.r), c.letter);
    EXPECT_EQ(IsUpper(c.r), c.upper);
    EXPECT_EQ(IsLower(c.r), c.lower);
    EXPECT_EQ(IsMark(c.r), c.mark);
    EXPECT_EQ(IsSymbol(c.r), c.symbol);
    EXPECT_TRUE(IsPrint(c.r));
    EXPECT_EQ(ToUpper(c.r), c.toUpper);
    EXPECT_EQ(ToLower(c.r), c.toLower);
    EXPECT_EQ(SimpleFold(c.r), c.fold);
  }
}

// The committed tables are exactly what the generator writes from the installed database.
TEST(UnicodeTables, GeneratorReproducesCommittedFile) {
  const std::string out = VORLANE_BINARY_DIR "/unicode_tables_regenerated.cpp";
  const std::string cmd = "/usr/bin/python3 " VORLANE_SOURCE_DIR "/scripts/gen_unicode_tables.py --output " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string committed = slurp(VORLANE_SOURCE_DIR "/platform/base/unicode_tables.cpp");
  ASSERT_FALSE(committed.empty());
  EXPECT_TRUE(committed == slurp(out)) << "run /usr/bin/python3 scripts/gen_unicode_tables.py";
  std::remove(out.c_str());
}

}  // namespace
}  // namespace vorlane::unicode
