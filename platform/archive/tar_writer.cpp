#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "platform/archive/tar.h"
#include "platform/base/fmt.h"
#include "platform/os/path.h"

namespace vorlane::archive {

const Error& ErrTarHeader() {
  static const Error e = New("archive/tar: invalid tar header");
  return e;
}
const Error& ErrTarFieldTooLong() {
  static const Error e = New("archive/tar: header field too long");
  return e;
}

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameSize = 100;
constexpr size_t kPrefixSize = 155;
using Block = std::array<uint8_t, kBlock>;

// Field offsets and sizes of the USTAR header.
struct Field {
  size_t off, len;
};
constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12}, kMtime{136, 12},
    kChksum{148, 8}, kLinkname{157, 100}, kMagic{257, 6}, kVersion{263, 2}, kUname{265, 32}, kGname{297, 32},
    kDevMajor{329, 8}, kDevMinor{337, 8}, kPrefix{345, 155};

// Whether every character is ASCII and none is NUL (Go decodes the text, so an invalid byte
// counts as a character beyond ASCII).
bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c != 0 && static_cast<unsigned char>(c) < 0x80; });
}

std::string toASCII(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != 0 && static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  }
  return out;
}

bool fitsInOctal(size_t n, int64_t x) {
  int bits = static_cast<int>(3 * (n - 1));
  return x >= 0 && (bits >= 63 || x < (int64_t{1} << bits));
}

void formatString(Block& b, Field f, std::string_view s) {
  size_t n = std::min(s.size(), f.len);
  if (n > 0) std::memcpy(b.data() + f.off, s.data(), n);
  if (s.size() < f.len) b[f.off + s.size()] = 0;
  // A cut name must not end in a slash, which some readers take for a directory.
  if (s.size() > f.len && b[f.off + f.len - 1] == '/') {
    size_t keep = f.len;
    while (keep > 0 && b[f.off + keep - 1] == '/') keep--;
    b[f.off + keep] = 0;
  }
}

// Octal digits with leading zeros, leaving room for a NUL; a value out of range writes zero (the
// callers only let that happen where a PAX record carries the value).
void formatOctal(Block& b, Field f, int64_t x) {
  if (!fitsInOctal(f.len, x)) x = 0;
  std::string s = Sprintf("%o", x);
  if (s.size() + 1 < f.len) s = std::string(f.len - 1 - s.size(), '0') + s;
  formatString(b, f, s);
}

void setUSTARAndChecksum(Block& b) {
  std::memcpy(b.data() + kMagic.off, "ustar\0", 6);
  std::memcpy(b.data() + kVersion.off, "00", 2);
  int64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    bool inChksum = i >= kChksum.off && i < kChksum.off + kChksum.len;
    sum += inChksum ? ' ' : b[i];
  }
  formatOctal(b, Field{kChksum.off, 7}, sum);
  b[kChksum.off + 7] = ' ';
}

// USTAR's split of a long ASCII name into prefix and name, at a slash.
bool splitUSTARPath(std::string_view name, std::string_view& prefix, std::string_view& suffix) {
  size_t length = name.size();
  if (length <= kNameSize || !isASCII(name)) return false;
  if (length > kPrefixSize + 1) {
    length = kPrefixSize + 1;
  } else if (name[length - 1] == '/') {
    length--;
  }
  size_t i = name.substr(0, length).rfind('/');
  if (i == std::string_view::npos || i == 0) return false;
  size_t nlen = name.size() - i - 1;
  if (nlen > kNameSize || nlen == 0 || i > kPrefixSize) return false;
  prefix = name.substr(0, i);
  suffix = name.substr(i + 1);
  return true;
}

std::string paxRecord(std::string_view k, std::string_view v) {
  size_t size = k.size() + v.size() + 3;
  size += std::to_string(size).size();
  std::string rec = std::to_string(size) + " " + std::string(k) + "=" + std::string(v) + "\n";
  if (rec.size() != size) rec = std::to_string(rec.size()) + " " + std::string(k) + "=" + std::string(v) + "\n";
  return rec;
}

char typeflagOf(TarType t) {
  switch (t) {
    case TarType::kRegular: return '0';
    case TarType::kHardLink: return '1';
    case TarType::kSymlink: return '2';
    case TarType::kDirectory: return '5';
    case TarType::kOther: break;
  }
  return 0;
}

Block templateHeader(char flag, std::string_view name, std::string_view linkname, int64_t mode, int64_t size) {
  Block b{};
  b[156] = static_cast<uint8_t>(flag);
  formatString(b, kName, name);
  formatString(b, kLinkname, linkname);
  formatOctal(b, kMode, mode);
  formatOctal(b, kUid, 0);
  formatOctal(b, kGid, 0);
  formatOctal(b, kSize, size);
  formatOctal(b, kMtime, 0);
  formatString(b, kUname, "");
  formatString(b, kGname, "");
  formatOctal(b, kDevMajor, 0);
  formatOctal(b, kDevMinor, 0);
  return b;
}

}  // namespace

Error TarWriter::WriteEntry(const TarHeader& header, std::string_view content) {
  return WriteEntry(header, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
}

Error TarWriter::WriteEntry(const TarHeader& h, std::span<const uint8_t> content) {
  if (err_) return err_;
  if (closed_) return New("archive/tar: write after close");
  auto fail = [&](Error e) { return err_ = e; };
  char flag = typeflagOf(h.Type);
  if (flag == 0) return Errorf("%w: only regular files, directories and links can be written", ErrTarHeader());
  if (flag == '0' && h.Name.ends_with('/')) {
    return Errorf("%w: filename may not have trailing slash", ErrTarHeader());
  }
  if (flag != '0' && !content.empty()) return Errorf("%w: %s has content but is no regular file", ErrTarHeader(), h.Name);
  if (!fitsInOctal(kMode.len, h.Mode)) return Errorf("%w: mode %o", ErrTarFieldTooLong(), h.Mode);
  auto size = static_cast<int64_t>(content.size());

  bool ustar = true;
  std::map<std::string, std::string> pax;  // sorted, as the records are written
  auto check = [&](std::string_view key, std::string_view v, bool splittable) -> Error {
    if (v.find('\0') != std::string_view::npos) return Errorf("%w: %s has a NUL byte", ErrTarHeader(), key);
    if (!isASCII(v) || v.size() > kNameSize) {
      std::string_view p, s;
      if (!splittable || !splitUSTARPath(v, p, s)) ustar = false;
      pax[std::string(key)] = std::string(v);
    }
    return Error();
  };
  if (Error e = check("path", h.Name, true)) return e;
  if (Error e = check("linkpath", h.Linkname, false)) return e;
  if (!fitsInOctal(kSize.len, size)) {
    ustar = false;
    pax["size"] = std::to_string(size);
  }

  std::string out;
  if (ustar) {
    std::string_view prefix, name = h.Name;
    std::string_view p, s;
    if (splitUSTARPath(h.Name, p, s)) prefix = p, name = s;
    Block b = templateHeader(flag, name, h.Linkname, h.Mode, size);
    formatString(b, kPrefix, prefix);
    setUSTARAndChecksum(b);
    out.append(reinterpret_cast<const char*>(b.data()), kBlock);
  } else {
    std::string records;
    for (const auto& [k, v] : pax) records += paxRecord(k, v);
    if (records.size() > (1u << 20)) return fail(ErrTarFieldTooLong());
    auto [dir, file] = os::path::Split(h.Name);
    std::string xname = toASCII(os::path::Join({dir, "PaxHeaders.0", file}));
    if (xname.size() > kNameSize) xname.resize(kNameSize);
    while (!xname.empty() && xname.back() == '/') xname.pop_back();
    Block x{};
    x[156] = 'x';
    formatString(x, kName, xname);
    formatOctal(x, kMode, 0);
    formatOctal(x, kUid, 0);
    formatOctal(x, kGid, 0);
    formatOctal(x, kSize, static_cast<int64_t>(records.size()));
    formatOctal(x, kMtime, 0);
    setUSTARAndChecksum(x);
    out.append(reinterpret_cast<const char*>(x.data()), kBlock);
    out += records;
    out.append((kBlock - records.size() % kBlock) % kBlock, '\0');
    Block b = templateHeader(flag, toASCII(h.Name), toASCII(h.Linkname), h.Mode, size);
    setUSTARAndChecksum(b);
    out.append(reinterpret_cast<const char*>(b.data()), kBlock);
  }
  if (Error e = out_.Write(out)) return fail(e);
  if (!content.empty()) {
    if (Error e = out_.Write(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()))) {
      return fail(e);
    }
    std::string pad((kBlock - content.size() % kBlock) % kBlock, '\0');
    if (Error e = out_.Write(pad)) return fail(e);
  }
  return Error();
}

Error TarWriter::Close() {
  if (err_) return err_;
  if (closed_) return Error();
  closed_ = true;
  if (Error e = out_.Write(std::string(2 * kBlock, '\0'))) return err_ = e;
  return Error();
}

}  // namespace vorlane::archive
