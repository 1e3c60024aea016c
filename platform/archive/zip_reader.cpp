#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/archive/gzip.h"
#include "platform/archive/zip.h"
#include "platform/base/fmt.h"

namespace vorlane::archive {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr size_t kEndLen = 22;
constexpr size_t kEnd64LocatorLen = 20;
constexpr size_t kEnd64Len = 56;
constexpr size_t kDirectoryHeaderLen = 46;
constexpr size_t kLocalHeaderLen = 30;
constexpr size_t kMaxCommentLen = 0xffff;
constexpr uint16_t kZip64ExtraID = 0x0001;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr size_t kInflateChunk = 64 * 1024;

// Little-endian fields of a span, refusing reads past its end.
class fields {
 public:
  explicit fields(std::span<const uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  size_t left() const { return b_.size() - pos_; }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u64() { return take(8); }
  void skip(size_t n) {
    if (left() < n) ok_ = false;
    pos_ = std::min(b_.size(), pos_ + n);
  }
  std::span<const uint8_t> bytes(size_t n) {
    if (left() < n) {
      ok_ = false;
      return {};
    }
    auto out = b_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  uint64_t take(size_t n) {
    if (left() < n) {
      ok_ = false;
      pos_ = b_.size();
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v |= uint64_t{b_[pos_ + i]} << (8 * i);
    pos_ += n;
    return v;
  }
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::unexpected<Error> formatError() { return std::unexpected(ErrZipFormat()); }

struct directoryEnd {
  uint64_t records = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint64_t endOffset = 0;  // of the record the directory ends with (the zip64 one when there is one)
};

// The last end-of-directory signature whose comment fits, within the last 64 KiB and the record.
std::optional<size_t> findEnd(std::span<const uint8_t> data) {
  if (data.size() < kEndLen) return std::nullopt;
  const size_t lowest = data.size() > kEndLen + kMaxCommentLen ? data.size() - kEndLen - kMaxCommentLen : 0;
  for (size_t i = data.size() - kEndLen + 1; i-- > lowest;) {
    if (data[i] == 'P' && data[i + 1] == 'K' && data[i + 2] == 0x05 && data[i + 3] == 0x06) {
      const size_t comment = size_t{data[i + kEndLen - 2]} | size_t{data[i + kEndLen - 1]} << 8;
      if (i + kEndLen + comment <= data.size()) return i;
    }
  }
  return std::nullopt;
}

Result<directoryEnd> readEnd(std::span<const uint8_t> data) {
  std::optional<size_t> at = findEnd(data);
  if (!at) return formatError();
  fields f(data.subspan(*at));
  f.u32();
  f.u16();  // this disk
  f.u16();  // the directory's disk
  f.u16();  // records on this disk
  directoryEnd d;
  d.records = f.u16();
  d.size = f.u32();
  d.offset = f.u32();
  d.endOffset = *at;
  if (d.records == 0xffff || d.size == 0xffff || d.offset == 0xffffffff) {
    // A zip64 archive names its own end record through a locator just before this one.
    if (*at >= kEnd64LocatorLen) {
      fields loc(data.subspan(*at - kEnd64LocatorLen, kEnd64LocatorLen));
      const uint32_t sig = loc.u32();
      const uint32_t disk = loc.u32();
      const uint64_t end64 = loc.u64();
      const uint32_t disks = loc.u32();
      if (sig == kEnd64LocatorSignature && disk == 0 && disks == 1) {
        if (end64 > data.size() || data.size() - end64 < kEnd64Len) return formatError();
        fields e(data.subspan(static_cast<size_t>(end64), kEnd64Len));
        if (e.u32() != kEnd64Signature) return formatError();
        e.skip(12);  // record size, versions
        e.u32();     // this disk
        e.u32();     // the directory's disk
        e.u64();     // records on this disk
        d.records = e.u64();
        d.size = e.u64();
        d.offset = e.u64();
        d.endOffset = end64;
      }
    }
  }
  return d;
}

ZipType typeOf(uint16_t creator, uint32_t external, std::string_view name, uint32_t& mode) {
  ZipType type = ZipType::kRegular;
  const unsigned system = creator >> 8;
  if (system == 3 || system == 19) {  // Unix, macOS: the st_mode in the high half
    const uint32_t m = external >> 16;
    mode = m & 07777;
    switch (m & 0170000) {
      case 0040000: type = ZipType::kDirectory; break;
      case 0120000: type = ZipType::kSymlink; break;
      case 0100000:
      case 0: type = ZipType::kRegular; break;
      default: type = ZipType::kOther; break;
    }
  } else {  // the MS-DOS attributes
    if ((external & 0x10) != 0) {
      type = ZipType::kDirectory;
      mode = 0777;
    } else {
      mode = (external & 0x01) != 0 ? 0444 : 0666;
    }
  }
  if (!name.empty() && name.back() == '/') type = ZipType::kDirectory;
  return type;
}

Result<ZipEntry> readDirectoryHeader(fields& f, const ZipLimits& limits) {
  if (f.left() < kDirectoryHeaderLen) return formatError();
  if (f.u32() != kDirectorySignature) return formatError();
  ZipEntry e;
  const uint16_t creator = f.u16();
  f.u16();  // version needed
  e.Flags = f.u16();
  e.Method = f.u16();
  f.u32();  // modification time and date
  e.CRC32 = f.u32();
  const uint32_t csize = f.u32();
  const uint32_t usize = f.u32();
  const uint16_t nameLen = f.u16();
  const uint16_t extraLen = f.u16();
  const uint16_t commentLen = f.u16();
  f.u16();  // start disk
  f.u16();  // internal attributes
  const uint32_t external = f.u32();
  const uint32_t offset = f.u32();
  if (nameLen > limits.MaxNameBytes) {
    return std::unexpected(Error::Make<LimitError>("zip", "name bytes", limits.MaxNameBytes));
  }
  auto name = f.bytes(nameLen);
  auto extra = f.bytes(extraLen);
  f.skip(commentLen);
  if (!f.ok()) return formatError();
  e.Name.assign(name.begin(), name.end());
  e.CompressedSize = csize;
  e.Size = usize;
  e.HeaderOffset = offset;
  bool needU = usize == 0xffffffff, needC = csize == 0xffffffff, needO = offset == 0xffffffff;
  fields x(extra);
  while (x.left() >= 4) {
    const uint16_t tag = x.u16();
    const uint16_t size = x.u16();
    if (x.left() < size) break;
    fields body(x.bytes(size));
    if (tag != kZip64ExtraID) continue;
    // Only the fields the fixed header saturated are in the zip64 block, in this order.
    for (auto [need, field] : {std::pair{&needU, &e.Size}, {&needC, &e.CompressedSize}, {&needO, &e.HeaderOffset}}) {
      if (!*need) continue;
      *need = false;
      if (body.left() < 8) return formatError();
      *field = body.u64();
    }
  }
  // An uncompressed size of 2^32-1 alone is plausible in an old archive; the other two are not.
  if (needC || needO) return formatError();
  e.Type = typeOf(creator, external, e.Name, e.Mode);
  return e;
}

uint32_t crcOf(uint32_t crc, std::span<const uint8_t> b) {
  while (!b.empty()) {
    const size_t n = std::min<size_t>(b.size(), std::numeric_limits<uInt>::max());
    crc = static_cast<uint32_t>(crc32(crc, b.data(), static_cast<uInt>(n)));
    b = b.subspan(n);
  }
  return crc;
}

}  // namespace

const Error& ErrZipFormat() {
  static const Error e = New("zip: not a valid zip file");
  return e;
}
const Error& ErrZipChecksum() {
  static const Error e = New("zip: checksum error");
  return e;
}
const Error& ErrZipAlgorithm() {
  static const Error e = New("zip: unsupported compression algorithm");
  return e;
}
const Error& ErrZipEncrypted() {
  static const Error e = New("zip: encrypted entry");
  return e;
}

// What the bodies of one reader have decompressed to so far; body readers may outlive the
// reader's copy that opened them.
struct ZipReader::Budget {
  uint64_t used = 0;
};

Result<ZipReader> ZipReader::Open(std::span<const uint8_t> data, ZipLimits limits) {
  auto end = readEnd(data);
  if (!end) return std::unexpected(end.error());
  if (end->records > limits.MaxEntries) {
    return std::unexpected(Error::Make<LimitError>("zip", "entries", limits.MaxEntries));
  }
  // The directory lies just before its end record; bytes in front of the archive (a
  // self-extracting stub) shift every offset by the same amount.
  uint64_t base = 0;
  if (end->endOffset >= end->size && end->endOffset - end->size >= end->offset) {
    base = end->endOffset - end->size - end->offset;
  }
  auto directoryAt = [&](uint64_t b) -> std::optional<size_t> {
    const uint64_t at = b + end->offset;
    if (at >= data.size() || at < end->offset) return std::nullopt;
    return static_cast<size_t>(at);
  };
  std::optional<size_t> at = directoryAt(base);
  if (!at) return formatError();
  if (base != 0 && end->records > 0) {
    fields probe(data.subspan(*at));
    if (probe.u32() != kDirectorySignature) {
      base = 0;
      at = directoryAt(0);
      if (!at) return formatError();
    }
  }
  ZipReader r;
  r.data_ = data;
  r.limits_ = limits;
  r.budget_ = std::make_shared<Budget>();
  fields f(data.subspan(*at));
  uint64_t declared = 0;
  for (uint64_t i = 0; i < end->records; i++) {
    auto e = readDirectoryHeader(f, limits);
    if (!e) return std::unexpected(e.error());
    if (e->HeaderOffset > std::numeric_limits<uint64_t>::max() - base) return formatError();
    e->HeaderOffset += base;
    declared = e->Size > std::numeric_limits<uint64_t>::max() - declared ? std::numeric_limits<uint64_t>::max()
                                                                         : declared + e->Size;
    if (declared > limits.MaxBytes) {
      return std::unexpected(Error::Make<LimitError>("zip", "decompressed bytes", limits.MaxBytes));
    }
    r.entries_.push_back(std::move(*e));
  }
  return r;
}

namespace {

// One body: the stored or deflated bytes inflated as they are read, counted against the entry's
// recorded size and the reader's budget, its CRC-32 and data descriptor judged at the end.
class zipBodyReader final : public os::Reader {
 public:
  zipBodyReader(const ZipEntry& entry, std::span<const uint8_t> body, std::span<const uint8_t> descriptor,
                bool hasDescriptor, uint64_t maxBytes, std::shared_ptr<uint64_t> used)
      : entry_(entry), in_(body), descriptor_(descriptor), hasDescriptor_(hasDescriptor), maxBytes_(maxBytes),
        used_(std::move(used)) {}
  ~zipBodyReader() override {
    if (zInit_) inflateEnd(&zs_);
  }
  zipBodyReader(const zipBodyReader&) = delete;
  zipBodyReader& operator=(const zipBodyReader&) = delete;

  Error start() {
    if (entry_.Method != kMethodDeflate) return Error();
    std::memset(&zs_, 0, sizeof zs_);
    if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) return New("zip: cannot start the decompressor");
    zInit_ = true;
    return Error();
  }

  Result<size_t> Read(std::span<uint8_t> buf) override {
    if (err_) return std::unexpected(err_);
    if (done_ || buf.empty()) return size_t{0};
    auto n = next(buf);
    if (!n) {
      err_ = n.error();
      return n;
    }
    if (*n > 0) {
      crc_ = crcOf(crc_, buf.first(*n));
      read_ += *n;
      *used_ += *n;
      if (read_ > entry_.Size) return fail(ErrZipFormat());
      if (*used_ > maxBytes_) return fail(Error::Make<LimitError>("zip", "decompressed bytes", maxBytes_));
      return n;
    }
    // The end of the body: it must have its recorded size and checksum.
    if (read_ != entry_.Size) return fail(os::ErrUnexpectedEOF());
    if (hasDescriptor_) {
      if (Error e = checkDescriptor()) return fail(e);
    }
    if (crc_ != entry_.CRC32) return fail(ErrZipChecksum());
    done_ = true;
    return size_t{0};
  }

 private:
  std::unexpected<Error> fail(Error e) {
    err_ = std::move(e);
    return std::unexpected(err_);
  }

  Result<size_t> next(std::span<uint8_t> buf) {
    // One byte beyond the recorded size is asked for, so that a body that goes on is caught.
    const uint64_t room = entry_.Size - std::min(read_, entry_.Size) + 1;
    const size_t want = static_cast<size_t>(std::min<uint64_t>({buf.size(), room, kInflateChunk}));
    if (entry_.Method == kMethodStored) {
      const size_t n = std::min(want, in_.size());
      std::memcpy(buf.data(), in_.data(), n);
      in_ = in_.subspan(n);
      return n;
    }
    while (true) {
      if (streamEnd_) return size_t{0};
      if (in_.empty()) return std::unexpected(os::ErrUnexpectedEOF());
      const size_t feed = std::min<size_t>(in_.size(), kInflateChunk);
      zs_.next_in = const_cast<Bytef*>(in_.data());
      zs_.avail_in = static_cast<uInt>(feed);
      zs_.next_out = buf.data();
      zs_.avail_out = static_cast<uInt>(want);
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      in_ = in_.subspan(feed - zs_.avail_in);
      const size_t got = want - zs_.avail_out;
      if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT) {
        return std::unexpected(ErrFlateCorrupt());
      }
      if (rc == Z_STREAM_END) streamEnd_ = true;
      if (got > 0) return got;
    }
  }

  Error checkDescriptor() {
    fields f(descriptor_);
    uint32_t crc = f.u32();
    if (crc == kDescriptorSignature) crc = f.u32();
    if (!f.ok()) return os::ErrUnexpectedEOF();
    return crc == entry_.CRC32 ? Error() : ErrZipChecksum();
  }

  ZipEntry entry_;
  std::span<const uint8_t> in_;
  std::span<const uint8_t> descriptor_;
  bool hasDescriptor_;
  uint64_t maxBytes_;
  std::shared_ptr<uint64_t> used_;
  z_stream zs_{};
  bool zInit_ = false;
  bool streamEnd_ = false;
  bool done_ = false;
  uint64_t read_ = 0;
  uint32_t crc_ = 0;
  Error err_;
};

}  // namespace

Result<std::unique_ptr<os::Reader>> ZipReader::OpenEntry(size_t index) const {
  if (index >= entries_.size()) return std::unexpected(New("zip: no such entry"));
  const ZipEntry& e = entries_[index];
  if ((e.Flags & kFlagEncrypted) != 0) return std::unexpected(Errorf("%w: %q", ErrZipEncrypted(), e.Name));
  if (e.Method != kMethodStored && e.Method != kMethodDeflate) {
    return std::unexpected(Errorf("%w: %q uses method %d", ErrZipAlgorithm(), e.Name, e.Method));
  }
  if (e.HeaderOffset > data_.size() || data_.size() - e.HeaderOffset < kLocalHeaderLen) {
    return std::unexpected(os::ErrUnexpectedEOF());
  }
  fields local(data_.subspan(static_cast<size_t>(e.HeaderOffset), kLocalHeaderLen));
  if (local.u32() != kLocalSignature) return formatError();
  local.skip(22);
  const uint64_t bodyAt = e.HeaderOffset + kLocalHeaderLen + local.u16() + local.u16();
  // A body that runs past the archive is read as far as it goes and then found cut short.
  const size_t from = static_cast<size_t>(std::min<uint64_t>(bodyAt, data_.size()));
  const size_t to = static_cast<size_t>(std::min<uint64_t>(
      e.CompressedSize > data_.size() - from ? data_.size() : from + e.CompressedSize, data_.size()));
  std::span<const uint8_t> body = data_.subspan(from, to - from);
  std::span<const uint8_t> descriptor = data_.subspan(to, std::min<size_t>(16, data_.size() - to));
  if (to - from < e.CompressedSize) descriptor = {};
  auto used = std::shared_ptr<uint64_t>(budget_, &budget_->used);
  auto reader = std::make_unique<zipBodyReader>(e, body, descriptor, (e.Flags & kFlagDescriptor) != 0, limits_.MaxBytes,
                                                std::move(used));
  if (Error err = reader->start()) return std::unexpected(err);
  return std::unique_ptr<os::Reader>(std::move(reader));
}

Result<Bytes> ReadZipEntry(const ZipReader& zip, size_t index) {
  auto r = zip.OpenEntry(index);
  if (!r) return std::unexpected(r.error());
  Bytes out;
  if (index < zip.Entries().size()) out.reserve(static_cast<size_t>(std::min<uint64_t>(zip.Entries()[index].Size, 1 << 20)));
  Bytes buf(kInflateChunk);
  while (true) {
    auto n = (*r)->Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

}  // namespace vorlane::archive
