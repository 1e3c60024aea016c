#include "internal/registryops/enumerate.h"

#include <algorithm>
#include <set>

#include "internal/registryops/registryops.h"
#include "internal/waitbound/waitbound.h"
#include "pkg/errors/slot.h"
#include "pkg/egress/egress.h"
#include "pkg/oci/oci.h"
#include "platform/base/fmt.h"

namespace vorlane::registryops {
namespace {

constinit errors::Slot errListingTooLong("registryops", "repository-listing-too-long");

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void Init() {
  errListingTooLong.Register("registry: the repository listing did not end in time", "E0377", "", 4,
                             "A walk of a registry's repository listing ran past the time a walk may run. It reports a "
                             "network operation that did not complete rather than a rule over anything an author wrote.");
}

const errors::Identity& ErrRepositoryListingTooLong() { return errListingTooLong.Get(); }

const Error& errRepositoryListingRepeated() {
  static const Error err = New("the registry's repository listing repeated itself");
  return err;
}

bool CatalogScope(std::string_view) { return true; }

Result<std::vector<std::string>> EnumerateRepositories(const os::Context& ctx, RepoLister& lister,
                                                       std::string_view filter, const RepoScope& scope,
                                                       os::Duration bound) {
  waitbound::Bounded b = waitbound::Within(ctx, bound);
  os::Context listCtx = egress::WithAnswerWait(b.ctx, bound);
  const std::string want = lower(filter);
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> kept;
  bool arrived = false, lastEmpty = false;
  Error repeated;
  Error err = lister.Repositories(listCtx, "", [&](const std::vector<std::string>& names) -> Error {
    if (b.expired()) return b.ctx.Err();
    arrived = true;
    if (names.empty()) {
      if (lastEmpty) {
        repeated = Errorf("%w: two pages in a row named no repository and linked to a next one, so the walk stopped "
                          "rather than follow the listing round again",
                          errRepositoryListingRepeated());
        return repeated;
      }
      lastEmpty = true;
      return {};
    }
    lastEmpty = false;
    for (const auto& name : names) {
      if (seen.contains(name)) {
        repeated = Errorf("%w: it named %s a second time, so the walk stopped rather than follow the listing round again",
                          errRepositoryListingRepeated(), name);
        return repeated;
      }
      seen.insert(name);
      if (scope(name) && (want.empty() || lower(name).find(want) != std::string::npos)) kept.push_back(name);
    }
    return {};
  });
  const bool expired = b.expired();
  b.release();
  if (err) {
    if (Is(err, errRepositoryListingRepeated()) || Is(err, oci::ErrRegistryTooBusy())) return std::unexpected(err);
    if (expired) {
      return std::unexpected(Errorf("the walk was stopped after %s, before the listing ended (repositories named so far: %d): %w",
                                    os::FormatDuration(bound), seen.size(), Error(ErrRepositoryListingTooLong())));
    }
    if (ctx.Err()) return std::unexpected(stopped(ctx));
    if (!arrived) return std::unexpected(Errorf("search registry: %w", err));
    // A listing that breaks off after some pages still names what it named.
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace vorlane::registryops
