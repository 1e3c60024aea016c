// Fuzz target for validator construction and the walk: whatever schema JSON the bytes hold,
// building ends in a validator or an error, and validating the schema's own document and a few
// fixed ones ends in a report or an error — never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/startup/startup.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/jsonschema/adapter.h"

using namespace vorlane;
namespace vj = vorlane::validator::jsonschema;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startup::Run();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto doc = json::Value::Parse(in, 64);
  if (!doc) return 0;
  auto schema = jsonschema::Read(*doc);
  if (!schema) return 0;
  std::vector<vj::Option> opts;
  if (size % 2 == 0) opts.push_back(vj::WithholdSensitiveValues());
  if (size % 3 == 0) opts.push_back(vj::WithholdEveryValue(" (withheld)"));
  // A small bound keeps each input quick; the bound itself is what is being exercised.
  auto v = vj::newValidator(&*schema, opts, 500);
  if (!v) return 0;
  vj::Context ctx;
  ctx.Parameters["env"] = types::Any("prod");
  for (std::string_view text : {in, std::string_view(R"({"a":{"b":[1,"x",{"c":null}]},"spec":{"mode":"m"}})"),
                                std::string_view(R"([true,2.5,"s",{}])"), std::string_view("\"text\"")}) {
    auto value = types::detail::decodeJSONAny(text, 0);
    if (!value) continue;
    (void)(*v)->Validate(*value, nullptr);
    (void)(*v)->Validate(*value, &ctx);
  }
  return 0;
}
