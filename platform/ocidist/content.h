#pragma once

// The records of the OCI image specification the client moves (descriptors, image manifests of
// version 1.1 with artifactType and subject, image indexes), their JSON in the field order the
// specification lists, content digests, and the verified reading of a stream against its
// descriptor.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/io.h"
#include "platform/record/fields.h"

namespace vorlane::ocidist {

inline constexpr std::string_view kMediaTypeImageManifest = "application/vnd.oci.image.manifest.v1+json";
inline constexpr std::string_view kMediaTypeImageIndex = "application/vnd.oci.image.index.v1+json";
inline constexpr std::string_view kMediaTypeEmptyJSON = "application/vnd.oci.empty.v1+json";
inline constexpr std::string_view kMediaTypeDockerManifest = "application/vnd.docker.distribution.manifest.v2+json";
inline constexpr std::string_view kMediaTypeDockerManifestList =
    "application/vnd.docker.distribution.manifest.list.v2+json";
inline constexpr std::string_view kMediaTypeOctetStream = "application/octet-stream";
inline constexpr std::string_view kAnnotationCreated = "org.opencontainers.image.created";
inline constexpr std::string_view kAnnotationTitle = "org.opencontainers.image.title";

// The empty JSON blob "{}" and its digest.
inline constexpr std::string_view kEmptyJSON = "{}";
inline constexpr std::string_view kEmptyJSONDigest =
    "sha256:44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a";

// How much of a manifest is read at most.
inline constexpr uint64_t kMaxManifestBytes = 4 << 20;

using AnnotationMap = std::map<std::string, std::string>;

struct Platform {
  std::string Architecture;
  std::string OS;
  std::string OSVersion;
  std::vector<std::string> OSFeatures;
  std::string Variant;
  friend bool operator==(const Platform&, const Platform&) = default;
};

struct Descriptor {
  std::string MediaType;
  std::string Digest;
  int64_t Size = 0;
  std::vector<std::string> URLs;
  AnnotationMap Annotations;
  Bytes Data;
  std::optional<ocidist::Platform> Platform;
  std::string ArtifactType;
  friend bool operator==(const Descriptor&, const Descriptor&) = default;
};

struct Manifest {
  int SchemaVersion = 2;
  std::string MediaType;
  std::string ArtifactType;
  Descriptor Config;
  std::vector<Descriptor> Layers;
  std::optional<Descriptor> Subject;
  AnnotationMap Annotations;
};

struct Index {
  int SchemaVersion = 2;
  std::string MediaType;
  std::string ArtifactType;
  std::vector<Descriptor> Manifests;
  std::optional<Descriptor> Subject;
  AnnotationMap Annotations;
};

// "sha256:" and the lower-case hexadecimal SHA-256 of data.
std::string DigestOf(std::span<const uint8_t> data);
std::string DigestOf(std::string_view data);

// The descriptor of data: the media type (application/octet-stream when empty), digest, size.
Descriptor DescriptorOf(std::string_view mediaType, std::span<const uint8_t> data);
// The empty JSON config descriptor, carrying its two bytes as data.
Descriptor EmptyJSONDescriptor();

// Only mediaType, digest and size (what identifies content).
Descriptor Plain(const Descriptor& d);

// Whether the media type names a manifest (image manifest or index, OCI or Docker).
bool IsManifestMediaType(std::string_view mediaType);

// JSON in the specification's field order, empty optional members left out.
Result<std::string> MarshalManifest(const Manifest& m);
Result<std::string> MarshalIndex(const Index& i);
Result<std::string> MarshalDescriptor(const Descriptor& d);
// Unknown members ignored; text over kMaxManifestBytes refused.
Result<Manifest> ParseManifest(std::string_view text);
Result<Index> ParseIndex(std::string_view text);

// The stream's bytes differ from the descriptor's digest.
const Error& ErrMismatchedDigest();
// The stream holds more bytes than the descriptor's size.
const Error& ErrTrailingData();
// The descriptor's size is negative or over the cap of the read.
const Error& ErrSizeOverCap();

// Reads the stream whole against the descriptor: at most its size (which must lie within
// maxBytes), then checks that nothing follows and that the digest matches. A short stream fails
// with os::ErrUnexpectedEOF.
Result<Bytes> ReadVerified(os::Reader& in, const Descriptor& desc, uint64_t maxBytes);

}  // namespace vorlane::ocidist

namespace vorlane::record {
template <>
struct Fields<ocidist::Platform> {
  static constexpr auto list = fields(field("architecture", &ocidist::Platform::Architecture),
                                      field("os", &ocidist::Platform::OS),
                                      field("os.version", &ocidist::Platform::OSVersion, omitempty),
                                      field("os.features", &ocidist::Platform::OSFeatures, omitempty),
                                      field("variant", &ocidist::Platform::Variant, omitempty));
};
template <>
struct Fields<ocidist::Descriptor> {
  static constexpr auto list = fields(field("mediaType", &ocidist::Descriptor::MediaType),
                                      field("digest", &ocidist::Descriptor::Digest),
                                      field("size", &ocidist::Descriptor::Size),
                                      field("urls", &ocidist::Descriptor::URLs, omitempty),
                                      field("annotations", &ocidist::Descriptor::Annotations, omitempty),
                                      field("data", &ocidist::Descriptor::Data, omitempty),
                                      field("platform", &ocidist::Descriptor::Platform, omitempty),
                                      field("artifactType", &ocidist::Descriptor::ArtifactType, omitempty));
};
template <>
struct Fields<ocidist::Manifest> {
  static constexpr auto list = fields(field("schemaVersion", &ocidist::Manifest::SchemaVersion),
                                      field("mediaType", &ocidist::Manifest::MediaType, omitempty),
                                      field("artifactType", &ocidist::Manifest::ArtifactType, omitempty),
                                      field("config", &ocidist::Manifest::Config),
                                      field("layers", &ocidist::Manifest::Layers),
                                      field("subject", &ocidist::Manifest::Subject, omitempty),
                                      field("annotations", &ocidist::Manifest::Annotations, omitempty));
};
template <>
struct Fields<ocidist::Index> {
  static constexpr auto list = fields(field("schemaVersion", &ocidist::Index::SchemaVersion),
                                      field("mediaType", &ocidist::Index::MediaType, omitempty),
                                      field("artifactType", &ocidist::Index::ArtifactType, omitempty),
                                      field("manifests", &ocidist::Index::Manifests),
                                      field("subject", &ocidist::Index::Subject, omitempty),
                                      field("annotations", &ocidist::Index::Annotations, omitempty));
};
}  // namespace vorlane::record
