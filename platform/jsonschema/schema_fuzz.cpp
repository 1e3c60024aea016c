// Fuzz target for the schema reader and the evaluator: whatever the bytes, nothing crashes or
// hangs, every schema read writes back to JSON that reads to the same record, and a schema that
// resolves validates the document itself in both result forms with the same verdict.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/jsonschema/jsonschema.h"

using namespace vorlane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto doc = json::Value::Parse(in, 64);
  if (!doc) return 0;
  auto s = jsonschema::Read(*doc);
  if (!s) return 0;
  auto again = jsonschema::ReadJSON(jsonschema::WriteJSON(*s));
  if (!again || !(*again == *s)) std::abort();
  jsonschema::Options o;
  o.LocalOnly = true;
  o.AssertFormats = size % 2 == 0;
  auto r = jsonschema::Resolve(*s, o);
  if (!r) return 0;
  // A budget that bounds every input's work; the evaluation itself stays linear in it.
  jsonschema::Limits limits;
  limits.MaxSteps = 200000;
  const os::Context ctx;
  Error fast = r->Validate(ctx, jsonschema::View(*doc), limits);
  Error tree = r->ValidateTree(ctx, jsonschema::View(*doc), limits);
  const bool fastFailed = As<jsonschema::ValidationError>(fast) != nullptr;
  const bool treeFailed = As<jsonschema::TreeError>(tree) != nullptr;
  // An evaluation fault (a bad pattern, nesting too deep, the budget spent) may stop one form
  // before the other.
  if ((fast && !fastFailed) || (tree && !treeFailed)) return 0;
  if (fastFailed != treeFailed) std::abort();
  return 0;
}
