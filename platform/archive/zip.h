#pragma once

// Zip archives read from memory through their central directory: entries in the directory's
// order, stored and deflate bodies (zlib's raw inflate), zip64 sizes and offsets, the CRC-32 of
// each body checked once it has been read whole. Other compression methods and encrypted entries
// are refused when their body is opened, naming the method or the encryption. The archive is
// outside input: the entry count, each name's length and the bytes all bodies of one reader
// decompress to are capped, and a body that inflates past its recorded size is refused.
//
// Names are handed out exactly as the archive wrote them; judging whether a name stays inside a
// tree is the caller's work.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/io.h"

namespace vorlane::archive {

// "zip: not a valid zip file": no end of central directory, a directory or header that does not
// read, an offset or size outside the archive, a body that inflates past its recorded size.
const Error& ErrZipFormat();
// "zip: checksum error": a body's CRC-32 differs from the one the directory records.
const Error& ErrZipChecksum();
// "zip: unsupported compression algorithm": the entry's method is neither stored nor deflate.
const Error& ErrZipAlgorithm();
// "zip: encrypted entry": the entry's body is encrypted.
const Error& ErrZipEncrypted();

enum class ZipType { kRegular, kDirectory, kSymlink, kOther };

struct ZipEntry {
  std::string Name;  // as written
  ZipType Type = ZipType::kRegular;
  // Permission bits: the Unix mode for an entry made on Unix or macOS, else 0777 for a directory,
  // 0444 for a read-only file and 0666 for any other, after the MS-DOS attributes.
  uint32_t Mode = 0;
  uint16_t Method = 0;  // 0 stored, 8 deflate
  uint16_t Flags = 0;
  uint32_t CRC32 = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;  // uncompressed
  uint64_t HeaderOffset = 0;  // of the local header, from the start of the archive
};

struct ZipLimits {
  uint64_t MaxEntries = 100000;
  uint64_t MaxBytes = uint64_t{1} << 30;  // decompressed, all bodies of one reader together
  uint64_t MaxNameBytes = 4096;           // one entry's name
};

class ZipReader {
 public:
  // Reads the central directory of data, which must outlive the reader and every body reader.
  static Result<ZipReader> Open(std::span<const uint8_t> data, ZipLimits limits = {});

  const std::vector<ZipEntry>& Entries() const { return entries_; }

  // A reader of the entry's decompressed body. It fails with io's unexpected end when the body
  // is cut short, ErrZipFormat past the recorded size, ErrZipChecksum on a CRC mismatch (told
  // by the read that reaches the end), and a LimitError past the reader's byte cap.
  Result<std::unique_ptr<os::Reader>> OpenEntry(size_t index) const;

 private:
  struct Budget;
  std::span<const uint8_t> data_;
  ZipLimits limits_;
  std::vector<ZipEntry> entries_;
  std::shared_ptr<Budget> budget_;
};

// The whole body of one entry.
Result<Bytes> ReadZipEntry(const ZipReader& zip, size_t index);

}  // namespace vorlane::archive
