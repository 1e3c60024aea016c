#pragma once

// Tar archives. The writer is deterministic and gives the bytes Go's archive/tar writes for the
// same headers: the plain USTAR header where the name and link target fit (splitting a long name
// into prefix and name as USTAR allows), else a PAX extended header before it; modification time
// 0, user and group ids 0, empty owner names. The reader (libarchive, tar formats only) takes the
// already decompressed stream, so a gzip fault and a tar fault stay apart, and caps what outside
// input can make it hold.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/io.h"

namespace vorlane::archive {

// "archive/tar: invalid tar header": a header the reader or writer cannot take.
const Error& ErrTarHeader();
// "archive/tar: header field too long": a value no tar format can hold.
const Error& ErrTarFieldTooLong();

enum class TarType { kRegular, kDirectory, kSymlink, kHardLink, kOther };

struct TarHeader {
  std::string Name;
  TarType Type = TarType::kRegular;
  int64_t Mode = 0644;   // permission bits as written in the header
  std::string Linkname;  // symbolic and hard links
};

class TarWriter {
 public:
  // Writes to out, which must outlive the writer.
  explicit TarWriter(os::Writer& out) : out_(out) {}

  // One member: its header, then its content (empty for directories and links).
  Error WriteEntry(const TarHeader& header, std::span<const uint8_t> content = {});
  Error WriteEntry(const TarHeader& header, std::string_view content);
  // The two zero blocks that end an archive. Later writes fail.
  Error Close();

 private:
  os::Writer& out_;
  bool closed_ = false;
  Error err_;
};

struct TarMember {
  std::string Name;  // exactly as the archive wrote it (prefix joined, PAX and GNU long names applied)
  TarType Type = TarType::kRegular;
  uint32_t Mode = 0;  // the permission and set-id bits
  int64_t Size = 0;
  std::string Linkname;
  Bytes Content;  // regular members only
};

struct TarLimits {
  uint64_t MaxMembers = 100000;
  uint64_t MaxBytes = uint64_t{1} << 30;  // content of all members together
  uint64_t MaxNameBytes = 4096;           // a member's name or link target
  // A member's header blocks together: PAX records, GNU long names and links.
  uint64_t MaxHeaderBytes = 1 << 20;
};

class TarReader {
 public:
  // Reads the tar stream from src, which must outlive the reader.
  static Result<std::unique_ptr<TarReader>> Open(os::Reader& src, TarLimits limits = {});
  ~TarReader();
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // The next member with its content read whole; nothing at the end of the archive. After a
  // failure every call repeats it.
  Result<std::optional<TarMember>> Next();

  struct State;

 private:
  explicit TarReader(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// Every member of a tar archive in memory.
Result<std::vector<TarMember>> ReadTar(std::span<const uint8_t> data, TarLimits limits = {});

}  // namespace vorlane::archive
