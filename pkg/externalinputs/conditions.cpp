#include "pkg/errors/slot.h"
#include "pkg/externalinputs/externalinputs.h"

namespace vorlane::externalinputs {

namespace {

constinit errors::Slot errSchemeNotAllowed("externalinputs", "scheme-not-allowed");
constinit errors::Slot errAcquisitionDisabled("externalinputs", "acquisition-disabled");
constinit errors::Slot errDigestMismatch("externalinputs", "digest-mismatch");
constinit errors::Slot errStoreCorrupt("externalinputs", "store-corrupt");

constexpr errors::RulePlace kNoAuthoredRule = 4;

}  // namespace

void Init() {
  errSchemeNotAllowed.Register(
      "externalinputs: URL scheme is not allowed", "E0128", "", kNoAuthoredRule,
      "A render asked the host to fetch a URL whose scheme sits outside the set the host will fetch over, so the "
      "fetch was refused. It reports an operation this host does not perform rather than a rule refusing content, "
      "since the URL is one the render produced and no authored document enumerates it.");
  errAcquisitionDisabled.Register(
      "externalinputs: acquisition is disabled for unpinned inputs", "E0126", "", kNoAuthoredRule,
      "An unpinned URL was requested by a render that may not acquire, so the acquisition was refused. It reports "
      "an operation this render is not permitted to perform rather than a rule refusing content.");
  errDigestMismatch.Register(
      "externalinputs: fetched bytes mismatch the pinned digest", "E0127", "", kNoAuthoredRule,
      "Freshly fetched bytes for a pinned URL hash to something other than the recorded digest. The bytes are "
      "fetched in order to be hashed, so what it reports is an integrity comparison that did not hold.");
  errStoreCorrupt.Register(
      "externalinputs: store blob mismatches its pinned record", "E0129", "", kNoAuthoredRule,
      "A store blob read back for a pinned URL fails verification against its own record. It reports an integrity "
      "comparison over stored bytes that did not hold rather than a rule refusing anything an author wrote.");
}

const errors::Identity& ErrSchemeNotAllowed() { return errSchemeNotAllowed.Get(); }
const errors::Identity& ErrAcquisitionDisabled() { return errAcquisitionDisabled.Get(); }
const errors::Identity& ErrDigestMismatch() { return errDigestMismatch.Get(); }
const errors::Identity& ErrStoreCorrupt() { return errStoreCorrupt.Get(); }

}  // namespace vorlane::externalinputs
