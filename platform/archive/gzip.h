#pragma once

// gzip over zlib, byte for byte as Go's compress/gzip writes it at the default level: a fixed
// header (no name, comment or time, OS byte 255) so the same input always gives the same bytes on
// every platform. The reader takes concatenated members, checks each member's CRC and length, and
// stops at a cap on the bytes it gives out: the compressed side is outside input.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/io.h"

namespace vorlane::archive {

// "gzip: invalid header": not gzip, or bytes after a member that start no other member.
const Error& ErrGzipHeader();
// "gzip: invalid checksum": a member's CRC-32 or length does not match its data.
const Error& ErrGzipChecksum();
// "flate: corrupt input": the deflate data itself is damaged.
const Error& ErrFlateCorrupt();

// A reader stopped at one of its caps; the text names the cap and its value.
class LimitError final : public ErrorNode {
 public:
  LimitError(std::string what, std::string cap, uint64_t limit)
      : What(std::move(what)), Cap(std::move(cap)), Limit(limit) {}
  std::string Text() const override;
  std::string What;  // "gzip", "tar"
  std::string Cap;   // "decompressed bytes", "members", ...
  uint64_t Limit;
};

class GzipWriter {
 public:
  // Writes the compressed stream to out, which must outlive the writer.
  explicit GzipWriter(os::Writer& out);
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  Error Write(std::span<const uint8_t> data);
  Error Write(std::string_view data);
  // Finishes the member (trailer with CRC-32 and length). Later writes fail.
  Error Close();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The whole input as one gzip member.
Result<Bytes> Gzip(std::span<const uint8_t> data);

struct GzipLimits {
  uint64_t MaxBytes = uint64_t{1} << 30;  // decompressed bytes given out, all members together
};

class GzipReader final : public os::Reader {
 public:
  // Reads the compressed stream from src, which must outlive the reader.
  GzipReader(os::Reader& src, GzipLimits limits = {});
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Decompressed bytes; 0 once the last member has ended. An empty input, a stream cut short, a
  // damaged member or a cap passed fails, and every later call repeats the failure.
  Result<size_t> Read(std::span<uint8_t> buf) override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Decompresses a whole input in memory.
Result<Bytes> Gunzip(std::span<const uint8_t> data, GzipLimits limits = {});

}  // namespace vorlane::archive
