#include "platform/cli/terminal.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <optional>

#include "platform/cli/command.h"
#include "platform/cli/display.h"

namespace vorlane::cli {
namespace {

constexpr uint32_t kEscapes = 0x0004;

// A stand-in console: modes per handle, and handles that refuse to change.
struct fakeConsoles {
  std::map<ConsoleHandle, uint32_t> modes;
  std::set<ConsoleHandle> refuse;
  int sets = 0;
  consoleControl control() {
    consoleControl c;
    c.getMode = [this](ConsoleHandle h) -> Result<uint32_t> {
      auto it = modes.find(h);
      if (it == modes.end()) return std::unexpected(New("not a console"));
      return it->second;
    };
    c.setMode = [this](ConsoleHandle h, uint32_t m) -> Error {
      ++sets;
      if (refuse.count(h) > 0) return New("refused");
      modes[h] = m;
      return nullptr;
    };
    c.escapes = kEscapes;
    return c;
  }
};

// Installs the fake and a terminal test that says yes for descriptors 100 and up.
class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    savedConsole_ = platformConsole;
    savedFileTerminal_ = fileTerminal;
    fileTerminal = [](const os::Writer& w) {
      const auto* f = dynamic_cast<const FileWriter*>(&w);
      return f != nullptr && f->Fd() >= 100;
    };
  }
  void TearDown() override {
    platformConsole = savedConsole_;
    fileTerminal = savedFileTerminal_;
  }
  const consoleControl* savedConsole_ = nullptr;
  std::function<bool(const os::Writer&)> savedFileTerminal_;
};

TEST_F(TerminalTest, ClassesAfterPreparation) {
  fakeConsoles fake;
  fake.modes = {{101, 0x1}, {102, 0x1 | kEscapes}, {103, 0x1}, {5, 0x1}};
  fake.refuse = {103};
  consoleControl control = fake.control();
  platformConsole = &control;

  auto plainFile = std::make_shared<FileWriter>(5, "out.txt");      // redirected: not a terminal
  auto switched = std::make_shared<FileWriter>(101, "console");     // switched on, restored later
  auto already = std::make_shared<FileWriter>(102, "console");      // already on: nothing to undo
  auto refusing = std::make_shared<FileWriter>(103, "console");     // refuses: plain console
  auto never = std::make_shared<FileWriter>(104, "console");        // never prepared
  auto restore = prepareTerminals({plainFile, switched, already, refusing});

  EXPECT_EQ(outputTerminal(*plainFile), kNotTerminal);
  EXPECT_EQ(fake.modes[5], 0x1u) << "a file's mode is never touched";
  EXPECT_EQ(outputTerminal(*switched), kEscapeTerminal);
  EXPECT_EQ(fake.modes[101], 0x1u | kEscapes);
  EXPECT_EQ(outputTerminal(*already), kEscapeTerminal);
  EXPECT_EQ(outputTerminal(*refusing), kPlainConsole);
  EXPECT_EQ(outputTerminal(*never), kPlainConsole);
  StringWriter buffer;
  EXPECT_EQ(outputTerminal(buffer), kNotTerminal);

  int setsBefore = fake.sets;
  restore();
  EXPECT_EQ(fake.modes[101], 0x1u);
  EXPECT_EQ(fake.modes[102], 0x1u | kEscapes);
  EXPECT_EQ(fake.sets - setsBefore, 1) << "only the switched console is written back";
}

TEST_F(TerminalTest, SameConsoleTwiceRestoresOnce) {
  fakeConsoles fake;
  fake.modes = {{110, 0x0}};
  consoleControl control = fake.control();
  platformConsole = &control;
  auto out = std::make_shared<FileWriter>(110, "console");
  auto err = std::make_shared<FileWriter>(110, "console");
  auto restore = prepareTerminals({out, err});
  EXPECT_EQ(fake.sets, 1);
  restore();
  EXPECT_EQ(fake.sets, 2);
  EXPECT_EQ(fake.modes[110], 0x0u);
}

TEST_F(TerminalTest, WithoutConsoleControlEveryTerminalInterpretsEscapes) {
  platformConsole = nullptr;
  auto term = std::make_shared<FileWriter>(120, "tty");
  auto file = std::make_shared<FileWriter>(6, "file");
  auto restore = prepareTerminals({term, file});
  restore();
  EXPECT_EQ(outputTerminal(*term), kEscapeTerminal);
  EXPECT_EQ(outputTerminal(*file), kNotTerminal);
  // A writer that is not a file but that the test says is a terminal counts as class 2.
  fileTerminal = [](const os::Writer&) { return true; };
  StringWriter buffer;
  EXPECT_EQ(outputTerminal(buffer), kEscapeTerminal);
}

TEST(CliDisplay, ColourDecision) {
  auto env = [](std::optional<std::string> noColor) {
    return [noColor](const std::string& name) -> std::optional<std::string> {
      return name == "NO_COLOR" ? noColor : std::nullopt;
    };
  };
  struct tc {
    bool noColor, plain;
    std::optional<std::string> envValue;
    bool colorOff, plainOut;
  } cases[] = {
      {false, false, std::nullopt, false, false},
      {false, false, "", true, false},  // present, even empty
      {false, false, "1", true, false},
      {true, false, std::nullopt, true, false},
      {false, true, std::nullopt, true, true},
      {true, true, "x", true, true},
  };
  for (const tc& c : cases) {
    Display d = DecideDisplay(c.noColor, c.plain, env(c.envValue));
    EXPECT_EQ(d.ColorOff, c.colorOff) << c.noColor << c.plain << c.envValue.value_or("<unset>");
    EXPECT_EQ(d.Plain, c.plainOut) << c.noColor << c.plain << c.envValue.value_or("<unset>");
  }
}

}  // namespace
}  // namespace vorlane::cli
