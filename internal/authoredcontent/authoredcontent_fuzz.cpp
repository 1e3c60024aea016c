// Fuzzing the reading of document reports: any bytes give documents or an error, within the
// alias budget; documents read are reported again and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/authoredcontent/authoredcontent.h"

namespace {

class stringWriter final : public vorlane::os::Writer {
 public:
  vorlane::Error Write(std::string_view data) override {
    text += data;
    return nullptr;
  }
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlane::authoredcontent;
  auto docs = Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!docs) return 0;
  stringWriter w;
  if (Report(w, *docs)) return 0;  // text the writer cannot hold (invalid UTF-8) is an error
  auto back = Decode(w.text);
  if (!back || *back != *docs) std::abort();
  return 0;
}
