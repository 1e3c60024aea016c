#pragma once

// Test support: a probe runs the current test again in a child process, where the sanitizer ends
// the process once its resident memory passes a limit. A test that guards against a blow-up of
// memory runs its body as the probe and checks, in the parent, that the child passed:
//
//   if (auto c = testsupport::ProbeCase()) { ...run case *c...; return; }
//   for (...) EXPECT_PROBE_PASSES(testsupport::RunProbe(name, 1024));
//
// An address-space limit cannot do this under AddressSanitizer, whose shadow memory reserves
// terabytes of it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::testsupport {

inline constexpr const char* kProbeVariable = "VORLANE_TEST_PROBE";

// The case this process was started to probe, or nothing in the parent.
inline std::optional<std::string> ProbeCase() {
  const char* v = std::getenv(kProbeVariable);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

struct ProbeResult {
  int status = -1;  // the child's exit status; -1 when it could not run or was ended by a signal
  std::string output;
};

// Runs the current test in a child with the case named and resident memory held to limitMB.
inline ProbeResult RunProbe(std::string_view probeCase, int limitMB) {
  ProbeResult r;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::array<char, 4096> exe{};
  const ssize_t len = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (info == nullptr || len <= 0) return r;
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  if (!asan.empty()) asan += ":";
  // A small quarantine, so that freed memory the sanitizer holds back does not count against the probe.
  asan += "hard_rss_limit_mb=" + std::to_string(limitMB) + ":quarantine_size_mb=16";
  const std::string command = "ASAN_OPTIONS='" + asan + "' " + kProbeVariable + "='" + std::string(probeCase) + "' '" +
                              std::string(exe.data(), size_t(len)) + "' --gtest_filter='" + info->test_suite_name() +
                              "." + info->name() + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace vorlane::testsupport

// The probe ran and passed: it stayed within its memory and its expectations held.
#define EXPECT_PROBE_PASSES(probe)                                     \
  do {                                                                 \
    const ::vorlane::testsupport::ProbeResult r_ = (probe);            \
    EXPECT_EQ(r_.status, 0) << r_.output.substr(0, 4000);              \
  } while (0)
