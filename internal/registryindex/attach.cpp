#include "internal/registryindex/marker.h"
#include "pkg/oci/referrers.h"
#include "pkg/oci/remote.h"
#include "platform/base/fmt.h"

namespace vorlane::registryindex {

Result<std::string> AttachSignedMarker(const os::Context& ctx, os::Writer* out, ocidist::Target& repository,
                                       std::string_view reference, const AttachRequest& request,
                                       const deprecation::Marker& marker, const signing::Signer& signer) {
  auto encoded = deprecation::Marshal(marker);
  if (!encoded) return std::unexpected(encoded.error());
  auto resolved = oci::Resolve(ctx, repository, reference);
  if (!resolved) return std::unexpected(Errorf("resolve %s: %w", request.Reference, resolved.error()));
  if (!resolved->Found) return std::unexpected(Errorf("%s is not published; nothing to deprecate", request.Reference));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(encoded->data()), encoded->size());
  auto attached = oci::AttachReferrer(ctx, repository, reference, deprecation::kMediaType, bytes);
  if (!attached) return std::unexpected(Errorf("attach marker to %s: %w", request.Reference, attached.error()));
  auto bundle = signer.Sign(ctx, attached->Digest);
  if (!bundle) return std::unexpected(Errorf("sign marker for %s: %w", request.Reference, bundle.error()));
  auto sig = oci::AttachReferrerToDescriptor(ctx, repository, bundle->MediaType, bundle->Bundle, *attached);
  if (!sig) return std::unexpected(Errorf("attach signature to marker for %s: %w", request.Reference, sig.error()));
  if (out != nullptr) {
    (void)out->Write(Sprintf("Deprecation attached: %s (%s, %s)\n", request.Reference, marker.Severity, attached->Digest));
    if (!marker.IssuedOn.empty()) (void)out->Write(Sprintf("  issued: %s\n", marker.IssuedOn));
  }
  return attached->Digest;
}

}  // namespace vorlane::registryindex
