#pragma once

#include <string_view>
#include <vector>

namespace vorlane::jsonschema {

struct MetaSchemaText {
  std::string_view URI;
  std::string_view JSON;
};
const std::vector<MetaSchemaText>& MetaSchemaTexts();

}  // namespace vorlane::jsonschema
