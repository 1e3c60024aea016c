#include "cmd/vorlane/confirm.h"

#include <array>

#include "platform/base/strings.h"
#include "platform/os/env.h"

namespace vorlane::shell {

std::function<bool()> isTerminal = [] { return os::IsTerminal(0); };

namespace {

constexpr size_t kLineBuffer = 4096;

// One line: up to and including the first newline, or to the end of input; a read error ends it.
std::string readLine(os::Reader& in) {
  std::string line;
  std::array<uint8_t, kLineBuffer> buf{};
  while (true) {
    Result<size_t> n = in.Read(std::span<uint8_t>(buf.data(), buf.size()));
    if (!n || *n == 0) return line;
    std::string_view chunk(reinterpret_cast<const char*>(buf.data()), *n);
    if (size_t nl = chunk.find('\n'); nl != std::string_view::npos) {
      line.append(chunk.substr(0, nl + 1));
      return line;
    }
    line.append(chunk);
  }
}

}  // namespace

Error confirmation::ask(os::Writer& promptOut, bool assumeYes, os::Reader& in) const {
  if (assumeYes) return nullptr;
  if (!isTerminal || !isTerminal()) return New(refusal);
  (void)promptOut.Write(prompt);
  std::string line = readLine(in);
  std::string_view answer = strings::TrimSpace(line);
  if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES") return nullptr;
  return New(declined);
}

}  // namespace vorlane::shell
