#pragma once

// Helpers of the compact-form tests: YAML text in, compiled schema out as canonical JSON.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pkg/compactform/compactform.h"
#include "pkg/types/untyped.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::compactform::testing {

inline yaml::NodePtr parseYAML(const std::string& text) {
  auto doc = yaml::Parse(text);
  EXPECT_TRUE(doc.has_value()) << text << ": " << doc.error().Text();
  return doc ? *doc : nullptr;
}

inline std::string jsonOf(const types::Any& v) {
  auto text = types::UntypedCodec::MarshalJSON(v);
  EXPECT_TRUE(text.has_value());
  return text ? *text : "";
}

// The same JSON written canonically (keys sorted, numbers in their shortest form).
inline std::string canonicalJSON(const std::string& json) {
  auto v = types::DecodePlainJSON(json);
  EXPECT_TRUE(v.has_value()) << json;
  return v ? jsonOf(*v) : "";
}

inline std::string fileText(const std::string& relative) {
  std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/pkg/compactform/testdata/" + relative);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Libraries libraryFixture() {
  types::SchemaLibrary net;
  Error err = record::UnmarshalYAML(fileText("net.yaml"), net);
  EXPECT_FALSE(err) << err.Text();
  Libraries libs;
  libs.emplace(net.Metadata.Name, std::move(net));
  return libs;
}

}  // namespace vorlane::compactform::testing
