// Structured output against Go's json.MarshalIndent (tools/oracles/json), the --output check, and
// the confirmation gate with the assume-yes switch, a pipe and a pseudo-terminal as standard input.

#include "cmd/vorlane/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cmd/vorlane/confirm.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/hex.h"
#include "platform/os/process.h"

namespace vorlane::shell {
namespace {

struct outItem {
  std::string Name;
  std::string Note;
};
struct outProbe {
  std::string Title;
  std::vector<outItem> Items;
  std::map<std::string, int> Counts;
  std::string Skipped;
  types::OrderedMap<int> Extra;
  bool On = false;
};

}  // namespace
}  // namespace vorlane::shell

namespace vorlane::record {
template <>
struct Fields<shell::outItem> {
  static constexpr auto list =
      fields(field("name", &shell::outItem::Name), field("note", &shell::outItem::Note, omitempty));
};
template <>
struct Fields<shell::outProbe> {
  static constexpr auto list = fields(field("title", &shell::outProbe::Title), field("items", &shell::outProbe::Items),
                                      field("counts", &shell::outProbe::Counts),
                                      field("skipped", &shell::outProbe::Skipped, omitempty),
                                      field("extra", &shell::outProbe::Extra), field("on", &shell::outProbe::On));
};
}  // namespace vorlane::record

namespace vorlane::shell {
namespace {

const std::string kOracle = VORLANE_BINARY_DIR "/oracles/json";

class failingWriter final : public os::Writer {
 public:
  Error Write(std::string_view) override { return New("write /dev/full: no space left on device"); }
};

TEST(ShellOutput, WriteStructuredMatchesMarshalIndent) {
  std::vector<outProbe> cases(3);
  cases[0].Title = "trace <redacted> & more";
  cases[0].Items = {{"b", ""}, {"a", "x>y"}};
  cases[0].Counts = {{"zeta", 1}, {"alpha", 2}, {"Mid", 3}};
  cases[0].Extra.Set("z", 1);
  cases[0].Extra.Set("a", 2);
  cases[0].Extra.Set("m", 3);
  cases[0].On = true;
  cases[1].Title = "";
  cases[1].Items = {{"only", "n"}};
  cases[1].Skipped = "kept";
  cases[2].Title = "caf\xC3\xA9\n\t\"quoted\"";
  cases[2].Items = {{"<", "&"}};
  cases[2].Counts = {{"<k>", 0}};
  cases[2].Extra.Set("&", 7);

  std::string input;
  std::vector<std::string> ours;
  for (const outProbe& c : cases) {
    std::string out;
    os::StringWriter w(out);
    ASSERT_FALSE(writeStructured(w, "test", c));
    ASSERT_TRUE(out.ends_with("}\n"));
    ours.push_back(out);
    auto compact = record::MarshalJSON(c);
    ASSERT_TRUE(compact);
    input += "structured " + hex::EncodeToString(*compact) + "\n";
  }
  os::Command cmd{kOracle, {}};
  cmd.Stdin = input;
  auto r = os::Run(os::Background(), cmd);
  ASSERT_TRUE(r) << r.error().Text();
  std::vector<std::string> want;
  size_t start = 0;
  for (size_t nl; (nl = r->Stdout.find('\n', start)) != std::string::npos; start = nl + 1) {
    auto bytes = hex::DecodeString(r->Stdout.substr(start, nl - start));
    ASSERT_TRUE(bytes) << r->Stdout.substr(start, nl - start);
    want.emplace_back(bytes->begin(), bytes->end());
  }
  ASSERT_EQ(want.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], want[i] + "\n") << i;
  EXPECT_NE(ours[0].find("\\u003credacted\\u003e \\u0026 more"), std::string::npos) << ours[0];
}

TEST(ShellOutput, WriteStructuredReportsFailures) {
  failingWriter full;
  outProbe p;
  EXPECT_EQ(writeStructured(full, "version", p).Text(), "write /dev/full: no space left on device");
  std::map<std::string, double> bad{{"x", 0.0 / 0.0}};
  std::string out;
  os::StringWriter w(out);
  Error err = writeStructured(w, "version", bad);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Text().starts_with("vorlane version: marshal output: ")) << err.Text();
  EXPECT_EQ(out, "");
}

TEST(ShellOutput, ParseFormat) {
  EXPECT_EQ(parseFormat("version", "json", {"text", "json"}).value(), "json");
  auto upper = parseFormat("version", "JSON", {"text", "json"});
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error().Text(), "vorlane version: unknown --output value \"JSON\"; expected one of text, json");
}

// Standard input replaced for one test.
class stdinAs {
 public:
  explicit stdinAs(int fd) : saved_(dup(0)) { EXPECT_EQ(dup2(fd, 0), 0); }
  ~stdinAs() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_;
};

class fdReader final : public os::Reader {
 public:
  explicit fdReader(int fd) : fd_(fd) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    ssize_t n = read(fd_, buf.data(), buf.size());
    if (n < 0) return std::unexpected(New("read failed"));
    return static_cast<size_t>(n);
  }

 private:
  int fd_;
};

class panicReader final : public os::Reader {
 public:
  Result<size_t> Read(std::span<uint8_t>) override {
    ADD_FAILURE() << "read with the assume-yes switch set";
    return 0;
  }
};

const confirmation kQuestion{"This wipes every cache. Proceed? [y/N] ",
                             "cache clear: refusing to wipe every cache on a non-interactive stdin without --yes",
                             "cache clear: aborted"};

TEST(ShellConfirm, AssumeYesNeitherPromptsNorReads) {
  std::string prompt;
  os::StringWriter w(prompt);
  panicReader closed;
  EXPECT_FALSE(kQuestion.ask(w, true, closed));
  EXPECT_EQ(prompt, "");
}

TEST(ShellConfirm, PipeOnStandardInputRefusesEvenAYes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y\n", 2), 2);
  close(fds[1]);
  stdinAs in(fds[0]);
  fdReader r(0);
  std::string prompt;
  os::StringWriter w(prompt);
  EXPECT_EQ(kQuestion.ask(w, false, r).Text(), kQuestion.refusal);
  EXPECT_EQ(prompt, "");
  close(fds[0]);
}

TEST(ShellConfirm, AnswersOnAPseudoTerminal) {
  struct Case {
    std::string typed;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"y\n", true},      {"  yes  \n", true}, {"Y\n", true},    {"YES\n", true},  {"Yes", true},
      {"yes please\n", false}, {"yEs\n", false}, {"\n", false}, {"n\n", false},
  };
  for (const Case& c : cases) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::string typed = c.typed;
    if (!typed.ends_with("\n")) typed += "\x04\x04";  // end of input without a newline
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    {
      stdinAs in(slave);
      fdReader r(0);
      std::string prompt;
      os::StringWriter w(prompt);
      Error err = kQuestion.ask(w, false, r);
      EXPECT_EQ(prompt, kQuestion.prompt) << c.typed;
      if (c.accepted) EXPECT_FALSE(err) << c.typed;
      else EXPECT_EQ(err.Text(), kQuestion.declined) << c.typed;
    }
    close(slave);
    close(master);
  }
}

}  // namespace
}  // namespace vorlane::shell
