#include "platform/base/fmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane {

// The counterparts of the oracle's own types, named so that %T agrees: main.Str, *main.Err.
namespace main {

struct Str {
  std::string s;
  std::string String() const { return "<" + s + ">"; }
};
fmt::Arg FormatArg(const Str& v) { return fmt::String(v.s, "main.Str"); }

class Err final : public ErrorNode {
 public:
  explicit Err(std::string s) : s_(std::move(s)) {}
  std::string Text() const override { return s_; }

 private:
  std::string s_;
};

}  // namespace main

namespace {

// ---- the case language shared with tools/oracles/fmt ----

struct Case {
  char mode = 'f';
  std::string format;
  std::vector<fmt::Arg> args;
};

// Owns what the arguments of the parsed cases borrow.
struct Pool {
  std::deque<std::string> texts;
  std::deque<main::Str> strs;
  std::deque<Error> errors;
  std::string_view Keep(std::string s) { return texts.emplace_back(std::move(s)); }
};

std::string_view goTypeName(std::string_view t) {
  if (t == "any") return "interface {}";
  return t;  // string int int32 error float64 bool
}

class CaseParser {
 public:
  CaseParser(std::string_view s, Pool& pool) : s_(s), pool_(pool) {}

  bool Parse(Case& c, std::string& err) {
    std::string mode = word();
    if (mode.size() != 1) return fail(err, "bad mode");
    c.mode = mode[0];
    if (c.mode == 'f' || c.mode == 'e') {
      skipSpace();
      if (!quoted(c.format)) return fail(err, "bad format");
    }
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size()) break;
      fmt::Arg a;
      if (!value(a)) return fail(err, "bad value at " + std::to_string(pos_));
      c.args.push_back(std::move(a));
    }
    return true;
  }

 private:
  static bool fail(std::string& err, std::string msg) {
    err = std::move(msg);
    return false;
  }

  void skipSpace() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }

  std::string word() {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != ' ' && s_[pos_] != ')') ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  bool quoted(std::string& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      if (e == 'n') {
        out += '\n';
      } else if (e == 't') {
        out += '\t';
      } else if (e == 'r') {
        out += '\r';
      } else if (e == 'x') {
        if (pos_ + 2 > s_.size()) return false;
        out += static_cast<char>(std::stoi(std::string(s_.substr(pos_, 2)), nullptr, 16));
        pos_ += 2;
      } else {
        out += e;
      }
    }
    return false;
  }

  bool items(std::vector<fmt::Arg>& out) {
    for (;;) {
      skipSpace();
      if (pos_ < s_.size() && s_[pos_] == ')') {
        ++pos_;
        return true;
      }
      fmt::Arg a;
      if (!value(a)) return false;
      out.push_back(std::move(a));
    }
  }

  bool value(fmt::Arg& a) {
    skipSpace();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '"') {
      std::string s;
      if (!quoted(s)) return false;
      a = fmt::String(pool_.Keep(std::move(s)));
      return true;
    }
    if (c == '(') {
      ++pos_;
      return compound(a);
    }
    if ((c == 'b' || c == 'e' || c == 'S') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {
      ++pos_;
      std::string s;
      if (!quoted(s)) return false;
      if (c == 'b') {
        a = fmt::ByteString(pool_.Keep(std::move(s)));
      } else if (c == 'e') {
        a = fmt::MakeArg(pool_.errors.emplace_back(Error::Make<main::Err>(std::move(s))));
      } else {
        a = fmt::MakeArg(pool_.strs.emplace_back(main::Str{std::move(s)}));
      }
      return true;
    }
    std::string w = word();
    if (w == "nil" || w == "enil") {
      a = fmt::Nil();
      return true;
    }
    if (w == "true" || w == "false") {
      a = fmt::Bool(w == "true");
      return true;
    }
    size_t colon = w.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = w.substr(0, colon), num = w.substr(colon + 1);
    if (kind == "f64" || kind == "f32") {
      double f = std::strtod(num.c_str(), nullptr);
      if (kind == "f32") {
        a = fmt::Float(std::strtof(num.c_str(), nullptr), 32);
      } else {
        a = fmt::Float(f, 64);
      }
      return true;
    }
    static const std::map<std::string, std::string_view> kNames = {
        {"i", "int"},     {"i8", "int8"},   {"i16", "int16"},   {"i32", "int32"}, {"i64", "int64"},
        {"u", "uint"},    {"u8", "uint8"},  {"u16", "uint16"},  {"u32", "uint32"}, {"u64", "uint64"}};
    auto name = kNames.find(kind);
    if (name == kNames.end()) return false;
    if (kind[0] == 'u') {
      a = fmt::Uint(std::strtoull(num.c_str(), nullptr, 0), name->second);
    } else {
      a = fmt::Int(std::strtoll(num.c_str(), nullptr, 0), name->second);
    }
    return true;
  }

  bool compound(fmt::Arg& a) {
    skipSpace();
    std::string head = word();
    if (head == "list") {
      skipSpace();
      std::string_view elem = goTypeName(pool_.Keep(word()));
      std::vector<fmt::Arg> list;
      if (!items(list)) return false;
      a = fmt::List(pool_.Keep("[]" + std::string(elem)), std::move(list), elem);
      return true;
    }
    if (head == "map") {
      skipSpace();
      std::string_view key = goTypeName(pool_.Keep(word()));
      skipSpace();
      std::string_view val = goTypeName(pool_.Keep(word()));
      std::vector<fmt::Arg> flat;
      if (!items(flat)) return false;
      std::vector<std::pair<fmt::Arg, fmt::Arg>> entries;
      for (size_t i = 0; i + 1 < flat.size(); i += 2) entries.emplace_back(flat[i], flat[i + 1]);
      a = fmt::Map(pool_.Keep("map[" + std::string(key) + "]" + std::string(val)), std::move(entries), val);
      return true;
    }
    if (head == "T") {
      std::vector<fmt::Arg> fields;
      if (!items(fields) || fields.size() != 2) return false;
      a = fmt::Struct("main.T", {{"Name", fields[0]}, {"Other", fields[1]}});
      return true;
    }
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
  Pool& pool_;
};

std::string run(const Case& c) {
  switch (c.mode) {
    case 'f':
      return fmt::Format(c.format, c.args);
    case 'e':
      return fmt::FormatError(c.format, c.args).Text();
    case 'p':
      return fmt::FormatPrint(c.args, false);
    case 'l':
      return fmt::FormatPrint(c.args, true);
    default:
      return "?mode";
  }
}

std::string fromHex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<std::string> readCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Formats one case line with our engine.
std::string ours(const std::string& line) {
  Pool pool;
  Case c;
  std::string err;
  if (!CaseParser(line, pool).Parse(c, err)) return "PARSE: " + err;
  return run(c);
}

// What Go's fmt makes of each case line, in order; an answer of the oracle's own ("ERR ...") is
// kept as it is. The oracle skips nothing, so its answers line up with the lines.
void askGo(const std::vector<std::string>& lines, const std::string& inputName, std::vector<std::string>& out) {
  const std::string oracle = std::string(VORLANE_BINARY_DIR) + "/oracles/fmt";
  const std::string inputPath = std::string(VORLANE_BINARY_DIR) + "/" + inputName;
  {
    std::ofstream input(inputPath);
    for (const std::string& line : lines) input << line << "\n";
  }
  FILE* pipe = popen((oracle + " < " + inputPath).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0) << "oracle failed: " << oracle;
  std::istringstream answers(output);
  for (std::string answer; std::getline(answers, answer);) {
    out.push_back(answer.starts_with("ERR") ? answer : fromHex(answer));
  }
  ASSERT_EQ(out.size(), lines.size());
}

TEST(FmtOracleTest, MatchesGo) {
  const std::string cases = std::string(VORLANE_SOURCE_DIR) + "/platform/base/testdata/fmt_cases.txt";
  std::vector<std::string> lines = readCases(cases);
  ASSERT_GT(lines.size(), 100u);
  std::vector<std::string> answers;
  ASSERT_NO_FATAL_FAILURE(askGo(lines, "fmt_oracle_input.txt", answers));
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_FALSE(answers[i].starts_with("ERR")) << lines[i] << ": " << answers[i];
    EXPECT_EQ(ours(lines[i]), answers[i]) << "case: " << lines[i];
  }
}

// A Rune reaches the engine through the templates as Go's int32 (a rune), not as an int: %T,
// bad-verb marks and the types of containers name int32, every verb formats as Go formats one.
// Each row is what the templates make of real Runes and the same values in the oracle's language.
TEST(FmtOracleTest, RuneFormatsAsGoInt32) {
  const Rune a = 'a', smile = 0x1F600, neg = -1, beyond = 0x110000;
  const std::vector<Rune> word = {'h', 'i'};
  const std::map<Rune, std::string> names = {{'b', "bee"}, {'a', "ay"}};
  const std::optional<Rune> some = a;
  struct Case {
    std::string got, line;
  };
  const Case cases[] = {
      {Sprintf("%T|%v|%d|%c|%q|%U|%#U|%x|%X|%o|%b|%5d|%-4c|%+q|%#v", a, a, a, a, a, a, a, a, a, a, a, a, a, smile, a),
       R"(f "%T|%v|%d|%c|%q|%U|%#U|%x|%X|%o|%b|%5d|%-4c|%+q|%#v" i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:97 i32:0x1F600 i32:97)"},
      {Sprintf("%s|%t|%f|%e|%g|%x", a, a, a, neg, smile, Rune{'\n'}),
       R"(f "%s|%t|%f|%e|%g|%x" i32:97 i32:97 i32:97 i32:-1 i32:0x1F600 i32:10)"},
      {Sprintf("%c|%q|%U|%x|%d|%c|%q", neg, beyond, neg, neg, smile, smile, Rune{0xD800}),
       R"(f "%c|%q|%U|%x|%d|%c|%q" i32:-1 i32:0x110000 i32:-1 i32:-1 i32:0x1F600 i32:0x1F600 i32:0xD800)"},
      {Sprintf("%T %v %T", some, some, std::optional<Rune>()), R"(f "%T %v %T" i32:97 i32:97 nil)"},
      {Sprintf("%T|%v|%d|%c|%q|%x|%#v|%s", word, word, word, word, word, word, word, word),
       R"(f "%T|%v|%d|%c|%q|%x|%#v|%s" (list int32 i32:104 i32:105) (list int32 i32:104 i32:105) (list int32 i32:104 i32:105) (list int32 i32:104 i32:105) (list int32 i32:104 i32:105) (list int32 i32:104 i32:105) (list int32 i32:104 i32:105) (list int32 i32:104 i32:105))"},
      {Sprintf("%T|%v|%#v|%q", names, names, names, names),
       R"(f "%T|%v|%#v|%q" (map int32 string i32:98 "bee" i32:97 "ay") (map int32 string i32:98 "bee" i32:97 "ay") (map int32 string i32:98 "bee" i32:97 "ay") (map int32 string i32:98 "bee" i32:97 "ay"))"},
      {Sprintf("%v|%+v|%#v|%s", fmt::Struct("main.T", {{"Name", fmt::MakeArg(a)}, {"Other", fmt::MakeArg(word)}}),
               fmt::Struct("main.T", {{"Name", fmt::MakeArg(a)}, {"Other", fmt::MakeArg(word)}}),
               fmt::Struct("main.T", {{"Name", fmt::MakeArg(a)}, {"Other", fmt::MakeArg(word)}}),
               fmt::Struct("main.T", {{"Name", fmt::MakeArg(a)}, {"Other", fmt::MakeArg(word)}})),
       R"(f "%v|%+v|%#v|%s" (T i32:97 (list int32 i32:104 i32:105)) (T i32:97 (list int32 i32:104 i32:105)) (T i32:97 (list int32 i32:104 i32:105)) (T i32:97 (list int32 i32:104 i32:105)))"},
      {Sprint(a, Rune{'b'}, "x", smile), R"(p i32:97 i32:98 "x" i32:0x1F600)"},
      {Sprintln(a, "x"), R"(l i32:97 "x")"},
      {Errorf("%w|%d", a, a).Text(), R"(e "%w|%d" i32:97 i32:97)"},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  std::vector<std::string> answers;
  ASSERT_NO_FATAL_FAILURE(askGo(lines, "fmt_oracle_rune_input.txt", answers));
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_FALSE(answers[i].starts_with("ERR")) << lines[i] << ": " << answers[i];
    EXPECT_EQ(cases[i].got, answers[i]) << "case: " << lines[i];
    EXPECT_EQ(ours(lines[i]), answers[i]) << "the case language itself: " << lines[i];
  }
}

// Where we differ from Go 1.19 on purpose, with the reason.
TEST(FmtOracleTest, KnownDepartures) {
  struct Departure {
    std::string line, want, why;
  };
  const Departure departures[] = {
      {R"(e "%w: %w" e"a" e"b")", "a: b", "Go 1.20 wraps several %w; 1.19 marks the second as bad"},
      {R"(e "%w %w %v" e"a" "x" e"c")", "a %!w(string=x) c", "1.20 semantics: only errors wrap"},
      {R"(e "%10w|%-6w|" e"x" e"y")", "         x|y     |", "1.20 semantics: flags apply to each %w"},
      {R"(f "%q" "\xf0\x9f\xab\xa0")", "\"\xf0\x9f\xab\xa0\"", "U+1FAE0 is assigned in Unicode 14; Go 1.19 has 13.0"},
      {R"(f "%d" e"x")", "%!d(*main.Err=x)", "an error shows its text where Go shows the struct behind it"},
      {R"(f "%#v" e"x")", "%!v(*main.Err=x)", "no Go syntax for an error's hidden value"},
      {R"(f "%p" "x")", "%!p(string=x)", "no pointers"},
  };
  for (const Departure& d : departures) EXPECT_EQ(ours(d.line), d.want) << d.line << " (" << d.why << ")";
}

// ---- the mapping of C++ types to Go ones, through the templates ----

struct Celsius {
  double degrees;
  std::string String() const { return Sprintf("%.1f°C", degrees); }
};

enum class Colour { kRed = 1, kBlue = 2 };

TEST(FmtArgTest, StandardTypesTakeTheirGoNames) {
  std::vector<std::string> names = {"a", "b"};
  std::map<std::string, int> counts = {{"b", 2}, {"a", 1}};
  std::map<int, std::vector<bool>> nested = {{2, {true}}, {1, {false, true}}};
  std::vector<Error> errs = {New("x"), Error()};
  Bytes bytes = {1, 2, 255};
  std::optional<int> some = 5, none;
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {Sprintf("%T %T %T %T", 1, int64_t{1}, 1u, uint64_t{1}), "int int64 uint uint64"},
      {Sprintf("%T %T %T %T", int8_t{1}, short{1}, uint8_t{1}, char32_t{'x'}), "int8 int16 uint8 int32"},
      {Sprintf("%T %T %T %T", 1.5f, 1.5, true, nullptr), "float32 float64 bool <nil>"},
      {Sprintf("%T %T %T", "lit", std::string("s"), std::string_view("v")), "string string string"},
      {Sprintf("%T %T %T", names, counts, nested), "[]string map[string]int map[int][]bool"},
      {Sprintf("%T %T %v", bytes, errs, errs), "[]uint8 []error [x <nil>]"},
      {Sprintf("%v %s %x %q % X", bytes, Bytes{'h', 'i'}, bytes, Bytes{'h', 'i'}, bytes),
       "[1 2 255] hi 0102ff \"hi\" 01 02 FF"},
      {Sprintf("%#v %#v", bytes, names), "[]byte{0x1, 0x2, 0xff} []string{\"a\", \"b\"}"},
      {Sprintf("%v %v %#v", counts, nested, counts), "map[a:1 b:2] map[1:[false true] 2:[true]] map[string]int{\"a\":1, \"b\":2}"},
      {Sprintf("%c%c %U %q", char32_t{0x1F600}, 'x', char32_t{0x1F600}, char32_t{'\n'}), "😀x U+1F600 '\\n'"},
      {Sprintf("%v %v %d", some, none, none), "5 <nil> %!d(<nil>)"},
      {Sprintf("%.1f %v", 0.25f, 0.1f), "0.2 0.1"},  // a float32 rounds and prints as one
      {Sprintf("%v %d %T", Colour::kBlue, Colour::kRed, Colour::kRed), "2 1 vorlane.Colour"},
      {Sprintf("%s", static_cast<const char*>(nullptr)), "%!s(<nil>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FmtArgTest, StringersAndErrorsUseTheirTextForStringVerbsOnly) {
  Celsius t{21.5};
  main::Err node("disk full");
  std::vector<Celsius> temps = {{1}, {2}};
  EXPECT_EQ(Sprintf("%v|%s|%q|%x|%8s", t, t, t, Celsius{0}, Celsius{0}), "21.5°C|21.5°C|\"21.5°C\"|302e30c2b043|   0.0°C");
  // With no underlying value to show, other verbs are bad and show the text instead.
  EXPECT_EQ(Sprintf("%d %T", t, t), "%!d(vorlane.Celsius=21.5°C) vorlane.Celsius");
  EXPECT_EQ(Sprintf("%v %T %v", temps, temps, std::map<std::string, Celsius>{{"k", {3}}}),
            "[1.0°C 2.0°C] []vorlane.Celsius map[k:3.0°C]");
  EXPECT_EQ(Sprintf("%v %T", node, node), "disk full *main.Err");
  EXPECT_EQ(Sprintf("%v %T %d", Error(), Error(), Error()), "<nil> <nil> %!d(<nil>)");
  EXPECT_EQ(Sprintf("%s|%T", New("boom"), New("boom")), "boom|*vorlane.TextError");
  EXPECT_EQ(Sprintf("%w", New("boom")), "%!w(*vorlane.TextError=boom)") << "only Errorf wraps";
}

// A dynamic value of a later layer, presenting itself through FormatArg.
struct Dyn {
  enum { kInt, kText, kList, kMap } kind;
  int64_t i = 0;
  std::string text;
  std::vector<Dyn> list;
  std::map<std::string, Dyn> map;
};

fmt::Arg FormatArg(const Dyn& d) {
  switch (d.kind) {
    case Dyn::kInt:
      return fmt::Int(d.i, "int64");
    case Dyn::kText:
      return fmt::String(d.text);
    case Dyn::kList:
      return fmt::ListOf("[]interface {}", d.list);
    case Dyn::kMap:
      return fmt::MapOf("map[string]interface {}", d.map);
  }
  return fmt::Nil();
}

TEST(FmtArgTest, FormatArgPresentsDynamicValues) {
  Dyn list{Dyn::kList, 0, "", {Dyn{Dyn::kInt, 7}, Dyn{Dyn::kText, 0, "x"}}, {}};
  Dyn map{Dyn::kMap, 0, "", {}, {{"b", list}, {"a", Dyn{Dyn::kInt, 1}}}};
  EXPECT_EQ(Sprintf("%v %T", list, list), "[7 x] []interface {}");
  EXPECT_EQ(Sprintf("%#v", map), "map[string]interface {}{\"a\":1, \"b\":[]interface {}{7, \"x\"}}");
  EXPECT_EQ(Sprintf("%d", list), "[7 %!d(string=x)]") << "items keep their own types";
  EXPECT_EQ(Sprintf("%T", std::vector<Dyn>{}), "[]interface {}");
}

// ---- Errorf's error trees ----

class FmtMarker final : public ErrorNode {
 public:
  explicit FmtMarker(int id) : id(id) {}
  std::string Text() const override { return "marker " + std::to_string(id); }
  int id;
};

TEST(FmtErrorfTest, WrapsThroughSingleDoubleAndJoinedCauses) {
  Error base = Error::Make<FmtMarker>(1);
  Error other = New("other");

  Error one = Errorf("load %s: %w", "a.yaml", base);
  EXPECT_EQ(one.Text(), "load a.yaml: marker 1");
  EXPECT_EQ(Unwrap(one), base);
  EXPECT_TRUE(Is(one, base));
  ASSERT_NE(As<FmtMarker>(Errorf("outer: %w", one)), nullptr);

  Error two = Errorf("%w: %w", other, base);
  EXPECT_EQ(two.Text(), "other: marker 1");
  EXPECT_FALSE(Unwrap(two)) << "several causes are a list, not a chain";
  ASSERT_EQ(two.Node()->Unwrap().kind(), Unwrapped::Kind::kMany);
  EXPECT_EQ(two.Node()->Unwrap().causes(), (std::vector<Error>{other, base}));
  EXPECT_TRUE(Is(two, base));
  EXPECT_TRUE(Is(two, other));
  EXPECT_EQ(As<FmtMarker>(two)->id, 1);

  // Reordered arguments: the causes still come in argument order, each once.
  Error reordered = Errorf("%[2]w %[1]w %[2]w", other, base);
  EXPECT_EQ(reordered.Text(), "marker 1 other marker 1");
  EXPECT_EQ(reordered.Node()->Unwrap().causes(), (std::vector<Error>{other, base}));

  Error joined = Errorf("many: %w", Join({New("x"), Errorf("y: %w", base)}));
  EXPECT_EQ(joined.Text(), "many: x\ny: marker 1");
  EXPECT_TRUE(Is(joined, base));
  EXPECT_EQ(As<FmtMarker>(joined)->id, 1);
}

TEST(FmtErrorfTest, WhatDoesNotWrap) {
  Error base = New("base");
  Error plain = Errorf("no cause %v", base);
  EXPECT_EQ(plain.Text(), "no cause base");
  EXPECT_FALSE(Unwrap(plain));
  EXPECT_FALSE(Is(plain, base));

  Error notError = Errorf("%w", "text");
  EXPECT_EQ(notError.Text(), "%!w(string=text)");
  EXPECT_EQ(notError.Node()->Unwrap().kind(), Unwrapped::Kind::kNone);

  Error nilCause = Errorf("x: %w", Error());
  EXPECT_EQ(nilCause.Text(), "x: %!w(<nil>)");
  EXPECT_FALSE(Unwrap(nilCause));

  Error mixed = Errorf("%w %w", "text", base);
  EXPECT_EQ(mixed.Text(), "%!w(string=text) base");
  EXPECT_EQ(mixed.Node()->Unwrap().causes(), std::vector<Error>{base});

  // An error object passed by reference is copied into the cause: As still finds its type.
  FmtMarker m(9);
  Error copied = Errorf("m: %w", m);
  EXPECT_EQ(copied.Text(), "m: marker 9");
  ASSERT_NE(As<FmtMarker>(copied), nullptr);
  EXPECT_EQ(As<FmtMarker>(copied)->id, 9);
}

TEST(FmtPrintTest, SprintAndSprintlnSpacing) {
  EXPECT_EQ(Sprint("a", 1, 2, "b", "c", 3.5, New("e")), "a1 2bc3.5 e");
  EXPECT_EQ(Sprintln("a", 1, 2, "b"), "a 1 2 b\n");
  EXPECT_EQ(Sprint(), "");
  EXPECT_EQ(Sprintln(), "\n");
  EXPECT_EQ(Sprintf("plain %%"), "plain %");
}

}  // namespace
}  // namespace vorlane
