#include "pkg/labels/labels.h"

#include <algorithm>

#include "pkg/namesegment/namesegment.h"
#include "platform/base/error.h"
#include "platform/base/sha256.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"

namespace vorlane::labels {

namespace {

// The shape of a shortened identity: at most this much of the last segment, this many digest
// digits, and a label value's length limit.
constexpr size_t kKeptLastSegment = 12;
constexpr size_t kDigestDigits = 10;
constexpr size_t kLastAndDigest = kKeptLastSegment + kDigestDigits;
constexpr size_t kMaxLabelValue = 63;

// Start-up tables, read-only once the command line runs.
std::optional<namesegment::Encoding> componentIdentityEncoding;
std::optional<namesegment::Encoding> nodeIdentityEncoding;
std::string componentIdentityAbsentMark;
std::string componentIdentityJoin;

const namesegment::Encoding& componentEncoding() {
  if (!componentIdentityEncoding) Fatal("labels: used before start-up built its encodings");
  return *componentIdentityEncoding;
}

bool isAlphanumeric(Rune r) { return (r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9'); }
bool isPermittedLabelChar(Rune r) { return isAlphanumeric(r) || r == '-' || r == '_' || r == '.'; }
bool isComponentIdentityRune(Rune r) { return (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9'); }
bool isAuthoredNameRune(Rune r) { return isAlphanumeric(r) || r == '_'; }

// An invalid byte decodes as U+FFFD, which no class here admits, so it counts as one bad character.
uint8_t labelValueDefect(std::string_view text) {
  if (text.empty()) return 0;
  for (size_t i = 0; i < text.size();) {
    utf8::Decoded d = utf8::DecodeRune(text.substr(i));
    if (!isPermittedLabelChar(d.rune)) return 1;
    i += size_t(d.size);
  }
  if (!isAlphanumeric(utf8::DecodeRune(text).rune) || !isAlphanumeric(utf8::DecodeLastRune(text).rune)) return 2;
  return 0;
}

std::string_view trimNonAlphanumeric(std::string_view s) {
  while (!s.empty() && !isAlphanumeric(uint8_t(s.front()))) s.remove_prefix(1);
  while (!s.empty() && !isAlphanumeric(uint8_t(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view clipWrittenRegion(std::string_view s, size_t max) {
  s = s.substr(0, std::min(max, s.size()));
  while (!s.empty() && s.back() == '-') s.remove_suffix(1);
  return s;
}

std::string shortenComponentIdentity(const std::string& full, std::string_view context, int limit,
                                     const std::vector<std::string>& segments) {
  const namesegment::Encoding& enc = componentEncoding();
  std::string last = segments.empty() ? std::string() : segments.back();
  std::vector<std::string> leading;
  if (!segments.empty()) leading.assign(segments.begin(), segments.end() - 1);
  const std::string tail = componentIdentityAbsentMark + sha256::HexOf(full).substr(0, kDigestDigits);
  const std::string lastSegment = enc.Segment(last);
  const std::string keptLast(clipWrittenRegion(lastSegment, kKeptLastSegment));
  const std::string encodedContext = enc.Segment(context);
  const int parts = leading.empty() ? 3 : 4;
  long room = long(limit) - long(encodedContext.size()) - long(componentIdentityJoin.size()) * (parts - 1) -
              long(componentIdentityAbsentMark.size()) - long(kLastAndDigest);
  if (room < 0) room = 0;
  std::vector<std::string> pieces = {encodedContext};
  if (!leading.empty()) {
    std::string leadingText = enc.Name(std::span<const std::string>(leading));
    pieces.emplace_back(clipWrittenRegion(leadingText, size_t(room)));
  }
  pieces.push_back(keptLast);
  pieces.push_back(tail);
  return strings::Join(std::span<const std::string>(pieces), componentIdentityJoin);
}

}  // namespace

void Init() {
  componentIdentityEncoding = namesegment::NewEncoding('-', isComponentIdentityRune);
  nodeIdentityEncoding = namesegment::NewEncoding('-', isAuthoredNameRune);
  componentIdentityAbsentMark = componentIdentityEncoding->Segment("");
  std::string joined = componentIdentityEncoding->Name({"", ""});
  componentIdentityJoin = joined.substr(componentIdentityAbsentMark.size(),
                                        joined.size() - 2 * componentIdentityAbsentMark.size());
}

std::string ComponentIdentityDefect::Requirement() const {
  switch (Value) {
    case 1: return "use only letters, digits, '-', '_' and '.'";
    case 2: return "begin and end with a letter or a digit";
    default: return "";
  }
}

bool SatisfiesLabelValueCharacterRules(std::string_view text) { return labelValueDefect(text) == 0; }

std::string SanitizeForK8sLabelValue(std::string_view text) {
  if (text.empty()) return "";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    utf8::Decoded d = utf8::DecodeRune(text.substr(i));
    char c = isPermittedLabelChar(d.rune) ? char(d.rune) : '-';
    if (!(c == '-' && !out.empty() && out.back() == '-')) out += c;
    i += size_t(d.size);
  }
  std::string_view kept = trimNonAlphanumeric(out);
  if (kept.size() > kMaxLabelValue) kept = trimNonAlphanumeric(kept.substr(0, kMaxLabelValue));
  return std::string(kept);
}

std::string ComposeComponentIdentity(std::string_view context, int limit, const std::vector<std::string>& segments) {
  std::vector<std::string> parts = {std::string(context)};
  parts.insert(parts.end(), segments.begin(), segments.end());
  std::string full = componentEncoding().Name(std::span<const std::string>(parts));
  if (limit > 0 && size_t(limit) < full.size()) return shortenComponentIdentity(full, context, limit, segments);
  return full;
}

std::string EncodeNodeIdentity(std::string_view name) {
  if (name.empty()) return "";
  if (!nodeIdentityEncoding) Fatal("labels: used before start-up built its encodings");
  return nodeIdentityEncoding->Segment(name);
}

Inspection InspectComponentIdentity(std::string_view identity) {
  for (std::string_view scope : {BoundaryFeatureScope, AttachmentScope}) {
    std::string opening = componentEncoding().Segment(scope) + componentIdentityJoin;
    if (strings::HasPrefix(identity, opening)) return {{3}, opening};
  }
  return {{labelValueDefect(identity)}, ""};
}

}  // namespace vorlane::labels
