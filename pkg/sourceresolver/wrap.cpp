#include "pkg/oci/oci.h"
#include "pkg/oci/remote.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/sourceresolver/sourceresolver.h"
#include "platform/base/fmt.h"
#include "platform/os/context.h"

namespace vorlane::sourceresolver {

namespace {

constexpr std::string_view kPullCommand = "vorlane pull --release <release>";
constexpr std::string_view kRefreshSentence =
    "vorlane pull --upgrade --release <release> to refresh the lockfile and cache";

bool contextEnded(const Error& err) { return Is(err, os::Canceled()) || Is(err, os::DeadlineExceeded()); }

Error coordinates(const Error& err, const SourceSpec& spec) {
  return Errorf("kind=%s url=%s version=%s: %w", spec.Kind, spec.URL, spec.Version, err);
}

}  // namespace

std::string remediationFor(const Error& condition, const SourceSpec& spec) {
  if (condition && Is(condition, oci::ErrFetchUnauthorized())) {
    if (std::optional<std::string> host = netrc::HostFor(spec.URL)) {
      std::string place = "the netrc file";
      if (spec.Netrc) {
        if (std::optional<std::string> path = spec.Netrc->Path()) place += " " + *path;
      }
      return "remediation: add an entry for " + *host + " (machine " + *host +
             " login <user> password <secret>) to " + place + ", then run the command again";
    }
  }
  return oci::RemediationNaming(condition, registryhost::Of(spec.URL), kPullCommand, kRefreshSentence);
}

Error Wrap(const Error& condition, const Error& cause, const SourceSpec& spec) {
  if (cause && contextEnded(cause)) return coordinates(cause, spec);
  const std::string remedy = remediationFor(condition, spec);
  Error wrapped;
  if (condition && cause) {
    wrapped = Errorf("sourceresolver: kind=%s url=%s version=%s: %w (cause: %s)", spec.Kind, spec.URL, spec.Version,
                     condition, cause.Text());
  } else if (condition) {
    wrapped = Errorf("sourceresolver: kind=%s url=%s version=%s: %w", spec.Kind, spec.URL, spec.Version, condition);
  } else if (cause) {
    // Without a condition the cause is all there is to test for, so it stays in the chain.
    wrapped = Errorf("sourceresolver: kind=%s url=%s version=%s: %w", spec.Kind, spec.URL, spec.Version, cause);
  } else {
    wrapped = Errorf("sourceresolver: kind=%s url=%s version=%s: the fetch failed", spec.Kind, spec.URL, spec.Version);
  }
  if (remedy.empty()) return wrapped;
  return Errorf("%w; %s", wrapped, remedy);
}

Error WrapOCIPull(const Error& err, const SourceSpec& spec) {
  if (contextEnded(err)) return Wrap(Error(), err, spec);
  const errors::Identity* carried[] = {
      &oci::ErrFetchNotFound(),    &oci::ErrFetchUnauthorized(),   &oci::ErrFetchNetworkUnreachable(),
      &oci::ErrFetchIntegrity(),   &oci::ErrFetchServerError(),    &oci::ErrFetchInterrupted(),
      &oci::ErrNoContentLayer(),   &oci::ErrAmbiguousContentLayer(), &oci::ErrRetiredMediaType(),
  };
  for (const errors::Identity* condition : carried) {
    if (Is(err, *condition)) return Wrap(Error(*condition), err, spec);
  }
  if (oci::Unreachable(err)) return Wrap(oci::ErrFetchNetworkUnreachable(), err, spec);
  if (oci::ServerError(err)) return Wrap(oci::ErrFetchServerError(), err, spec);
  if (oci::Interrupted(err)) return Wrap(oci::ErrFetchInterrupted(), err, spec);
  return coordinates(err, spec);
}

}  // namespace vorlane::sourceresolver
