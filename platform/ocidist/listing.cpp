#include "platform/ocidist/listing.h"

#include "platform/base/fmt.h"

namespace vorlane::ocidist {

Error ListingBounds::Page(const http::URL& u) {
  const std::string at = u.String();
  if (pages_ == limits_.MaxPages) return Errorf("GET %q: the listing goes on past %d pages", at, limits_.MaxPages);
  if (!seen_.insert(at).second) {
    return Errorf("GET %q: the listing links back to a page it has already given, so it would never end", at);
  }
  ++pages_;
  return Error();
}

Error ListingBounds::Entries(const http::URL& u, size_t n) {
  entries_ += n;
  if (entries_ > limits_.MaxEntries) {
    return Errorf("GET %q: the listing holds more than %d entries", u.String(), limits_.MaxEntries);
  }
  return Error();
}

}  // namespace vorlane::ocidist
