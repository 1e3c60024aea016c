#pragma once

// The registry's repository listing, walked page by page within a bound, refusing a listing that
// goes round again.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/condition.h"
#include "platform/base/error.h"
#include "platform/os/context.h"
#include "platform/os/time.h"

namespace vorlane::registryops {

// Registers the package's conditions; part of the start-up list.
void Init();

// The repository-listing-too-long condition (E0377).
const errors::Identity& ErrRepositoryListingTooLong();

// How long a host's repository listing may run, unless the caller bounds it otherwise.
inline constexpr os::Duration kListingBound = std::chrono::minutes(5);

using PageFunc = std::function<Error(const std::vector<std::string>& names)>;

class RepoLister {
 public:
  virtual ~RepoLister() = default;
  // Lists the repositories after last (empty: from the start) page by page, stopping at the
  // first error the callback returns.
  virtual Error Repositories(const os::Context& ctx, std::string_view last, const PageFunc& page) = 0;
};

using RepoScope = std::function<bool(std::string_view name)>;
// Accepts every repository name.
bool CatalogScope(std::string_view name);

// The sorted names the scope accepts whose lower-cased form contains the lower-cased filter; the
// listing runs for at most bound.
Result<std::vector<std::string>> EnumerateRepositories(const os::Context& ctx, RepoLister& lister,
                                                       std::string_view filter, const RepoScope& scope,
                                                       os::Duration bound = kListingBound);

// The repetition failure of a listing that goes round again.
const Error& errRepositoryListingRepeated();

}  // namespace vorlane::registryops
