// Fuzzing the YAML reader: any bytes give documents or an error, never a crash, a hang or a
// leak; what reads also prints as events.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/yaml/events.h"
#include "platform/yaml/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto docs = vorlane::yaml::ParseStream(input);
  if (docs) {
    for (const auto& doc : *docs) (void)doc->ShortTag();
  }
  (void)vorlane::yaml::Parse(input);
  std::string events;
  (void)vorlane::yaml::AppendEventLines(input, events);
  return 0;
}
