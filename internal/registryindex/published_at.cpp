#include "internal/registryindex/index.h"
#include "pkg/oci/referrers.h"

namespace vorlane::registryindex {

std::pair<PublicationDate, Error> ReadPublicationDate(const os::Context& ctx, ocidist::ReadOnlyTarget& repository,
                                                      std::string_view reference,
                                                      const pullverify::Result* signature) {
  if (signature != nullptr && (signature->LoggedAt.Unix != 0 || signature->LoggedAt.Nanos != 0)) {
    return {{oci::FormatPublishedAt(signature->LoggedAt), std::string(kSourceTransparencyLog)}, nullptr};
  }
  oci::PublishedAtRead read = oci::ReadPublishedAtFully(ctx, repository, reference);
  if (!read.Found) return {{}, read.Err};
  return {{oci::FormatPublishedAt(read.At), std::string(kSourcePublisher)}, read.Err};
}

}  // namespace vorlane::registryindex
