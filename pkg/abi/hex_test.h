#pragma once

// Helpers the record tests share: expected bytes written as hexadecimal.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/hex.h"
#include "platform/base/types.h"

namespace vorlane::abi::testhex {

// The bytes of hexadecimal text, spaces ignored; a test failure for bad hex.
inline Bytes unhex(std::string_view spaced) {
  std::string s;
  for (char c : spaced) {
    if (c != ' ') s.push_back(c);
  }
  auto b = hex::DecodeString(s);
  if (!b) ADD_FAILURE() << "bad hex in test: " << spaced;
  return b ? *b : Bytes{};
}

// An error's text, empty for success.
inline std::string msg(const Error& e) { return e ? e.Text() : ""; }

inline std::string hexOf(const Bytes& b) { return hex::EncodeToString(std::span<const uint8_t>(b)); }

// The CBOR text string of a short text, as hex: builds expected bytes without restating the
// writer (only the head of a length below 24 is computed here).
inline std::string t(std::string_view s) {
  return hex::EncodeToString(std::string(1, static_cast<char>(0x60 + s.size()))) + hex::EncodeToString(s);
}

}  // namespace vorlane::abi::testhex
