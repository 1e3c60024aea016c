#pragma once

// Small schemas resolved by the evaluator, and its real failures, for the package's tests.

#include <gtest/gtest.h>

#include "pkg/types/orderedmap.h"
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

// A JSON text decoded as authored content is (objects as ordered maps).
inline types::Any anyOf(std::string_view text) {
  auto v = types::detail::decodeJSONAny(text, 0);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : types::Any();
}

// A validator built from schema JSON; fails the test when it cannot be built.
inline std::shared_ptr<const Validator> validatorOf(std::string_view schemaJSON, const std::vector<Option>& opts = {}) {
  lib::Schema s = schemaOf(schemaJSON);
  auto v = New(&s, opts);
  EXPECT_TRUE(v.has_value()) << schemaJSON << ": " << (v ? "" : v.error().Text());
  return v ? *v : nullptr;
}

// The construction error's text for schema JSON; empty when it builds.
inline std::string buildError(std::string_view schemaJSON, const std::vector<Option>& opts = {}) {
  lib::Schema s = schemaOf(schemaJSON);
  auto v = New(&s, opts);
  return v ? std::string() : v.error().Text();
}

// Findings as "path|keyword|message", in report order.
inline std::vector<std::string> lines(const Report& r) {
  std::vector<std::string> out;
  for (const Finding& f : r.Findings) out.push_back(f.FieldPath + "|" + f.Keyword + "|" + f.Message);
  return out;
}

inline std::vector<std::string> findingsOf(const Validator* v, std::string_view document, const Context* ctx = nullptr) {
  if (v == nullptr) return {"<no validator>"};
  auto r = v->Validate(anyOf(document), ctx);
  if (!r) return {"error: " + r.error().Text()};
  return lines(*r);
}

}  // namespace vorlane::validator::jsonschema::testsupport
