// Differential tests against Go's strconv (tools/oracles/strconv): every query is answered by
// both sides and the answer lines must match byte for byte.
//
// Known departures, kept out of the tables: Atoi is compared with ParseInt(s, 10, 32) because our
// int is 32 bits; quoting skips runes assigned after Unicode 13.0 (Go 1.19's tables; ours are
// 15.0), which Go escapes as unassigned.

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/strconv.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::strconv {
namespace {

std::string toHex(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string fromHex(std::string_view s) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out += static_cast<char>(nibble(s[i]) * 16 + nibble(s[i + 1]));
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double fromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

std::string hexBits(uint64_t b) {
  char buf[17];
  auto r = std::to_chars(buf, buf + sizeof buf, b, 16);
  return std::string(buf, r.ptr);
}

// Our side of the protocol (see the oracle's header comment).
std::string answer(const std::string& line) {
  std::vector<std::string> f = fields(line);
  auto arg = [&](size_t i) { return i < f.size() ? fromHex(f[i]) : std::string(); };
  const std::string& op = f[0];
  if (op == "pf") {
    int bitSize = std::stoi(f[1]);
    Result<double> r = ParseFloat(arg(2), bitSize);
    double v = r.has_value() ? *r : As<NumError>(r.error())->Float;
    uint64_t bits = bitSize == 32 ? [&] {
      float x = static_cast<float>(v);
      uint32_t b;
      std::memcpy(&b, &x, sizeof b);
      return uint64_t{b};
    }() : bitsOf(v);
    return (r.has_value() ? "ok " : "err ") + hexBits(bits) +
           (r.has_value() ? "" : " " + r.error().Text());
  }
  if (op == "pi" || op == "atoi") {
    Result<int64_t> r = op == "pi" ? ParseInt(arg(3), std::stoi(f[1]), std::stoi(f[2])) : [&] {
      Result<int> a = Atoi(arg(1));
      return a.has_value() ? Result<int64_t>(*a) : std::unexpected(a.error());
    }();
    if (r.has_value()) return "ok " + std::to_string(*r);
    return "err " + std::to_string(As<NumError>(r.error())->Int) + " " + r.error().Text();
  }
  if (op == "pu") {
    Result<uint64_t> r = ParseUint(arg(3), std::stoi(f[1]), std::stoi(f[2]));
    if (r.has_value()) return "ok " + std::to_string(*r);
    return "err " + std::to_string(As<NumError>(r.error())->Uint) + " " + r.error().Text();
  }
  if (op == "pb") {
    Result<bool> r = ParseBool(arg(1));
    if (r.has_value()) return "ok " + FormatBool(*r);
    return "err false " + r.error().Text();
  }
  if (op == "ff") {
    return FormatFloat(fromBits(std::stoull(f[4], nullptr, 16)), f[1][0], std::stoi(f[2]),
                       std::stoi(f[3]));
  }
  if (op == "fi") return FormatInt(std::stoll(f[2]), std::stoi(f[1]));
  if (op == "fu") return FormatUint(std::stoull(f[2]), std::stoi(f[1]));
  if (op == "q") return Quote(arg(1));
  if (op == "qa") return QuoteToASCII(arg(1));
  if (op == "qg") return QuoteToGraphic(arg(1));
  if (op == "qr") return QuoteRune(std::stoi(f[1]));
  if (op == "qra") return QuoteRuneToASCII(std::stoi(f[1]));
  if (op == "qrg") return QuoteRuneToGraphic(std::stoi(f[1]));
  if (op == "cb") return CanBackquote(arg(1)) ? "true" : "false";
  if (op == "uq") {
    Result<std::string> r = Unquote(arg(1));
    return r.has_value() ? "ok " + toHex(*r) : "err " + r.error().Text();
  }
  if (op == "uc") {
    const std::string text = arg(2);
    Result<UnquotedChar> r = UnquoteChar(text, static_cast<char>(std::stoi(f[1])));
    if (!r.has_value()) return "err " + r.error().Text();
    return "ok " + std::to_string(r->value) + (r->multibyte ? " true " : " false ") + toHex(r->tail);
  }
  return "unknown " + op;
}

// Runs the oracle over the queries and reports each line where the answers differ.
void compareWithGo(const std::vector<std::string>& queries) {
  const std::string oracle = VORLANE_BINARY_DIR "/oracles/strconv";
  ASSERT_EQ(access(oracle.c_str(), X_OK), 0) << "oracle not built: " << oracle;
  char path[] = "/tmp/vorlane_strconv_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream in(path, std::ios::binary);
    for (const std::string& q : queries) in << q << '\n';
  }
  std::string cmd = oracle + " < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string all;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  int status = pclose(p);
  std::remove(path);
  ASSERT_EQ(status, 0);
  std::vector<std::string> lines;
  for (size_t i = 0, j; i < all.size(); i = j + 1) {
    j = all.find('\n', i);
    if (j == std::string::npos) j = all.size();
    lines.push_back(all.substr(i, j - i));
  }
  ASSERT_EQ(lines.size(), queries.size());
  int mismatches = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    std::string ours = answer(queries[i]);
    if (ours != lines[i] && ++mismatches <= 25) {
      ADD_FAILURE() << "query: " << queries[i] << "\n  go:  " << lines[i] << "\n  ours: " << ours;
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << queries.size() << " queries";
}

std::string pf(int bitSize, std::string_view s) {
  return "pf " + std::to_string(bitSize) + " " + toHex(s);
}

// The exact decimal expansion of v with trailing zeros removed, in scientific form.
std::string exactDecimal(long double v) {
  std::string buf(1400, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, 1200);
  std::string s(buf.data(), r.ptr);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e), exp = s.substr(e);
  while (mant.back() == '0') mant.pop_back();
  if (mant.back() == '.') mant.pop_back();
  return mant + exp;
}

// Decimal texts at, just below and just above the midpoint of lo and hi, and the far-out variant
// whose deciding digit lies beyond the kept digits.
void addHalfway(std::vector<std::string>& q, int bitSize, long double lo, long double hi) {
  std::string mid = exactDecimal((lo + hi) / 2);
  size_t e = mid.find('e');
  std::string mant = mid.substr(0, e), exp = mid.substr(e);
  if (mant.find('.') == std::string::npos) mant += '.';
  q.push_back(pf(bitSize, mid));
  q.push_back(pf(bitSize, mant + "0000000001" + exp));
  q.push_back(pf(bitSize, mant + std::string(900, '0') + "1" + exp));
  // Just below: decrement the last digit (the midpoint's last digit is 5, never 0).
  std::string below = mant;
  below.back() = static_cast<char>(below.back() - 1);
  q.push_back(pf(bitSize, below + "9999999999" + exp));
  q.push_back(pf(bitSize, below + std::string(900, '9') + exp));
}

TEST(StrconvOracleTest, ParseFloat) {
  std::vector<std::string> q;
  const char* fixed[] = {
      "0", "-0", "+0", "0.0", "-0e10", "1", "-1", "+1.5", ".5", "5.", "1e5", "1E5", "1e+05",
      "1e-05", "1e010", "1.e5", ".e5", "e5", ".", "+", "-", "", " 1", "1 ", "1e", "1e+", "1e-",
      "1x", "0x", "0x1", "0x1.8", "0x1p0", "0X1P-2", "0x.8p1", "0x1.fffffffffffffp1023",
      "0x1.fffffffffffff7p1023", "0x1.fffffffffffff8p1023", "0x1p1024", "0x1p-1074", "0x1p-1075",
      "0x1.0000000000001p-1075", "0x1p-1076", "0x1.8p-1074", "0x1.fffffep127", "0x1.ffffffp127",
      "0x1p-149", "0x1p-150", "0x1.000002p-150", "0x0p0", "-0x0p0", "0x1.000000000000000001p0",
      "0x10000000000000008p0", "0x10000000000000018p0", "0xp0", "0x.p0", "0x1e", "0x1e2", "0x1p",
      "1_000", "1_000.5", "_1", "1_", "1__0", "1_.5", "1._5", "1e1_0", "1e_10", "0x_1p0",
      "0x1_p0", "0x1_0p0", "0x1p1_0", "0_1", "00.5", "0b1", "0o7", "inf", "Inf", "+Inf", "-inf",
      "INFINITY", "-Infinity", "infinit", "infx", "infinityx", "in", "nan", "NaN", "NAN", "+nan",
      "-nan", "nanx", "1.5e400", "-1e400", "1e308", "1e309", "1e-400", "4.9e-324", "5e-324",
      "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
      "2.2250738585072012e-308", "1.7976931348623157e308", "1.7976931348623158e308",
      "1.7976931348623159e308", "179769313486231580793728971405301e276",
      "3.4028234663852886e38", "3.4028235677973366e38", "3.4028235677973367e38", "3.5e38",
      "1.401298464324817e-45", "7.006492321624085e-46", "7.006492321624086e-46", "1e-46",
      "1.17549435e-38", "16777217", "9007199254740993", "9007199254740992.5", "1e23",
      "8.589973e9", "0.1", "0.3", "123456789012345678901234567890", "1e99999999", "1e-99999999",
      "0.000000000000000000000000000000000000000000001e45", "12a", "1.2.3", "--1", "+-1", "1e+-1",
      "\xff", "1\n",
  };
  for (const char* s : fixed) {
    q.push_back(pf(64, s));
    q.push_back(pf(32, s));
  }
  std::mt19937_64 rng(20240611);
  auto randDigits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  // Random decimal texts: short and long mantissas over the whole exponent range.
  for (int i = 0; i < 1500; ++i) {
    int nd = i % 10 == 0 ? 700 + static_cast<int>(rng() % 300) : 1 + static_cast<int>(rng() % 25);
    std::string m = randDigits(nd);
    int exp = static_cast<int>(rng() % 700) - 360;
    std::string s = (rng() % 2 ? "-" : "") + m.substr(0, 1) + "." + m.substr(1) + "e" + std::to_string(exp);
    q.push_back(pf(i % 3 == 0 ? 32 : 64, s));
  }
  // Random bit patterns: the shortest text, and exact midpoints with their neighbours.
  for (int i = 0; i < 800; ++i) {
    double d = fromBits(rng());
    if (!std::isfinite(d)) continue;
    d = std::fabs(d);
    q.push_back(pf(64, FormatFloat(d, 'g', -1, 64)));
    addHalfway(q, 64, d, std::nextafter(d, HUGE_VAL));
    uint32_t b32 = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &b32, sizeof f);
    if (!std::isfinite(f)) continue;
    f = std::fabs(f);
    q.push_back(pf(32, FormatFloat(f, 'g', -1, 32)));
    addHalfway(q, 32, f, std::nextafter(f, HUGE_VALF));
  }
  // Subnormals and the boundaries of both formats.
  for (int i = 0; i < 200; ++i) {
    double d = fromBits(rng() % (uint64_t{1} << 53));
    addHalfway(q, 64, d, std::nextafter(d, HUGE_VAL));
    uint32_t b = static_cast<uint32_t>(rng() % (1u << 24));
    float f;
    std::memcpy(&f, &b, sizeof f);
    addHalfway(q, 32, f, std::nextafter(f, HUGE_VALF));
  }
  addHalfway(q, 64, 1.7976931348623157e308L, 1.7976931348623157e308L + 0x1p970L);
  addHalfway(q, 32, 3.40282347e38f, 3.40282347e38L + 0x1p104L);
  addHalfway(q, 64, 0, 0x1p-1074L);
  addHalfway(q, 32, 0, 0x1p-149L);
  // Hexadecimal mantissas of random length and exponent.
  for (int i = 0; i < 300; ++i) {
    static constexpr char kHex[] = "0123456789abcdefABCDEF";
    std::string m;
    int n = 1 + static_cast<int>(rng() % 20);
    for (int j = 0; j < n; ++j) m += kHex[rng() % 22];
    m.insert(rng() % (m.size() + 1), ".");
    if (m == ".") m = "1";
    int exp = static_cast<int>(rng() % 2400) - 1200;
    q.push_back(pf(i % 2 ? 32 : 64, "0x" + m + "p" + std::to_string(exp)));
  }
  // Random texts over the grammar's alphabet: mostly invalid, sometimes not.
  const std::string alphabet = "0123456789._eE+-xXpPabfinINFtyA";
  for (int i = 0; i < 1500; ++i) {
    std::string s;
    int n = 1 + static_cast<int>(rng() % 10);
    for (int j = 0; j < n; ++j) s += alphabet[rng() % alphabet.size()];
    q.push_back(pf(i % 2 ? 32 : 64, s));
  }
  compareWithGo(q);
}

TEST(StrconvOracleTest, FormatFloat) {
  std::vector<std::string> q;
  auto add = [&](double d, char fmt, int prec, int bitSize) {
    q.push_back(std::string("ff ") + fmt + " " + std::to_string(prec) + " " + std::to_string(bitSize) +
                " " + hexBits(bitsOf(d)));
  };
  const double fixed[] = {0.0, -0.0, 1, -1, 0.1, 0.5, 1.5, 2.5, 0.125, 0.375, 100, 1e6, 1e21, 1e23,
                          123456, 1234567, 0.0001, 0.00001, 0.000012345, 1e-7, 5e-324, 2.225e-308,
                          1.7976931348623157e308, 3.4028234663852886e38, 1.401298464324817e-45,
                          HUGE_VAL, -HUGE_VAL, NAN, 9.5, 0.95, 0.0095, 999999.5, 9999999, 1e15, 1e16,
                          1e17, 5e-5, 8.589973e9, 3.14159265358979, 16777216, 16777217};
  const char fmts[] = {'e', 'E', 'f', 'g', 'G', 'b', 'x', 'X', 'z'};
  const int precs[] = {-1, 0, 1, 2, 3, 5, 6, 10, 15, 17, 20, 40};
  for (double d : fixed) {
    for (char fmt : fmts) {
      for (int prec : precs) {
        add(d, fmt, prec, 64);
        add(d, fmt, prec, 32);
      }
    }
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2500; ++i) {
    uint64_t b = rng();
    if (i % 4 == 1) b &= (uint64_t{1} << 63) | ((uint64_t{1} << 53) - 1);  // subnormal
    if (i % 4 == 2) b = (b & 0xC00FFFFFFFFFFFFF) | (uint64_t{0x3F0 + rng() % 32} << 52);  // near 1
    double d = fromBits(b);
    int bitSize = i % 3 == 0 ? 32 : 64;
    char fmt = fmts[rng() % 8];
    add(d, fmt, -1, bitSize);
    add(d, fmt, static_cast<int>(rng() % 25), bitSize);
    add(d, 'g', -1, bitSize);
  }
  // Exact ties at a given precision: small dyadic values with few digits.
  for (int i = 0; i < 400; ++i) {
    double d = static_cast<double>(rng() % 100000) / static_cast<double>(1 << (1 + rng() % 12));
    int digits = static_cast<int>(rng() % 8);
    add(d, 'f', digits, 64);
    add(d, 'e', digits, 64);
    add(d, 'g', digits + 1, 64);
    add(d, 'f', digits, 32);
  }
  compareWithGo(q);
}

TEST(StrconvOracleTest, Integers) {
  std::vector<std::string> q;
  const char* texts[] = {"", "0", "-0", "+0", "1", "-1", "+", "-", "12a", "0x", "0x1f", "0X1F",
                         "0b101", "0B2", "0o17", "0O8", "017", "08", "0_7", "1_000", "1__000",
                         "_1", "1_", "0x_1f", "0x1f_", "0b_1", "-0x80", "127", "128", "-128",
                         "-129", "255", "256", "32767", "-32768", "2147483647", "2147483648",
                         "-2147483648", "-2147483649", "4294967295", "4294967296",
                         "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                         "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                         "99999999999999999999999", "zz", "ZZ", "1e3", " 1", "1 ", "+-1", "\xff" "1"};
  const int bases[] = {0, 2, 8, 10, 16, 36, 1, 37, -1};
  const int sizes[] = {0, 8, 16, 32, 64, 65, -1};
  for (const char* t : texts) {
    for (int base : bases) {
      for (int size : sizes) {
        q.push_back("pi " + std::to_string(base) + " " + std::to_string(size) + " " + toHex(t));
        q.push_back("pu " + std::to_string(base) + " " + std::to_string(size) + " " + toHex(t));
      }
    }
    q.push_back("atoi " + toHex(t));
  }
  std::mt19937_64 rng(99);
  for (int i = 0; i < 500; ++i) {
    int64_t v = static_cast<int64_t>(rng()) >> (rng() % 64);
    int base = 2 + static_cast<int>(rng() % 35);
    q.push_back("fi " + std::to_string(base) + " " + std::to_string(v));
    q.push_back("fu " + std::to_string(base) + " " + std::to_string(static_cast<uint64_t>(v)));
    std::string text = FormatInt(v, base);
    q.push_back("pi " + std::to_string(base) + " " + std::to_string(8 << (rng() % 4)) + " " + toHex(text));
  }
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True", "0", "f", "F", "FALSE", "false",
                        "False", "tRUE", "yes", "", "2"}) {
    q.push_back("pb " + toHex(t));
  }
  compareWithGo(q);
}

TEST(StrconvOracleTest, Quoting) {
  std::vector<std::string> q;
  // Runes whose classes agree between Unicode 13.0 and 15.0.
  const Rune runes[] = {0,      7,      9,      10,     13,     27,      ' ',     '"',    '\'',
                        '\\',   '`',    'a',    '~',    0x7F,   0x80,    0x9F,    0xA0,   0xAD,
                        0xE9,   0x3B1,  0x300,  0x1680, 0x2000, 0x200B,  0x2028,  0x202F, 0x3000,
                        0x4E16, 0xD7FF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFE,  0x1F600, 0x1F468,
                        0x10FFFF, 0xD800, 0xDFFF, 0x110000, -1};
  std::mt19937_64 rng(5);
  std::vector<std::string> texts = {"", "abc", "\a\b\f\n\r\t\v", "\xff", "\xc3", "\xe2\x82",
                                    "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "a`b",
                                    "\xef\xbb\xbf", "tab\there"};
  for (int i = 0; i < 300; ++i) {
    std::string s;
    int n = static_cast<int>(rng() % 6);
    for (int j = 0; j < n; ++j) {
      if (rng() % 4 == 0) {
        s += static_cast<char>(rng() % 256);
      } else {
        Rune r = runes[rng() % (sizeof runes / sizeof runes[0])];
        if (r >= 0 && r <= 0x10FFFF && (r < 0xD800 || r > 0xDFFF)) {
          // Encoded by hand so that the table does not depend on the encoder under test.
          if (r < 0x80) {
            s += static_cast<char>(r);
          } else if (r < 0x800) {
            s += static_cast<char>(0xC0 | (r >> 6));
            s += static_cast<char>(0x80 | (r & 0x3F));
          } else if (r < 0x10000) {
            s += static_cast<char>(0xE0 | (r >> 12));
            s += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (r & 0x3F));
          } else {
            s += static_cast<char>(0xF0 | (r >> 18));
            s += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (r & 0x3F));
          }
        }
      }
    }
    texts.push_back(s);
  }
  for (const std::string& s : texts) {
    for (const char* op : {"q", "qa", "qg", "cb"}) q.push_back(std::string(op) + " " + toHex(s));
    // Round trips through the three quote kinds, and the raw text itself.
    q.push_back("uq " + toHex(Quote(s)));
    q.push_back("uq " + toHex(QuoteToASCII(s)));
    q.push_back("uq " + toHex("`" + s + "`"));
    q.push_back("uq " + toHex("\"" + s + "\""));
    q.push_back("uq " + toHex("'" + s + "'"));
  }
  for (Rune r : runes) {
    for (const char* op : {"qr", "qra", "qrg"}) q.push_back(std::string(op) + " " + std::to_string(r));
  }
  const char* quoted[] = {"\"\"", "\"", "''", "'a'", "'ab'", "'\\''", "'\"'", "\"'\"", "\"\\'\"",
                          "\"\\\"\"", "'\\\"'", "\"\\x41\\101\\u00e9\\U0001F600\"", "\"\\xff\"",
                          "'\\xff'", "'\\377'", "'\\400'", "\"\\400\"", "\"\\8\"", "\"\\ud800\"",
                          "\"\\U00110000\"", "\"\\UFFFFFFFF\"", "\"\\u12\"", "\"\\x4\"", "\"\\q\"",
                          "\"a\nb\"", "`a\nb`", "`a\r\nb`", "`a`b`", "`\xff`", "\"a\"b\"", "\"\\",
                          "'\xe2\x82\xac'", "'\xff'", "'\\u20ac'", "x", "\"abc", "`abc", "a\"",
                          "\"\\a\\b\\f\\n\\r\\t\\v\\\\\""};
  for (const char* s : quoted) q.push_back("uq " + toHex(s));
  const char* chars[] = {"", "a", "\\", "\\n", "\\x41rest", "\\u00e9", "\\U0001F600x", "\\101",
                         "\\'", "\\\"", "'", "\"", "\xe2\x82\xac!", "\xff", "\\z", "\\12"};
  for (const char* s : chars) {
    for (int quote : {0, int{'\''}, int{'"'}}) q.push_back("uc " + std::to_string(quote) + " " + toHex(s));
  }
  compareWithGo(q);
}

// Ranges of runes assigned after Unicode 13.0, from the Unicode data files: Go 1.19 does not know
// them, so their quoting differs by design.
std::vector<std::pair<Rune, Rune>> runesNewerThan13() {
  std::vector<std::pair<Rune, Rune>> out;
  std::ifstream in("/usr/share/unicode/DerivedAge.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    double age = std::atof(line.c_str() + semi + 1);
    if (age <= 13.0) continue;
    Rune lo = static_cast<Rune>(std::stol(line, nullptr, 16));
    size_t dots = line.find("..");
    Rune hi = dots != std::string::npos && dots < semi
                  ? static_cast<Rune>(std::stol(line.substr(dots + 2), nullptr, 16))
                  : lo;
    out.emplace_back(lo, hi);
  }
  return out;
}

TEST(StrconvOracleTest, QuotingAllPlanes) {
  std::vector<std::pair<Rune, Rune>> newer = runesNewerThan13();
  VORLANE_REQUIRE_PEER(!newer.empty(), "/usr/share/unicode/DerivedAge.txt", testsupport::FromDebian("unicode-data"));
  auto isNewer = [&](Rune r) {
    for (auto [lo, hi] : newer) {
      if (r >= lo && r <= hi) return true;
    }
    return false;
  };
  std::vector<std::string> q;
  std::mt19937_64 rng(13);
  for (int i = 0; i < 3000; ++i) {
    // Half from the whole code space, half from the crowded first planes.
    Rune r = static_cast<Rune>(i % 2 ? rng() % 0x110000 : rng() % 0x20000);
    if (isNewer(r)) continue;
    for (const char* op : {"qr", "qra", "qrg"}) q.push_back(std::string(op) + " " + std::to_string(r));
  }
  compareWithGo(q);
}

}  // namespace
}  // namespace vorlane::strconv
