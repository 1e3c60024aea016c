#include "pkg/pathsegment/pathsegment.h"

#include <vector>

#include "pkg/namesegment/namesegment.h"
#include "platform/base/error.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"

namespace vorlane::pathsegment {

namespace {

// Start-up tables, read-only once the command line runs.
std::vector<std::string> reservedDevices;
std::optional<namesegment::Encoding> encoding;

const namesegment::Encoding& theEncoding() {
  if (!encoding) Fatal("pathsegment: used before start-up built its encoding");
  return *encoding;
}

bool carried(Rune r) {
  return (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9') || r == '.' || r == '_' || r == '-';
}

bool carriedLast(Rune r) { return r != '.'; }

bool cannotHoldSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  if (segment.back() == '.' || segment.back() == ' ') return true;
  return ReservedName(segment);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void Init() {
  reservedDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view stem : {"COM", "LPT"}) {
    for (std::string_view end : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"}) {
      reservedDevices.push_back(std::string(stem) + std::string(end));
    }
  }
  encoding = namesegment::NewEncoding('+', carried,
                                      {namesegment::AdmitsLast(carriedLast), namesegment::Reserved(ReservedName)});
}

bool ReservedName(std::string_view text) {
  std::string_view stem = text.substr(0, std::min(text.find('.'), text.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const std::string& device : reservedDevices) {
    if (strings::EqualFold(stem, device)) return true;
  }
  return false;
}

std::string Encode(std::string_view name) { return theEncoding().Segment(name); }

std::optional<std::string> Decode(std::string_view segment) { return theEncoding().ReadSegment(segment); }

bool Valid(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == ".." || !utf8::ValidString(segment)) return false;
  for (unsigned char c : segment) {
    if (c < 0x20) return false;
    if (std::string_view("<>:\"/\\|?*").find(char(c)) != std::string_view::npos) return false;
  }
  return !cannotHoldSegment(segment);
}

std::optional<std::string> WindowsCannotHold(std::string_view path) {
  size_t i = 0;
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !isSeparator(path[j])) ++j;
    std::string_view segment = path.substr(i, j - i);
    if (!segment.empty() && cannotHoldSegment(segment)) return std::string(segment);
    i = j + 1;
  }
  return std::nullopt;
}

}  // namespace vorlane::pathsegment
