#include "internal/compiler/renderctx/renderctx.h"

#include "platform/record/json.h"

namespace vorlane::compiler::renderctx {

Result<std::string> MarshalJSON(const RenderContext& c) {
  std::string out;
  if (Error err = record::AppendJSON(out, c)) return std::unexpected(err);
  return out;
}

Error UnmarshalJSON(std::string_view text, RenderContext& c) { return record::UnmarshalJSON(text, c); }

}  // namespace vorlane::compiler::renderctx
