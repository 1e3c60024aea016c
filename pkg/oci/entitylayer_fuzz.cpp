// Fuzz target for reading fetched entity layers: whatever the bytes, reading the entity document
// and digesting the layer answer with a value or one of the bundle conditions, never a crash, and
// stay within the unpacking bounds (lowered here so that a run stays fast).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "internal/startup/startup.h"
#include "pkg/oci/bundle.h"
#include "pkg/oci/oci_internal.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> layer(data, size);
  const oci::bundleLimits limits{4 << 20, 1000};
  if (!oci::IsTarGzBundle(layer)) {
    auto doc = oci::EntityFile(layer);
    if (!doc || doc->Content.size() != size) std::abort();
    return 0;
  }
  auto entries = oci::archiveEntries(layer, limits);
  if (!entries) {
    if (!Is(entries.error(), Error(oci::errBundleUnreadable.Get()))) std::abort();
    return 0;
  }
  uint64_t total = 0;
  for (const auto& e : *entries) total += e.data.size();
  if (total > limits.bytes || entries->size() > limits.entries) std::abort();
  (void)oci::entriesDigest(*entries);
  auto doc = oci::entityFileInBundle(layer, limits);
  if (!doc && !Is(doc.error(), Error(oci::errBundleNoEntityDocument.Get())) &&
      !Is(doc.error(), Error(oci::errBundleAmbiguousEntityDocument.Get()))) {
    std::abort();
  }
  return 0;
}
