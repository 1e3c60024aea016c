#pragma once

// Tests only: the test guests, loaded through the loader, and a process log the test reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/wasm/loader.h"
#include "platform/base/strings.h"
#include "platform/os/fs.h"
#include "platform/os/log.h"

namespace vorlane::wasm::testing {

inline std::string guestPath(std::string_view name) {
  return (std::filesystem::path(VORLANE_BINARY_DIR) / "guests-wasm" / "testdata" / (std::string(name) + ".wasm"))
      .string();
}

inline PluginSpec guestSpec(std::string_view name, uint64_t timeoutMs = 0) {
  PluginSpec spec;
  spec.Name = std::string(name);
  spec.Path = guestPath(name);
  spec.TimeoutMs = timeoutMs;
  return spec;
}

// A writer that keeps what it is given, safe across threads.
class lockedWriter final : public os::Writer {
 public:
  Error Write(std::string_view data) override {
    std::lock_guard lock(mu_);
    text_.append(data);
    return nullptr;
  }
  std::string text() const {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

// Captures the process log while it lives.
class capturedLog {
 public:
  capturedLog() : writer_(std::make_shared<lockedWriter>()), previous_(os::SetLogWriter(writer_)) {}
  ~capturedLog() { os::SetLogWriter(previous_); }
  // The lines without their date and time prefix (20 bytes).
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& l : strings::Split(writer_->text(), "\n")) {
      if (!l.empty()) out.push_back(l.size() > 20 ? l.substr(20) : l);
    }
    return out;
  }
  std::string raw() const { return writer_->text(); }

 private:
  std::shared_ptr<lockedWriter> writer_;
  std::shared_ptr<os::Writer> previous_;
};

}  // namespace vorlane::wasm::testing
