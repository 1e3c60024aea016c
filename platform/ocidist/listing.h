#pragma once

// The bounds of one paged listing (tags, catalog, referrers): a registry decides how its pages
// link on, so one listing stops at a page it has already read, after MaxPages pages and after
// MaxEntries entries, each with an error that names the bound.

#include <cstddef>
#include <set>
#include <string>

#include "platform/base/error.h"
#include "platform/http/url.h"

namespace vorlane::ocidist {

struct ListingLimits {
  int MaxPages = 10000;
  size_t MaxEntries = 1000000;
};

class ListingBounds {
 public:
  explicit ListingBounds(ListingLimits limits) : limits_(limits) {}
  // Before asking for the page at u.
  Error Page(const http::URL& u);
  // After the page at u gave n entries.
  Error Entries(const http::URL& u, size_t n);

 private:
  ListingLimits limits_;
  std::set<std::string> seen_;
  int pages_ = 0;
  size_t entries_ = 0;
};

}  // namespace vorlane::ocidist
