// Fuzz target for the stock applier over a tree and operations a plug-in answered: the input is
// a unit's tree, a zero byte, and the JSON list of operations. Whatever they hold, nothing
// crashes; a tree that patches comes back as compact JSON that the applier, when it reads it
// again (a value a patch added may nest deeper than a tree is read), writes to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/compiler/featurerecipe_pipeline/apply.h"
#include "internal/startup/startup.h"

using namespace vorlane;
namespace frp = compiler::featurerecipe_pipeline;

// The conditions the applier and the step records name are registered by the start-up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view tree = input.substr(0, cut);
  frp::FRPStepOutput ops{};
  if (cut != std::string_view::npos) {
    if (abi::UnmarshalJSON("{\"patches\":" + std::string(input.substr(cut + 1)) + "}", ops)) return 0;
  }
  const frp::StockApplier applier;
  auto patched = applier.Apply(tree, ops.Patches);
  if (!patched) return 0;
  auto again = applier.Apply(*patched, {});
  if (again && *again != *patched) std::abort();
  return 0;
}
