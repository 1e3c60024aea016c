#include "platform/archive/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/base/fmt.h"

namespace vorlane::archive {

const Error& ErrGzipHeader() {
  static const Error e = New("gzip: invalid header");
  return e;
}
const Error& ErrGzipChecksum() {
  static const Error e = New("gzip: invalid checksum");
  return e;
}
const Error& ErrFlateCorrupt() {
  static const Error e = New("flate: corrupt input");
  return e;
}

std::string LimitError::Text() const { return Sprintf("%s: more than %d %s", What, Limit, Cap); }

namespace {
constexpr size_t kChunk = 64 * 1024;
// Windows bits 15 plus 16: zlib writes and reads the gzip wrapper itself.
constexpr int kGzipWindowBits = 15 + 16;
}  // namespace

struct GzipWriter::State {
  os::Writer* out = nullptr;
  z_stream zs{};
  gz_header header{};
  bool zInit = false;
  bool closed = false;
  Error err;
  Bytes buf = Bytes(kChunk);

  Error run(int flush) {
    do {
      zs.next_out = buf.data();
      zs.avail_out = static_cast<uInt>(buf.size());
      int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) return New("gzip: deflate failed");
      size_t have = buf.size() - zs.avail_out;
      if (have > 0) {
        if (Error e = out->Write(std::string_view(reinterpret_cast<const char*>(buf.data()), have))) return e;
      }
      if (rc == Z_STREAM_END) break;
    } while (zs.avail_out == 0 || (flush == Z_FINISH));
    return Error();
  }
};

GzipWriter::GzipWriter(os::Writer& out) : s_(std::make_unique<State>()) {
  s_->out = &out;
  if (deflateInit2(&s_->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    s_->err = New("gzip: cannot start the compressor");
    return;
  }
  s_->zInit = true;
  // No name, comment or time; OS byte 255 ("unknown") as Go writes it, where zlib would write the
  // build platform's.
  s_->header.time = 0;
  s_->header.os = 255;
  deflateSetHeader(&s_->zs, &s_->header);
}

GzipWriter::~GzipWriter() {
  if (s_->zInit) deflateEnd(&s_->zs);
}

Error GzipWriter::Write(std::string_view data) {
  return Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

Error GzipWriter::Write(std::span<const uint8_t> data) {
  if (s_->err) return s_->err;
  if (s_->closed) return New("gzip: write after close");
  while (!data.empty()) {
    size_t n = std::min<size_t>(data.size(), 1u << 30);
    s_->zs.next_in = const_cast<Bytef*>(data.data());
    s_->zs.avail_in = static_cast<uInt>(n);
    if (Error e = s_->run(Z_NO_FLUSH)) return s_->err = e;
    data = data.subspan(n);
  }
  return Error();
}

Error GzipWriter::Close() {
  if (s_->err) return s_->err;
  if (s_->closed) return Error();
  s_->zs.next_in = nullptr;
  s_->zs.avail_in = 0;
  Error e = s_->run(Z_FINISH);
  s_->closed = true;
  deflateEnd(&s_->zs);
  s_->zInit = false;
  if (e) s_->err = e;
  return e;
}

Result<Bytes> Gzip(std::span<const uint8_t> data) {
  std::string out;
  os::StringWriter sw(out);
  GzipWriter w(sw);
  if (Error e = w.Write(data)) return std::unexpected(e);
  if (Error e = w.Close()) return std::unexpected(e);
  return Bytes(out.begin(), out.end());
}

struct GzipReader::State {
  os::Reader* src = nullptr;
  GzipLimits limits;
  z_stream zs{};
  bool zInit = false;
  Bytes in = Bytes(kChunk);
  size_t inPos = 0, inEnd = 0;  // unread input is in[inPos, inEnd)
  bool srcEOF = false;
  bool inMember = false;
  bool anyMember = false;
  bool done = false;
  uint64_t total = 0;
  Error err;

  size_t buffered() const { return inEnd - inPos; }

  // Reads more input after what is buffered; false at the end of the source.
  Result<bool> fill() {
    if (srcEOF) return false;
    if (inPos > 0) {
      std::memmove(in.data(), in.data() + inPos, buffered());
      inEnd -= inPos;
      inPos = 0;
    }
    if (inEnd == in.size()) return true;
    auto n = src->Read(std::span<uint8_t>(in.data() + inEnd, in.size() - inEnd));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      srcEOF = true;
      return false;
    }
    inEnd += *n;
    return true;
  }

  // At a member boundary: decides between the end of the stream, another member and a fault, the
  // way Go's reader does (a whole 10-byte header must be there to be judged).
  Error startMember() {
    while (buffered() < 10) {
      auto more = fill();
      if (!more) return more.error();
      if (!*more) break;
    }
    if (buffered() == 0) {
      if (!anyMember) return os::ErrUnexpectedEOF();
      done = true;
      return Error();
    }
    if (buffered() < 10) return os::ErrUnexpectedEOF();
    const uint8_t* h = in.data() + inPos;
    if (h[0] != 0x1f || h[1] != 0x8b || h[2] != 8) return ErrGzipHeader();
    if (!zInit) {
      if (inflateInit2(&zs, kGzipWindowBits) != Z_OK) return New("gzip: cannot start the decompressor");
      zInit = true;
    } else {
      inflateReset(&zs);
    }
    inMember = true;
    anyMember = true;
    return Error();
  }

  static Error classify(const char* msg) {
    std::string_view m = msg != nullptr ? msg : "";
    if (m == "incorrect data check" || m == "incorrect length check") return ErrGzipChecksum();
    if (m == "incorrect header check" || m == "unknown compression method" || m == "unknown header flags set" ||
        m == "header crc mismatch") {
      return ErrGzipHeader();
    }
    return ErrFlateCorrupt();
  }

  Result<size_t> read(std::span<uint8_t> buf) {
    while (true) {
      if (done) return size_t{0};
      if (!inMember) {
        if (Error e = startMember()) return std::unexpected(e);
        continue;
      }
      if (buffered() == 0) {
        auto more = fill();
        if (!more) return std::unexpected(more.error());
        if (!*more) return std::unexpected(os::ErrUnexpectedEOF());
      }
      // One byte past the cap tells a stream that ends exactly at it from one that goes on.
      uint64_t left = limits.MaxBytes - total;
      uint64_t room = left == UINT64_MAX ? left : left + 1;
      size_t want = static_cast<size_t>(std::min<uint64_t>({buf.size(), room, 1u << 30}));
      zs.next_in = in.data() + inPos;
      zs.avail_in = static_cast<uInt>(buffered());
      zs.next_out = buf.data();
      zs.avail_out = static_cast<uInt>(want);
      int rc = inflate(&zs, Z_NO_FLUSH);
      inPos = inEnd - zs.avail_in;
      size_t got = want - zs.avail_out;
      if (rc == Z_DATA_ERROR) return std::unexpected(classify(zs.msg));
      if (rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT) return std::unexpected(ErrFlateCorrupt());
      total += got;
      if (total > limits.MaxBytes) {
        return std::unexpected(Error::Make<LimitError>("gzip", "decompressed bytes", limits.MaxBytes));
      }
      if (rc == Z_STREAM_END) inMember = false;
      if (got > 0) return got;
      if (rc == Z_BUF_ERROR && zs.avail_in > 0 && want > 0) return std::unexpected(ErrFlateCorrupt());
    }
  }
};

GzipReader::GzipReader(os::Reader& src, GzipLimits limits) : s_(std::make_unique<State>()) {
  s_->src = &src;
  s_->limits = limits;
}

GzipReader::~GzipReader() {
  if (s_->zInit) inflateEnd(&s_->zs);
}

Result<size_t> GzipReader::Read(std::span<uint8_t> buf) {
  if (s_->err) return std::unexpected(s_->err);
  if (buf.empty()) return size_t{0};
  auto n = s_->read(buf);
  if (!n) s_->err = n.error();
  return n;
}

Result<Bytes> Gunzip(std::span<const uint8_t> data, GzipLimits limits) {
  os::BytesReader src(data);
  GzipReader r(src, limits);
  Bytes out;
  Bytes buf(kChunk);
  while (true) {
    auto n = r.Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    // The reader never gives more than the cap, so the buffer grows by doubling up to the cap
    // and not past it.
    if (out.size() + *n > out.capacity()) {
      const uint64_t wanted = std::max<uint64_t>(2 * uint64_t(out.capacity()), out.size() + *n);
      out.reserve(static_cast<size_t>(std::min<uint64_t>(wanted, std::max<uint64_t>(limits.MaxBytes, out.size() + *n))));
    }
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

}  // namespace vorlane::archive
