#pragma once

// The Go oracle of the http and archive tests (Go's net/url, net/http, mime, compress/gzip and
// archive/tar): request lines "op<TAB>hex args", one answer line each.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/hex.h"
#include "platform/base/strings.h"

namespace vorlane::testing {

inline std::string OracleRequest(std::string_view op, const std::vector<std::string>& args) {
  std::string line(op);
  for (const auto& a : args) line += "\t" + hex::EncodeToString(a);
  return line;
}

// The answers, or none when the oracle cannot run.
inline std::vector<std::string> AskHTTPOracle(const std::vector<std::string>& requests) {
  char path[] = "/tmp/vorlane_http_oracle_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  std::string input;
  for (const auto& r : requests) input += r + "\n";
  bool wrote = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  std::string out;
  if (FILE* p = wrote ? popen((std::string(VORLANE_BINARY_DIR "/oracles/http < ") + path).c_str(), "r") : nullptr) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) out.clear();
  }
  unlink(path);
  std::vector<std::string> lines = strings::Split(out, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The fields of an "ok" answer, decoded from hexadecimal.
inline std::vector<std::string> OkFields(const std::string& answer) {
  std::vector<std::string> out;
  if (!answer.starts_with("ok ")) return out;
  for (const auto& f : strings::Split(answer.substr(3), " ")) {
    auto d = hex::DecodeString(f);
    out.push_back(d ? std::string(d->begin(), d->end()) : "?");
  }
  return out;
}

}  // namespace vorlane::testing
