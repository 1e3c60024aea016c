#include "platform/testsupport/peer.h"
#include "platform/testsupport/root.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace vorlane::testsupport {

std::optional<std::string> RunWithInput(const std::string& command, const std::string& input) {
  // The input goes through a file rather than a pipe so that a peer that reads everything before
  // writing cannot dead-lock against us.
  char path[] = "/tmp/vorlane_peer_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  bool wrote = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  std::optional<std::string> out;
  if (FILE* p = wrote ? popen((command + " < " + path).c_str(), "r") : nullptr) {
    out.emplace();
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
    if (pclose(p) != 0) out.reset();
  }
  unlink(path);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string HexRequest(std::string_view op, const std::vector<std::string>& args) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line(op);
  for (const std::string& a : args) {
    line += '\t';
    for (unsigned char c : a) {
      line += kHex[c >> 4];
      line += kHex[c & 0xF];
    }
  }
  return line;
}

std::vector<std::string> AskOracle(const std::string& program, const std::vector<std::string>& requests) {
  std::string input;
  for (const std::string& r : requests) input += r + "\n";
  auto out = RunWithInput(program, input);
  if (!out) return {};
  return Lines(*out);
}

void EnterSourceRoot() {
  if (chdir(SourceRoot()) != 0) {
    std::perror(SourceRoot());
    std::exit(1);
  }
}

}  // namespace vorlane::testsupport
