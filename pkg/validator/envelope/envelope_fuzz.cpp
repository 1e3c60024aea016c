// Fuzz target for the document envelope: whatever the bytes (deep, huge, aliased, broken, with
// template keys that send them through the fallback reading), ValidateBytes answers with a
// report or an error, never a crash, for the configuration kind and a few entity kinds; a report
// always carries a finding.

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
  for (std::string_view kind : {"VorlaneConfig", "Component", "Recipe", "Plugin"}) {
    auto got = validator::envelope::ValidateBytes(kind, text, "f.yaml");
    if (const auto* report = As<validator::envelope::Error>(got.Err)) {
      if (report->Findings.empty()) std::abort();
    }
  }
  return 0;
}
