#include <sys/stat.h>

#include <string>

#include "platform/archive/gzip.h"
#include "platform/archive/libarchive_api.h"
#include "platform/archive/tar.h"
#include "platform/base/fmt.h"

namespace vorlane::archive {

namespace {
constexpr size_t kReadChunk = 64 * 1024;
// Past a member's header budget the source gives the parser this much more before it is stopped:
// the blocks around the records (headers, padding) and one chunk of read-ahead.
constexpr uint64_t kHeaderSlack = 4 * 512 + kReadChunk;
}  // namespace

struct TarReader::State {
  const LibarchiveApi* lib = nullptr;
  os::Reader* src = nullptr;
  TarLimits limits;
  struct archive* a = nullptr;
  Bytes buf = Bytes(kReadChunk);   // what the source gave, lent to the parser
  Bytes data = Bytes(kReadChunk);  // member content out of the parser
  // Bytes the source gave while the parser looked for the next header.
  bool inHeader = false;
  uint64_t headerBytes = 0;
  Error srcErr;  // a failure of the source or a cap passed inside a callback
  uint64_t members = 0;
  uint64_t total = 0;
  Error err;
  bool done = false;

  static la_ssize_t readCallback(struct archive*, void* self, const void** out) {
    auto* s = static_cast<State*>(self);
    auto n = s->src->Read(s->buf);
    if (!n) {
      s->srcErr = n.error();
      return -1;
    }
    if (s->inHeader) {
      s->headerBytes += *n;
      if (s->headerBytes > s->limits.MaxHeaderBytes + kHeaderSlack) {
        s->srcErr = Error::Make<LimitError>("tar", "header bytes in one member", s->limits.MaxHeaderBytes);
        return -1;
      }
    }
    *out = s->buf.data();
    return static_cast<la_ssize_t>(*n);
  }

  Error libError() {
    if (srcErr) return srcErr;
    std::string_view msg = lib->error_string(a) != nullptr ? lib->error_string(a) : "damaged archive";
    if (msg.find("Truncated") != std::string_view::npos || msg.find("truncated") != std::string_view::npos) {
      return Errorf("tar: %s: %w", msg, os::ErrUnexpectedEOF());
    }
    return Errorf("%w: %s", ErrTarHeader(), msg);
  }

  Result<std::optional<TarMember>> next() {
    if (done) return std::nullopt;
    struct archive_entry* e = nullptr;
    inHeader = true;
    headerBytes = 0;
    int rc = lib->read_next_header(a, &e);
    inHeader = false;
    if (rc == ARCHIVE_EOF) {
      done = true;
      return std::nullopt;
    }
    if (rc < ARCHIVE_WARN) return std::unexpected(libError());
    // libarchive reads past a malformed PAX record with a warning; Go refuses the header, and so
    // do we. Its other warnings (a name it cannot convert to the locale) leave the name intact.
    if (rc == ARCHIVE_WARN && lib->error_string(a) != nullptr &&
        std::string_view(lib->error_string(a)).find("alformed") != std::string_view::npos) {
      return std::unexpected(libError());
    }
    if (srcErr) return std::unexpected(srcErr);
    if (++members > limits.MaxMembers) {
      return std::unexpected(Error::Make<LimitError>("tar", "members", limits.MaxMembers));
    }
    TarMember m;
    const char* name = lib->entry_pathname(e);
    if (name == nullptr) name = lib->entry_pathname_utf8(e);
    if (name == nullptr) return std::unexpected(Errorf("%w: a member without a name", ErrTarHeader()));
    m.Name = name;
    const char* hard = lib->entry_hardlink(e);
    if (hard == nullptr) hard = lib->entry_hardlink_utf8(e);
    const char* sym = lib->entry_symlink(e);
    if (sym == nullptr) sym = lib->entry_symlink_utf8(e);
    if (hard != nullptr) {
      m.Type = TarType::kHardLink;
      m.Linkname = hard;
    } else {
      switch (lib->entry_filetype(e)) {
        case AE_IFREG: m.Type = TarType::kRegular; break;
        case AE_IFDIR: m.Type = TarType::kDirectory; break;
        case AE_IFLNK:
          m.Type = TarType::kSymlink;
          if (sym != nullptr) m.Linkname = sym;
          break;
        default: m.Type = TarType::kOther; break;
      }
    }
    if (m.Name.size() > limits.MaxNameBytes) {
      return std::unexpected(Error::Make<LimitError>("tar", "name bytes", limits.MaxNameBytes));
    }
    if (m.Linkname.size() > limits.MaxNameBytes) {
      return std::unexpected(Error::Make<LimitError>("tar", "link target bytes", limits.MaxNameBytes));
    }
    m.Mode = static_cast<uint32_t>(lib->entry_mode(e) & 07777);
    m.Size = lib->entry_size_is_set(e) ? lib->entry_size(e) : 0;
    // A member that declares more than the cap has room for is refused at its header, before
    // any of its data is decompressed.
    if (m.Type != TarType::kHardLink && m.Size > 0 && static_cast<uint64_t>(m.Size) > limits.MaxBytes - total) {
      return std::unexpected(Error::Make<LimitError>("tar", "content bytes", limits.MaxBytes));
    }
    // Every member's data is read through here, kept or not, so that the bytes between two
    // headers are all counted against the cap.
    while (true) {
      la_ssize_t n = lib->read_data(a, data.data(), data.size());
      if (n < 0) {
        if (n == ARCHIVE_WARN || n == ARCHIVE_RETRY) continue;
        return std::unexpected(libError());
      }
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      if (total > limits.MaxBytes) {
        return std::unexpected(Error::Make<LimitError>("tar", "content bytes", limits.MaxBytes));
      }
      if (m.Type == TarType::kRegular) m.Content.insert(m.Content.end(), data.begin(), data.begin() + n);
    }
    if (m.Type == TarType::kRegular) m.Size = static_cast<int64_t>(m.Content.size());
    return m;
  }
};

TarReader::TarReader(std::unique_ptr<State> s) : s_(std::move(s)) {}

TarReader::~TarReader() {
  if (s_->a != nullptr) s_->lib->read_free(s_->a);
}

Result<std::unique_ptr<TarReader>> TarReader::Open(os::Reader& src, TarLimits limits) {
  auto lib = Libarchive();
  if (!lib) return std::unexpected(lib.error());
  auto s = std::make_unique<State>();
  s->lib = *lib;
  s->src = &src;
  s->limits = limits;
  s->a = s->lib->read_new();
  if (s->a == nullptr) return std::unexpected(New("tar: cannot start the reader"));
  std::unique_ptr<TarReader> r(new TarReader(std::move(s)));
  State* st = r->s_.get();
  // Tar formats only, and no decompression: the caller hands over a plain tar stream. An empty
  // stream is an archive with no members, as Go's reader sees it.
  st->lib->read_support_format_tar(st->a);
  st->lib->read_support_format_gnutar(st->a);
  st->lib->read_support_format_empty(st->a);
  st->inHeader = true;
  int rc = st->lib->read_open(st->a, st, nullptr, &State::readCallback, nullptr);
  st->inHeader = false;
  if (rc != ARCHIVE_OK) return std::unexpected(st->libError());
  return r;
}

Result<std::optional<TarMember>> TarReader::Next() {
  if (s_->err) return std::unexpected(s_->err);
  auto m = s_->next();
  if (!m) s_->err = m.error();
  return m;
}

Result<std::vector<TarMember>> ReadTar(std::span<const uint8_t> data, TarLimits limits) {
  os::BytesReader src(data);
  auto r = TarReader::Open(src, limits);
  if (!r) return std::unexpected(r.error());
  std::vector<TarMember> out;
  while (true) {
    auto m = (*r)->Next();
    if (!m) return std::unexpected(m.error());
    if (!*m) return out;
    out.push_back(std::move(**m));
  }
}

}  // namespace vorlane::archive
