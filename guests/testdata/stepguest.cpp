// Test guest: a pipeline step whose answer its `with` input chooses. "answer" holds the whole
// answer as base64 of its CBOR, "trap" stops the guest, and anything else is answered with the
// outputs "step_index" (the step's position as the host sent it) and "echo" (the input's "echo").

#include <string>

#include "guests/kit/kit.h"
#include "pkg/abi/codec.h"
#include "platform/base/base64.h"

using namespace vorlane;
using namespace vorlane::kit;

namespace {

// The members of the step input this guest reads; the others are passed over.
struct stepView {
  types::OrderedMap<types::Any> StepInput;
  int64_t StepIndex = 0;
};

struct stepReply {
  types::OrderedMap<types::Any> Outputs;
};

}  // namespace

namespace vorlane::record {
template <>
struct Fields<stepView> {
  using Convention = abi::Convention;
  static constexpr auto list =
      fields(field("step_input", &stepView::StepInput, omitempty), field("step_index", &stepView::StepIndex));
};
template <>
struct Fields<stepReply> {
  using Convention = abi::Convention;
  static constexpr auto list = fields(field("outputs", &stepReply::Outputs, omitempty));
};
}  // namespace vorlane::record

VORLANE_EXPORT(step) {
  stepView in;
  if (Error err = abi::DecodeCBOR(Input(), in)) {
    SetError(err.Text());
    return 1;
  }
  if (const types::Any* answer = in.StepInput.Find("answer")) {
    const std::string* text = answer->As<std::string>();
    auto bytes = base64::StdEncoding.DecodeString(text == nullptr ? "" : *text);
    if (!bytes) {
      SetError(bytes.error().Text());
      return 1;
    }
    Output(*bytes);
    return 0;
  }
  if (in.StepInput.Has("trap")) __builtin_trap();
  stepReply out;
  out.Outputs.Set("step_index", types::Any(in.StepIndex));
  if (const types::Any* echo = in.StepInput.Find("echo")) out.Outputs.Set("echo", *echo);
  auto bytes = abi::EncodeCBOR(out);
  if (!bytes) {
    SetError(bytes.error().Text());
    return 1;
  }
  Output(*bytes);
  return 0;
}
