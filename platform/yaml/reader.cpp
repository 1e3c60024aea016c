#include "platform/yaml/reader.h"

#include <cstdint>

#include "platform/base/utf8.h"

namespace vorlane::yaml::detail {

namespace {

bool allowed(uint32_t v) {
  return v == 0x09 || v == 0x0A || v == 0x0D || (v >= 0x20 && v <= 0x7E) || v == 0x85 ||
         (v >= 0xA0 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
}

bool failAt(ReaderError& error, const char* problem, size_t offset) {
  error.problem = problem;
  error.offset = offset;
  return false;
}

bool decodeUtf8(std::string_view in, size_t base, std::string& out, ReaderError& error) {
  // Fast path: plain ASCII runs are copied as they are. The reserve leaves room for the few bytes
  // of padding the scanner adds, so that the text is not copied again.
  out.reserve(out.size() + in.size() + 16);
  size_t i = 0;
  while (i < in.size()) {
    size_t runStart = i;
    while (i < in.size()) {
      unsigned char c = static_cast<unsigned char>(in[i]);
      if (c >= 0x80 || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0x7F) break;
      i++;
    }
    out.append(in.data() + runStart, i - runStart);
    if (i >= in.size()) break;
    unsigned char octet = static_cast<unsigned char>(in[i]);
    size_t width;
    uint32_t value;
    if ((octet & 0x80) == 0) {
      width = 1;
      value = octet;
    } else if ((octet & 0xE0) == 0xC0) {
      width = 2;
      value = octet & 0x1F;
    } else if ((octet & 0xF0) == 0xE0) {
      width = 3;
      value = octet & 0x0F;
    } else if ((octet & 0xF8) == 0xF0) {
      width = 4;
      value = octet & 0x07;
    } else {
      return failAt(error, "invalid leading UTF-8 octet", base + i);
    }
    if (width > in.size() - i) return failAt(error, "incomplete UTF-8 octet sequence", base + i);
    for (size_t k = 1; k < width; k++) {
      unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) return failAt(error, "invalid trailing UTF-8 octet", base + i + k);
      value = (value << 6) + (t & 0x3F);
    }
    bool lengthOk = width == 1 || (width == 2 && value >= 0x80) || (width == 3 && value >= 0x800) ||
                    (width == 4 && value >= 0x10000);
    if (!lengthOk) return failAt(error, "invalid length of a UTF-8 sequence", base + i);
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
      return failAt(error, "invalid Unicode character", base + i);
    }
    if (!allowed(value)) return failAt(error, "control characters are not allowed", base + i);
    out.append(in.data() + i, width);
    i += width;
  }
  return true;
}

bool decodeUtf16(std::string_view in, bool little, std::string& out, ReaderError& error) {
  size_t lo = little ? 0 : 1, hi = little ? 1 : 0;
  size_t i = 2;  // after the byte order mark
  auto unit = [&](size_t at) {
    return uint32_t(static_cast<unsigned char>(in[at + lo])) | (uint32_t(static_cast<unsigned char>(in[at + hi])) << 8);
  };
  while (i < in.size()) {
    if (in.size() - i < 2) return failAt(error, "incomplete UTF-16 character", i);
    uint32_t value = unit(i);
    size_t width = 2;
    if ((value & 0xFC00) == 0xDC00) return failAt(error, "unexpected low surrogate area", i);
    if ((value & 0xFC00) == 0xD800) {
      if (in.size() - i < 4) return failAt(error, "incomplete UTF-16 surrogate pair", i);
      uint32_t value2 = unit(i + 2);
      if ((value2 & 0xFC00) != 0xDC00) return failAt(error, "expected low surrogate area", i + 2);
      value = 0x10000 + ((value & 0x3FF) << 10) + (value2 & 0x3FF);
      width = 4;
    }
    if (!allowed(value)) return failAt(error, "control characters are not allowed", i);
    utf8::AppendRune(out, static_cast<Rune>(value));
    i += width;
  }
  return true;
}

}  // namespace

bool DecodeInput(std::string_view input, std::string& out, ReaderError& error) {
  out.clear();
  error = ReaderError{};
  if (input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFF &&
      static_cast<unsigned char>(input[1]) == 0xFE) {
    return decodeUtf16(input, true, out, error);
  }
  if (input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFE &&
      static_cast<unsigned char>(input[1]) == 0xFF) {
    return decodeUtf16(input, false, out, error);
  }
  size_t start = 0;
  if (input.size() >= 3 && static_cast<unsigned char>(input[0]) == 0xEF &&
      static_cast<unsigned char>(input[1]) == 0xBB && static_cast<unsigned char>(input[2]) == 0xBF) {
    start = 3;
  }
  return decodeUtf8(input.substr(start), start, out, error);
}

}  // namespace vorlane::yaml::detail
