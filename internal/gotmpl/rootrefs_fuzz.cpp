// Fuzzing the template analyses: any text parses or is refused by the engine, and the root
// references and the census of what parses come back without a crash; every reference is a path
// from the root whose printed form names its segments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/gotmpl/census.h"
#include "internal/gotmpl/rootrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::gotmpl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = ParseTree(text, "", "");
  if (!tree) return 0;
  const vorlane::tmpl::Node& root = *(*tree)->Root;
  for (const RootRef& ref : CollectRootRefs(root)) {
    if (ref.Segs.empty() || ref.Segs[0].empty()) std::abort();
    if (!ref.Path.ends_with(ref.Segs.back())) std::abort();
  }
  const auto fields = TreeFieldAccesses(root);
  const auto reads = TreeDataReads(root);
  if (reads.size() < fields.size()) std::abort();
  return 0;
}
