#include "pkg/types/any_schema.h"

#include <gtest/gtest.h>

#include "pkg/types/orderedmap.h"
#include "platform/jsonschema/jsonschema.h"

namespace vorlane::types {
namespace {

jsonschema::Resolved resolve(std::string_view schema, bool formats = false) {
  auto s = jsonschema::ReadJSON(schema);
  EXPECT_TRUE(s.has_value()) << s.error().Text();
  jsonschema::Options o;
  o.AssertFormats = formats;
  auto r = jsonschema::Resolve(*s, o);
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  return *r;
}

Error validate(const jsonschema::Resolved& r, const Any& v) {
  AnySchemaView view(v);
  return r.Validate(view.Root());
}

TEST(AnySchemaView, EveryKindReadsAsItsJSONKind) {
  auto r = resolve(R"({
    "type": "object",
    "properties": {
      "n": {"type": "null"}, "b": {"type": "boolean"}, "i": {"type": "integer", "maximum": 5},
      "u": {"type": "integer"}, "f": {"type": "integer"}, "t": {"type": "number", "multipleOf": 0.01},
      "s": {"type": "string", "maxLength": 2}, "l": {"type": "array", "items": {"type": "string"}},
      "p": {"type": "object", "required": ["x"]}, "d": {"type": "string", "format": "date-time"}
    },
    "additionalProperties": false
  })", true);
  auto m = NewOrderedMap<Any>();
  Set(m, "n", Any());
  Set(m, "b", Any(true));
  Set(m, "i", Any(int64_t{5}));
  Set(m, "u", Any(uint64_t{18446744073709551615u}));
  Set(m, "f", Any(2.0));  // a float without fraction is an integer
  Set(m, "t", Any(NumberText{"1.50"}));
  Set(m, "s", Any("éé"));  // two code points, four bytes
  Set(m, "l", Any(List{Any("a"), Any("b")}));
  Set(m, "p", Any(PlainMap{{"x", Any(int64_t{1})}}));
  Set(m, "d", Any(Timestamp{.year = 2001, .month = 2, .day = 3, .hour = 4, .minute = 5, .second = 6}));
  const Any doc(m);
  EXPECT_FALSE(validate(r, doc)) << validate(r, doc).Text();

  struct Case {
    const char* key;
    Any value;
    const char* want;
  };
  const Case cases[] = {
      {"i", Any(int64_t{6}), "validating /properties/i: maximum: 6 is greater than 5"},
      {"f", Any(2.5), "validating /properties/f: type: got number, want integer"},
      {"s", Any("abc"), "validating /properties/s: maxLength: length 3 is greater than 2"},
      {"l", Any(List{Any(int64_t{1})}), "validating /properties/l: validating /properties/l/items: type: got integer, want string"},
      {"p", Any(PlainMap{}), "validating /properties/p: required: missing property \"x\""},
      {"t", Any(NumberText{"1.505"}), "validating /properties/t: multipleOf: 1.505 is not a multiple of 0.01"},
      {"zz", Any(true), "additionalProperties: unexpected property \"zz\""},
  };
  for (const Case& c : cases) {
    auto changed = NewOrderedMap<Any>();
    m->All([&](const std::string& k, const Any& v) {
      Set(changed, k, v);
      return true;
    });
    Set(changed, c.key, c.value);
    Error err = validate(r, Any(changed));
    EXPECT_EQ(err.Text(), std::string("validating root: ") + c.want) << c.key;
  }
}

TEST(AnySchemaView, AbsentMapIsAnEmptyObject) {
  auto r = resolve(R"({"type": "object", "maxProperties": 0})");
  EXPECT_FALSE(validate(r, Any(MapRef())));
}

}  // namespace
}  // namespace vorlane::types
