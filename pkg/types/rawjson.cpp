#include "pkg/types/rawjson.h"

#include "platform/base/types.h"
#include "platform/json/writer.h"
#include "platform/record/custom.h"

namespace vorlane::types {

Result<std::string> RawJSON::MarshalJSON() const {
  if (Text.empty()) return std::string("null");
  return json::Compact(Text, true);
}

Error RawJSON::UnmarshalJSON(std::string_view text) {
  Text.assign(text);
  return nullptr;
}

Error RawJSON::UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s) {
  Bytes b;
  if (Error err = record::Custom::DecodeYAMLIn(s, n, b)) return err;
  Text.assign(b.begin(), b.end());
  return nullptr;
}

Error RawJSON::UnmarshalYAML(const yaml::Node& n) {
  Bytes b;
  if (Error err = record::DecodeYAML(n, b)) return err;
  Text.assign(b.begin(), b.end());
  return nullptr;
}

Result<yaml::NodePtr> RawJSON::MarshalYAML() const {
  return record::EncodeYAML(Bytes(Text.begin(), Text.end()));
}

}  // namespace vorlane::types
