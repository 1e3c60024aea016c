#pragma once

// A destination for bytes, and one over a file descriptor (standard output, standard error); a
// source of bytes, and one over bytes in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace vorlane::os {

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data, or fails.
  virtual Error Write(std::string_view data) = 0;
};

// Writes to a descriptor it does not own.
class FdWriter final : public Writer {
 public:
  FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Error Write(std::string_view data) override;

 private:
  int fd_;
  std::string name_;
};

// Appends to a string it does not own.
class StringWriter final : public Writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  Error Write(std::string_view data) override {
    out_.append(data);
    return Error();
  }

 private:
  std::string& out_;
};

// "unexpected EOF": a stream ended inside something it had begun.
const Error& ErrUnexpectedEOF();

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to buf.size() bytes into buf; 0 only at the end of the stream (or for an empty buf).
  virtual Result<size_t> Read(std::span<uint8_t> buf) = 0;
};

// Reads bytes it does not own.
class BytesReader final : public Reader {
 public:
  explicit BytesReader(std::span<const uint8_t> data) : data_(data) {}
  explicit BytesReader(std::string_view data)
      : data_(reinterpret_cast<const uint8_t*>(data.data()), data.size()) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;

 private:
  std::span<const uint8_t> data_;
};

std::shared_ptr<Writer> Stdout();
std::shared_ptr<Writer> Stderr();

}  // namespace vorlane::os
