#include "platform/ocidist/content.h"

#include "platform/base/fmt.h"
#include "platform/base/sha256.h"
#include "platform/record/json.h"

namespace vorlane::ocidist {

std::string DigestOf(std::span<const uint8_t> data) { return "sha256:" + sha256::HexOf(data); }
std::string DigestOf(std::string_view data) { return "sha256:" + sha256::HexOf(data); }

Descriptor DescriptorOf(std::string_view mediaType, std::span<const uint8_t> data) {
  Descriptor d;
  d.MediaType = mediaType.empty() ? std::string(kMediaTypeOctetStream) : std::string(mediaType);
  d.Digest = DigestOf(data);
  d.Size = static_cast<int64_t>(data.size());
  return d;
}

Descriptor EmptyJSONDescriptor() {
  Descriptor d;
  d.MediaType = std::string(kMediaTypeEmptyJSON);
  d.Digest = std::string(kEmptyJSONDigest);
  d.Size = static_cast<int64_t>(kEmptyJSON.size());
  d.Data = Bytes(kEmptyJSON.begin(), kEmptyJSON.end());
  return d;
}

Descriptor Plain(const Descriptor& d) {
  Descriptor out;
  out.MediaType = d.MediaType;
  out.Digest = d.Digest;
  out.Size = d.Size;
  return out;
}

bool IsManifestMediaType(std::string_view mediaType) {
  return mediaType == kMediaTypeImageManifest || mediaType == kMediaTypeImageIndex ||
         mediaType == kMediaTypeDockerManifest || mediaType == kMediaTypeDockerManifestList;
}

Result<std::string> MarshalManifest(const Manifest& m) { return record::MarshalJSON(m); }
Result<std::string> MarshalIndex(const Index& i) { return record::MarshalJSON(i); }
Result<std::string> MarshalDescriptor(const Descriptor& d) { return record::MarshalJSON(d); }

namespace {
template <class T>
Result<T> parseCapped(std::string_view what, std::string_view text) {
  if (text.size() > kMaxManifestBytes) {
    return std::unexpected(Errorf("%s of %d bytes exceeds the %d-byte limit", what, text.size(), kMaxManifestBytes));
  }
  T out;
  if (Error err = record::UnmarshalJSON(text, out)) return std::unexpected(err);
  return out;
}
}  // namespace

Result<Manifest> ParseManifest(std::string_view text) { return parseCapped<Manifest>("manifest", text); }
Result<Index> ParseIndex(std::string_view text) { return parseCapped<Index>("index", text); }

const Error& ErrMismatchedDigest() {
  static const Error err = New("mismatched digest");
  return err;
}
const Error& ErrTrailingData() {
  static const Error err = New("trailing data");
  return err;
}
const Error& ErrSizeOverCap() {
  static const Error err = New("content size exceeds the limit");
  return err;
}

Result<Bytes> ReadVerified(os::Reader& in, const Descriptor& desc, uint64_t maxBytes) {
  if (desc.Size < 0 || static_cast<uint64_t>(desc.Size) > maxBytes) {
    return std::unexpected(Errorf("%s: size %d, limit %d: %w", desc.Digest, desc.Size, maxBytes, ErrSizeOverCap()));
  }
  const size_t want = static_cast<size_t>(desc.Size);
  Bytes out(want);
  size_t got = 0;
  while (got < want) {
    auto n = in.Read(std::span<uint8_t>(out.data() + got, want - got));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(os::ErrUnexpectedEOF());
    got += *n;
  }
  uint8_t extra[1];
  auto n = in.Read(std::span<uint8_t>(extra, 1));
  if (!n) return std::unexpected(n.error());
  if (*n != 0) return std::unexpected(ErrTrailingData());
  if (DigestOf(out) != desc.Digest) return std::unexpected(ErrMismatchedDigest());
  return out;
}

}  // namespace vorlane::ocidist
