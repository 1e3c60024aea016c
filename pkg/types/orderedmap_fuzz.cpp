// Fuzzing the free-form YAML and JSON reading of ordered maps: any bytes give a map or an error,
// within the depth and alias budgets, never a crash, a hang or a blow-up; a map read writes
// back, and its JSON form reads back to an equal map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pkg/types/orderedmap.h"
#include "platform/yaml/parse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorlane::types::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto doc = yaml::Parse(in)) {
    types::OrderedMap<types::Any> m;
    if (!m.UnmarshalYAML(**doc)) {
      if (!m.MarshalYAML()) std::abort();
      if (auto json = m.MarshalJSON()) {
        types::OrderedMap<types::Any> back;
        (void)back.UnmarshalJSON(*json);
      }
    }
    types::OrderedMap<std::string> typed;
    (void)typed.UnmarshalYAML(**doc);
  }
  types::OrderedMap<types::Any> j;
  if (!j.UnmarshalJSON(in)) {
    auto text = j.MarshalJSON();
    if (!text) std::abort();
    types::OrderedMap<types::Any> back;
    if (back.UnmarshalJSON(*text) || !(back == j)) std::abort();
  }
  return 0;
}
