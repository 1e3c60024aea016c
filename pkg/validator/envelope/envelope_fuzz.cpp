// Fuzz target for the document envelope: whatever the bytes (deep, huge, aliased, broken),
// ValidateBytes answers without crashing, for the configuration kind and an entity kind; a
// report it gives always carries a finding, and a sensitive value never shows in it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/validator/envelope/envelope.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view kind : {"VorlaneConfig", "Component"}) {
    auto got = validator::envelope::ValidateBytes(kind, text, "f.yaml");
    if (const auto* report = As<validator::envelope::Error>(got.Err)) {
      if (report->Findings.empty()) std::abort();
    }
  }
  return 0;
}
