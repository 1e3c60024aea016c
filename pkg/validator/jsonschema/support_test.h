#pragma once

// Small schemas resolved by the evaluator, and its real failures, for the package's tests.

#include <gtest/gtest.h>

#include "pkg/validator/jsonschema/adapter.h"

namespace vorlane::validator::jsonschema::testsupport {

inline lib::Schema schemaOf(std::string_view text) {
  auto s = lib::ReadJSON(text);
  EXPECT_TRUE(s.has_value()) << text << ": " << s.error().Text();
  return s ? *s : lib::Schema{};
}

inline lib::Options localOptions() {
  lib::Options o;
  o.LocalOnly = true;
  o.AssertFormats = false;
  return o;
}

inline lib::Resolved resolvedOf(const lib::Schema& s) {
  auto r = lib::Resolve(s, localOptions());
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  return r ? *r : *lib::Resolve(lib::Schema{}, localOptions());
}

inline json::Value doc(std::string_view text) {
  auto v = json::Value::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// The evaluator's failure of instance against the schema; must fail.
inline Error failureOf(const lib::Resolved& r, const json::Value& instance) {
  Error err = r.Validate(lib::View(instance));
  EXPECT_TRUE(err) << "expected a failure";
  return err;
}

inline bool withheld(const Finding& f) { return findingAccess::withheld(f); }

}  // namespace vorlane::validator::jsonschema::testsupport
