#pragma once

// Fixtures of the validator's tests: the entities of one multi-document YAML file under
// testdata/, decoded into records and keyed by metadata.name.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "platform/os/fs.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::validator::testsupport {

inline std::string FixturePath(const std::string& name) {
  return std::string(VORLANE_SOURCE_DIR) + "/pkg/validator/testdata/" + name;
}

// Every document of the file, by name; a fixture that does not read fails the test.
template <class T>
std::map<std::string, T> Entities(const std::string& file) {
  std::map<std::string, T> out;
  Result<Bytes> bytes = os::ReadFile(FixturePath(file));
  EXPECT_TRUE(bytes) << file;
  if (!bytes) return out;
  auto docs = yaml::ParseStream(std::string(bytes->begin(), bytes->end()));
  EXPECT_TRUE(docs) << file << ": " << (docs ? "" : docs.error().Text());
  if (!docs) return out;
  for (const yaml::NodePtr& doc : *docs) {
    T entity;
    Error err = record::DecodeYAML(*doc, entity);
    EXPECT_FALSE(err) << file << ": " << err.Text();
    out.emplace(entity.Metadata.Name, std::move(entity));
  }
  return out;
}

// A lookup over the entities: the name alone, or name:version of an entity of that version.
template <class T>
auto LookupIn(const std::map<std::string, T>& entities) {
  return [&entities](const std::string& reference) -> std::pair<T, bool> {
    std::string name = reference.substr(0, reference.rfind(':'));
    auto it = entities.find(reference);
    if (it == entities.end()) it = entities.find(name);
    if (it == entities.end()) return {T{}, false};
    return {it->second, true};
  };
}

}  // namespace vorlane::validator::testsupport
