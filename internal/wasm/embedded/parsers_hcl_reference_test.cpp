// The hcl parser against hcl/v2 (build/oracles/hcl): on hcl/v2's own conformance tests (specsuite) and fuzz seeds,
// on the fixtures of the first HCL that hcl/v2 reads, on the guest's own fixtures, on a table of
// small cases and on a generated module, the reference builds the canonical tree from its native
// parser and compares it with the guest's (constants by value, every other expression read back
// as the template the JSON syntax would read and compared without ranges), then reads the guest's
// tree with its JSON-syntax parser and checks every attribute is the same constant or refers to
// the same variables. What the reference refuses the guest must halt on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "internal/wasm/embedded/parsers_test.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/testsupport/peer.h"
#include "platform/testsupport/requirepeer.h"

namespace vorlane::wasm::embedded {
namespace {

namespace fs = std::filesystem;
using testing::halts;
using testing::runParser;

const std::string kOracle = VORLANE_BINARY_DIR "/oracles/hcl";
constexpr std::string_view kHCL = "/usr/share/gocode/src/github.com/hashicorp/hcl";
constexpr const char* kOracleSetUp =
    "the build makes it from tools/oracles/hcl once scripts/setup.sh has installed golang-go and "
    "golang-github-hashicorp-hcl-v2-dev";

struct hclCase {
  std::string name;
  std::string input;
};

// The oracle's answers to one request per case, read from its length-prefixed output.
std::vector<std::string> ask(const std::vector<std::string>& requests) {
  std::string input;
  for (const std::string& r : requests) input += r;
  auto out = testsupport::RunWithInput(kOracle, input);
  std::vector<std::string> answers;
  if (!out) return answers;
  size_t i = 0;
  while (i < out->size()) {
    const size_t nl = out->find('\n', i);
    if (nl == std::string::npos) break;
    auto n = strconv::Atoi(out->substr(i, nl - i));
    if (!n) break;
    answers.push_back(out->substr(nl + 1, static_cast<size_t>(*n)));
    i = nl + 1 + static_cast<size_t>(*n);
  }
  return answers;
}

std::string request(std::string_view mode, const std::vector<std::string>& bodies) {
  std::string r(mode);
  for (const std::string& b : bodies) r += " " + std::to_string(b.size());
  r += "\n";
  for (const std::string& b : bodies) r += b;
  return r;
}

std::vector<hclCase> filesUnder(const std::string& root, const std::vector<std::string>& extensions) {
  std::vector<hclCase> cases;
  if (!fs::exists(root)) return cases;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    for (const std::string& ext : extensions) {
      if (e.is_regular_file() && name.ends_with(ext)) paths.push_back(e.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    auto b = os::ReadFile(p.string());
    if (b) cases.push_back({fs::relative(p, root).string(), std::string(b->begin(), b->end())});
  }
  return cases;
}

constexpr const char* kStripInFlushHeredoc = "h = <<-EOT\n    %{ for x in b ~}\n    ${x}\n    %{ endfor }\n  EOT\n";

// Small cases: the corners of the grammar, and what must be refused.
std::vector<hclCase> smallCases() {
  const std::vector<std::string> inputs = {
      "a = -5", "a = 007", "a = {a = 1, a = 2}", "a = 1\na = 2", "a = 1\na {}", "a {}\na = 1", "x = \"a$\\u007b\"",
      "x = \"a$${b}\"", "x = \"$$${b}\"", "x = 1.", "x = .5", "x = 1e", "x = 01.50e+2", "x = {a = 1 b = 2}", "x = \"\\q\"",
      "x = \"a", "b \"${x}\" {}", "b \"a$${x}\" {}", "b 1 {}", "a =", "a = 1 b", "a = <<EOT\nx\nEOT", "a = <<EOT\nx\nEOT\n",
      "a = <<EOT\r\nx\r\nEOT\r\n", "a = 1\r\nb = 2\r\n", "a = 1\rb = 2", "a = \"x\ny\"", "a = 1 +\n2", "a = (1 +\n2)",
      "a = [for x in y:\nx]", "a = { for k, v in m : k => v... if v }", "a = x[*]", "a = x.*", "a = b.0.1", "a = b.1e3",
      "a = {a : 1}", "a = {a.b = 1}", "a = f(,)", "a = f(1..., 2)", "a = f(1...)", "a = for", "for = 1", "a = true.x",
      "a = \"%{if x}\"", "a = \"%{endif}\"", "a = \"%{for x in y}%{endif}\"", "a = \"%{ if a }%{ else }%{ else }%{ endif }\"",
      "a = \"${a b}\"", "a = \"${}\"", "a {", "a {\n", "a { b = 1, c = 2 }", "a { b {} }", "a { b = 1\n}", "a {\n b = 1 }",
      "a b c {}", "a \"b\" {}\na b {}", "a \"x\" {}\na {}", "a \"x\" {}\na \"x\" \"y\" {}", "}", "a = 1 }", "a = @", "a = 1;",
      "a = x & y", "a = \"\\uD800\"", "a = \"\\U00110000\"", "a = \"\\u12\"", "a = /* c */ 1", "a = 1 /* open",
      "a = [1, /* c\n */ 2]", "/* only */", "# only", "// only", "", "\n\n", "\ta = 1\t", "a = <<EOT\n${x}\nEOT\n",
      "a = <<-EOT\n  ${x}\n    y\n  EOT\n", "a = <<EOT x\nEOT\n", "a = << EOT\nx\nEOT\n", "a = <<-EOT\n\t\tx\n\ty\n\tEOT\n",
      "a = <<EOT\n%{ if x }\nEOT\n", "a = \"${<<EOT\nx\nEOT\n}\"", "a = {,}", "a = [,]", "a = [1,,]", "a = x ? y", "a = !",
      "a = (1", "a = [1", "a = {a = 1", "a = x[", "a = x.", "a = f(1", "a = [for]", "a = {for = 1}", "a = [for x in y]",
      "a = {for k, v in m : k}", "a = 1 == 2 == 3", "a = x.y.z[0][\"a\"].b", "a = \"\\${x}\"", "é = 1", "a-b = 1", "_a = 1",
      "1a = 1", "a = x--y", "a = {true = 1, false = 2, null = 3}", "a = {\"a\" = 1, a = 2}", "a = { a = 1 }.b",
      "a = <<EOT\nx\nEOT\n.y", "a = [ # c\n 1\n]", "a = {\n # c\n b = 1 # d\n}", "a = 00.5", "a = 1.0000000000000000000000001",
      "a = \"${\"${\"${x}\"}\"}\"", "a = \"%{~ if x ~}y%{~ endif ~}\"", "a = \"${ ~x}\"", "a = f(x)(y)", "a = x[*][0]",
      "a = x.*[0]", "b {}# c", "b { a = 1 } c = 2", "b {\n}\n}", "a = \"x\" \"y\"", "a = {a = 1\nb = 2}", "a = {a = 1,\n,b = 2}",
      "a = [1\n2]", "a = f(1\n2)", "a = \"${\nx\n}\"", "a = x ? y :\n z", "a = {x ? \"a\" : \"b\" = 1}", "a = {f(x) = 1}",
      "a = {-1 = 1}", "a = \"\x01\"", "\xEF\xBB\xBF" "a = 1", "a = 1\n\xEF\xBB\xBF" "b = 2", "a\n= 1", "a =\n1",
      "a \"b\"\n{}", "a \"b\" {\n", "a \"b\" { \n }", "x = \"a\\u0024${b}\"", "x = \"a\\u0025%{if b}c%{endif}\"",
      "a = {(k) = 1, \"${k}\" = 2}", "a = {(a) = 1, (a) = 2}", kStripInFlushHeredoc,
      "a = <<EOT\nx\n  EOT\t\n", "a = <<-EOT\n  x\n  EOT  \n", "a = <<EOT\nx\nEOT \t",
      // A negated number literal is a number; any other unary expression stays an expression.
      "a = -1", "a = -84.008483", "a = -118660654", "a = - 1", "a = -007", "a = -1.5e+10", "a = [-1, { b = -2 }]",
      "a = -1 + 2", "a = 3 - -1", "a = --1", "a = -(1)", "a = -x", "a = !1", "a = -1.x", "a = -\"1\"",
  };
  std::vector<hclCase> cases;
  for (const std::string& in : inputs) cases.push_back({"case " + strconv::Quote(in), in});
  return cases;
}

// A module of some size: variables, locals, resources with nested and repeated blocks, dynamic
// blocks, for expressions, templates and heredocs, outputs.
std::string generatedModule(int resources) {
  std::string m = "terraform {\n  required_providers {\n    aws = { source = \"hashicorp/aws\", version = \">= 5.0\" }\n  }\n}\n";
  m += "variable \"names\" {\n  type    = list(string)\n  default = [\"a\", \"b\"]\n}\n";
  m += "locals {\n  common_tags = merge(var.tags, { Project = \"demo\" })\n  count = length(var.names) * 2\n}\n";
  for (int i = 0; i < resources; ++i) {
    const std::string n = std::to_string(i);
    m += "resource \"aws_instance\" \"web_" + n + "\" {\n";
    m += "  ami           = \"ami-" + n + "\"\n  instance_type = var.size == \"big\" ? \"m5.large\" : \"t3.micro\"\n";
    m += "  count         = " + n + " % 3\n  tags          = merge(local.common_tags, { Name = \"web-${count.index}-" + n + "\" })\n";
    m += "  ebs_block_device {\n    device_name = \"/dev/sd" + std::string(1, static_cast<char>('b' + i % 20)) + "\"\n    volume_size = " +
         std::to_string(10 + i) + "\n  }\n";
    m += "  ebs_block_device {\n    device_name = \"/dev/sdz\"\n    encrypted   = true\n  }\n";
    m += "  dynamic \"ingress\" {\n    for_each = var.ports\n    content {\n      from_port = ingress.value\n      cidr = [for c in var.cidrs : c if c != \"\"]\n    }\n  }\n";
    m += "  user_data = <<-EOT\n    #!/bin/sh\n    echo ${var.names[0]} " + n + "\n    %{ for x in var.names }\n    touch ${x}\n    %{ endfor }\n  EOT\n";
    m += "}\n";
  }
  m += "output \"ids\" {\n  value = aws_instance.web_0[*].id\n}\n";
  return m;
}

// Cases the guest reads other than the reference, each with the reason.
const std::map<std::string, std::string>& departures() {
  static const std::map<std::string, std::string> d = {
      // hcl/v2 brings string literals to Unicode normalization form C; the guest keeps the text
      // as written.
      {"v2/specsuite/tests/expressions/primitive_literals.hcl", "normalization form C"},
      // The JSON tree cannot hold two keys of one text: keys that stand for one expression are a
      // halt, where hcl/v2 leaves them to evaluation.
      {"case " + strconv::Quote("a = {(k) = 1, \"${k}\" = 2}"), "repeated expression key"},
      {"case " + strconv::Quote("a = {(a) = 1, (a) = 2}"), "repeated expression key"},
      // A literal "$" or "%" just before a sequence has no template spelling of its own (doubled
      // it would escape the sequence): it is written as an interpolation of itself, the same
      // string by another expression.
      {"case " + strconv::Quote("x = \"a\\u0024${b}\""), "\"$\" before an interpolation"},
      {"case " + strconv::Quote("x = \"a\\u0025%{if b}c%{endif}\""), "\"%\" before a directive"},
      // In a "<<-" heredoc hcl/v2 lets a strip marker take the line break after it but not the
      // indentation of the next line, which then keeps it; read as one template the marker takes
      // both. The tree keeps the marker as written.
      {"case " + strconv::Quote(kStripInFlushHeredoc), "strip marker in a <<- heredoc"},
  };
  return d;
}

TEST(EmbeddedHCLParserReference, ConformanceTestsFixturesAndOwnCasesAgainstHCLv2) {
  VORLANE_REQUIRE_PEER(fs::exists(kOracle), "the reference program build/oracles/hcl", kOracleSetUp);
  VORLANE_REQUIRE_PEER(fs::exists(std::string(kHCL) + "/v2"), "hcl-v2's sources", testsupport::FromDebian("golang-github-hashicorp-hcl-v2-dev"));
  std::vector<hclCase> cases;
  for (const std::string dir : {"v2/specsuite/tests", "v2/hclwrite/fuzz/testdata", "v2/hclsyntax/fuzz/testdata"}) {
    for (hclCase& c : filesUnder(std::string(kHCL) + "/" + dir, {".hcl", ".tf"})) {
      cases.push_back({dir + "/" + c.name, std::move(c.input)});
    }
  }
  const size_t suite = cases.size();
  // The first HCL's fixtures: those hcl/v2 reads must agree, those it refuses must halt.
  for (hclCase& c : filesUnder(std::string(kHCL), {".hcl"})) {
    if (!c.name.starts_with("v2/")) cases.push_back({"hcl1/" + c.name, std::move(c.input)});
  }
  const size_t fixtures = cases.size() - suite;
  for (hclCase& c : filesUnder(VORLANE_SOURCE_DIR "/guests/parser/hcl/testdata", {".tf"})) {
    cases.push_back({"testdata/" + c.name, std::move(c.input)});
  }
  for (hclCase& c : smallCases()) cases.push_back(std::move(c));
  cases.push_back({"generated module", generatedModule(400)});
  EXPECT_GT(suite, 20u);
  EXPECT_GT(fixtures, 60u);

  std::vector<std::string> requests, halted;
  for (const hclCase& c : cases) {
    auto out = runParser("hcl", "hcl", c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().Text();
    EXPECT_TRUE(halts(*out) == 0 || (halts(*out) == 1 && out->Tree.Text == "null")) << c.name;
    halted.push_back(halts(*out) > 0 ? out->Diagnostics[0].Message : "");
    requests.push_back(request("check", {c.input, out->Tree.Text}));
  }
  const std::vector<std::string> got = ask(requests);
  ASSERT_EQ(got.size(), cases.size()) << "the reference program build/oracles/hcl did not run";
  std::vector<std::string> verdicts;
  for (size_t i = 0; i < got.size(); ++i) {
    verdicts.push_back(got[i] == "the guest refuses what the reference reads" ? got[i] + " (" + halted[i] + ")" : got[i]);
  }
  const testing::verdictTally t = testing::tallyVerdicts(cases, verdicts, departures());
  EXPECT_TRUE(t.failures.empty()) << strings::Join(t.failures, "\n");
  EXPECT_GT(t.same, 100) << t.same;
  EXPECT_GT(t.refused, 50) << t.refused;
}

// Where hcl/v2's conformance tests expect a syntax error, the guest halts at its first one.
TEST(EmbeddedHCLParserReference, HaltsStandWhereTheConformanceTestsExpectTheFirstError) {
  VORLANE_REQUIRE_PEER(fs::exists(kOracle), "the reference program build/oracles/hcl", kOracleSetUp);
  std::vector<hclCase> cases = filesUnder(std::string(kHCL) + "/v2/specsuite/tests", {".hcl"});
  VORLANE_REQUIRE_PEER(!cases.empty(), "hcl-v2's sources", testsupport::FromDebian("golang-github-hashicorp-hcl-v2-dev"));
  std::vector<std::string> requests;
  for (const hclCase& c : cases) requests.push_back(request("tree", {c.input}));
  const std::vector<std::string> answers = ask(requests);
  ASSERT_EQ(answers.size(), cases.size());
  int located = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!answers[i].starts_with("diagnostics\n")) continue;
    const std::string first = answers[i].substr(12, answers[i].find(':', 12) - 12);
    auto out = runParser("hcl", "hcl", cases[i].input);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(halts(*out), 1) << cases[i].name;
    EXPECT_EQ(std::to_string(out->Diagnostics[0].Location->Span->StartOffset), first)
        << cases[i].name << ": " << out->Diagnostics[0].Message << " / " << answers[i];
    ++located;
  }
  EXPECT_GE(located, 3);
}

}  // namespace
}  // namespace vorlane::wasm::embedded
