#pragma once

// Steps the cache and the archive readers share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::docscache {

inline std::string_view asText(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Removes a directory of ours when the scope ends, whatever path the call took.
struct removeOnExit {
  std::string path;
  removeOnExit() = default;
  explicit removeOnExit(std::string p) : path(std::move(p)) {}
  removeOnExit(const removeOnExit&) = delete;
  removeOnExit& operator=(const removeOnExit&) = delete;
  ~removeOnExit();
};

// A file-system failure without the path it names (the message names the place already).
Error pathless(const Error& err);

// The whole file within cap; a missing file fails with the platform's not-exist error. what names
// the content in the cap's message.
Result<Bytes> readBounded(const std::string& path, uint64_t cap, std::string_view what);

}  // namespace vorlane::docscache
