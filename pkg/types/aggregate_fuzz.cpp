// Fuzz target for the Aggregate and Release readers: whatever the bytes, read as YAML or as JSON,
// nothing crashes (deep trees included); a record read from YAML writes back to YAML that reads
// again and writes the same data (comments may move).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/errors/condition.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/roundtrip_fuzz.h"
#include "pkg/types/release.h"
#include "pkg/types/walk.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"

using namespace vorlane;

namespace {

template <class T>
void aggregateRoundTrip(std::string_view text) {
  T v{};
  (void)record::UnmarshalJSON(text, v);
  T y{};
  if (record::UnmarshalYAML(text, y)) return;
  types::fuzzcheck::WritesBackTheSame(y);
  if constexpr (std::is_same_v<T, types::Aggregate>) {
    (void)types::Normalize(y).ComponentInstances();
  } else {
    types::Release r = types::NormalizeRelease(y);
    r.Spec.Boundaries.All([](const std::string&, const types::Boundary& b) {
      (void)types::BoundaryComponentDeclarations(b);
      return true;
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  errors::Init();
  types::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  aggregateRoundTrip<types::Aggregate>(text);
  aggregateRoundTrip<types::Release>(text);
  return 0;
}
