// Fuzz target for what referrers and plug-in manifests bring back from a registry: whatever the
// bytes, the publication-date reader answers with a time or an error, a time it accepts reads back
// the same once written, and the manifest readers answer without a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/oci/plugin_artifact.h"
#include "pkg/oci/referrers.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> payload(data, size);
  if (auto at = oci::UnmarshalPublishedAt(payload)) {
    if (at->OffsetSec != 0) std::abort();
    auto written = oci::MarshalPublishedAt(*at);
    if (written) {
      auto back = oci::UnmarshalPublishedAt(*written);
      if (!back || back->Unix != at->Unix || back->Nanos != 0) std::abort();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)oci::IsPluginManifest(text);
  (void)oci::PluginWasmLayerDigest(text);
  return 0;
}
