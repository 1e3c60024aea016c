#include "pkg/resolver/conditions.h"

#include "pkg/errors/slot.h"

namespace vorlane::resolver {

namespace {

constinit errors::Slot kDocumentNotLoadable("resolver", "document-not-loadable");

}  // namespace

void Init() {
  kDocumentNotLoadable.Register(
      "file load failed: the file could not be read, or its bytes did not parse", "E0175", "", 4,
      "A file a build had to read, or a Vorlane document a whole-catalog check read under the catalog directories, "
      "could not be read, or its bytes could not be parsed, so the surface that named or read it was left with "
      "nothing to use. The file is opened when the load runs, and what it reports is a load that did not yield "
      "content.");
}

const errors::Identity& ErrDocumentNotLoadable() { return kDocumentNotLoadable.Get(); }

}  // namespace vorlane::resolver
