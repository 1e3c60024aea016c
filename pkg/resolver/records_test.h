#pragma once

// Records read from YAML text the way the loaders read them, for the tests' small fixtures.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::compiler::constraint::resolvertests {

// The record the text decodes to; a text that does not read fails the calling test.
template <class T>
T decodedFromYAML(std::string_view yamlText) {
  T record;
  auto doc = yaml::Parse(yamlText);
  EXPECT_TRUE(doc) << yamlText;
  if (doc) {
    Error err = record::DecodeYAML(**doc, record);
    EXPECT_FALSE(err) << err.Text();
  }
  return record;
}

}  // namespace vorlane::compiler::constraint::resolvertests

namespace vorlane::resolver {
namespace resolvertests = compiler::constraint::resolvertests;
}  // namespace vorlane::resolver
