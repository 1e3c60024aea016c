#include "internal/compiler/jsonpatch/jsonpatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/errors/errors.h"
#include "pkg/types/untyped.h"

namespace vorlane::compiler::jsonpatch {
namespace jsonpatch_test {

Document docOf(std::string_view json) {
  Document d;
  Error err = d.UnmarshalJSON(json);
  EXPECT_FALSE(err) << (err ? err.Text() : "");
  return d;
}

// An operation's value as the step records give it: objects without member order.
types::Any valueOf(std::string_view json) {
  auto v = types::DecodePlainJSONNumberText(json);
  EXPECT_TRUE(v.has_value());
  return v ? *v : types::Any();
}

std::string textOf(const Document& d) {
  auto out = d.MarshalJSON();
  return out ? *out : "<" + out.error().Text() + ">";
}

struct patchCase {
  std::string name;
  std::string doc;
  std::vector<Op> ops;
  std::string want;     // the document afterwards (also when the patch fails)
  std::string wantErr;  // empty: success
};

Op op(std::string name, std::string path, std::string value = "", std::string from = "") {
  return Op{std::move(name), std::move(path), value.empty() ? types::Any() : valueOf(value), std::move(from)};
}

void runCases(const std::vector<patchCase>& cases) {
  for (const patchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = docOf(c.doc);
    Error err = Apply(&d, c.ops);
    if (c.wantErr.empty()) {
      EXPECT_FALSE(err) << err.Text();
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Text(), c.wantErr);
    }
    EXPECT_EQ(textOf(d), c.want);
  }
}

TEST(JSONPatchOrder, NewMembersGoLastReplacedOnesStayAndMoveToItselfGoesLast) {
  runCases({
      {"add appends", R"({"a":1,"b":2})", {op("add", "/c", "3")}, R"({"a":1,"b":2,"c":3})", ""},
      {"add over a member keeps its place", R"({"a":1,"b":2})", {op("add", "/a", "9")}, R"({"a":9,"b":2})", ""},
      {"replace keeps its place", R"({"a":1,"b":2})", {op("replace", "/a", "[1]")}, R"({"a":[1],"b":2})", ""},
      {"remove keeps the others' order", R"({"a":1,"b":2,"c":3})", {op("remove", "/b")}, R"({"a":1,"c":3})", ""},
      {"move onto itself goes to the end", R"({"a":1,"b":2})", {op("move", "/a", "", "/a")}, R"({"b":2,"a":1})", ""},
      {"move of a list element to the end marker", R"({"l":[1,2,3]})", {op("move", "/l/-", "", "/l/0")},
       R"({"l":[2,3,1]})", ""},
      {"move of a list element onto itself", R"({"l":[1,2]})", {op("move", "/l/0", "", "/l/0")}, R"({"l":[1,2]})", ""},
      {"an added object is sorted, later members go last", R"({})",
       {op("add", "/o", R"({"b":1,"a":2})"), op("add", "/o/0", "true")}, R"({"o":{"a":2,"b":1,"0":true}})", ""},
      {"nested objects of a value are sorted too", R"({})", {op("add", "/o", R"({"z":{"y":1,"x":2},"a":[{"d":1,"c":2}]})")},
       R"({"o":{"a":[{"c":2,"d":1}],"z":{"x":2,"y":1}}})", ""},
      {"a document's own nested order stays", R"({"o":{"b":1,"a":2}})", {op("add", "/o/c", "3")},
       R"({"o":{"b":1,"a":2,"c":3}})", ""},
      {"copy then add inside the copy leaves the source", R"({"a":{"x":1}})",
       {op("copy", "/b", "", "/a"), op("add", "/b/y", "2")}, R"({"a":{"x":1},"b":{"x":1,"y":2}})", ""},
  });
}

TEST(JSONPatchWholeDocument, TheRootStaysTheSameMap) {
  runCases({
      {"remove empties", R"({"a":1,"b":[2]})", {op("remove", "")}, "{}", ""},
      {"replace with an object takes its members in byte order", R"({"z":1})", {op("replace", "", R"({"b":1,"a":2})")},
       R"({"a":2,"b":1})", ""},
      {"add with an object", R"({"z":1})", {op("add", "", R"({"k":true})")}, R"({"k":true})", ""},
      {"replace with text is refused", R"({"z":1})", {op("replace", "", R"("x")")}, R"({"z":1})",
       R"(jsonpatch: op 0 ("replace" ""): whole-document replacement requires a JSON object value)"},
      {"test of the whole document", R"({"a":1,"b":{"c":2}})", {op("test", "", R"({"b":{"c":2.0},"a":1})")},
       R"({"a":1,"b":{"c":2}})", ""},
      {"move a member over the root", R"({"a":{"x":1},"b":2})", {op("move", "", "", "/a")}, R"({"x":1})", ""},
  });
  Document d = docOf(R"({"a":1})");
  const Document* before = &d;
  ASSERT_FALSE(Apply(&d, {op("replace", "", R"({"q":1})")}));
  EXPECT_EQ(&d, before);
  EXPECT_EQ(Apply(nullptr, {}).Text(), "jsonpatch: nil document");
}

TEST(JSONPatchPointers, EscapesAndIndexTokens) {
  runCases({
      {"~1 is a slash", R"({"a/b":1})", {op("replace", "/a~1b", "2")}, R"({"a/b":2})", ""},
      {"~0 is a tilde", R"({"m~n":1})", {op("replace", "/m~0n", "2")}, R"({"m~n":2})", ""},
      {"~01 is ~1", R"({"~1":1,"/":3})", {op("replace", "/~01", "2")}, R"({"~1":2,"/":3})", ""},
      {"an empty token names the empty member", R"({"":1})", {op("replace", "/", "2")}, R"({"":2})", ""},
      {"a pointer without its slash", R"({"a":{"b":1}})", {op("remove", "a/b")}, R"({"a":{"b":1}})",
       R"(jsonpatch: op 0 ("remove" "a/b"): invalid JSON pointer "a/b": must be empty or begin with "/")"},
      {"add at the length appends", R"({"l":[1,2]})", {op("add", "/l/2", "3")}, R"({"l":[1,2,3]})", ""},
      {"add at the end marker appends", R"({"l":[1,2]})", {op("add", "/l/-", "3")}, R"({"l":[1,2,3]})", ""},
      {"add past the length", R"({"l":[1,2]})", {op("add", "/l/3", "3")}, R"({"l":[1,2]})",
       R"(jsonpatch: op 0 ("add" "/l/3"): array index 3 out of range for add (len 2))"},
      {"a leading zero", R"({"l":[1,2]})", {op("replace", "/l/01", "3")}, R"({"l":[1,2]})",
       R"(jsonpatch: op 0 ("replace" "/l/01"): array index "01" has a leading zero)"},
      {"a plus sign", R"({"l":[1,2]})", {op("remove", "/l/+1")}, R"({"l":[1,2]})",
       R"(jsonpatch: op 0 ("remove" "/l/+1"): invalid array index "+1")"},
      {"a minus sign", R"({"l":[1,2]})", {op("remove", "/l/-1")}, R"({"l":[1,2]})",
       R"(jsonpatch: op 0 ("remove" "/l/-1"): invalid array index "-1")"},
      {"remove at the end marker", R"({"l":[1,2]})", {op("remove", "/l/-")}, R"({"l":[1,2]})",
       R"(jsonpatch: op 0 ("remove" "/l/-"): array index "-" is only valid for add)"},
      {"an empty index", R"({"l":[1]})", {op("remove", "/l/")}, R"({"l":[1]})",
       R"(jsonpatch: op 0 ("remove" "/l/"): empty array index)"},
      {"an index beyond int64", R"({"l":[1]})", {op("remove", "/l/99999999999999999999")}, R"({"l":[1]})",
       R"(jsonpatch: op 0 ("remove" "/l/99999999999999999999"): invalid array index "99999999999999999999")"},
      {"remove out of range", R"({"l":[1]})", {op("remove", "/l/1")}, R"({"l":[1]})",
       R"(jsonpatch: op 0 ("remove" "/l/1"): cannot remove array index 1: out of range (len 1))"},
      {"replace out of range", R"({"l":[1]})", {op("replace", "/l/5", "1")}, R"({"l":[1]})",
       R"(jsonpatch: op 0 ("replace" "/l/5"): cannot replace array index 5: out of range (len 1))"},
      {"navigation out of range", R"({"l":[{}]})", {op("add", "/l/1/x", "1")}, R"({"l":[{}]})",
       R"(jsonpatch: op 0 ("add" "/l/1/x"): array index 1 out of range (len 1))"},
      {"the end marker is a member name in an object", R"({})", {op("add", "/-", "1")}, R"({"-":1})", ""},
      {"a string as parent", R"({"s":"t"})", {op("add", "/s/x", "1")}, R"({"s":"t"})",
       R"(jsonpatch: op 0 ("add" "/s/x"): target parent is not an object or array)"},
      {"descending through a string", R"({"s":"t"})", {op("add", "/s/x/y", "1")}, R"({"s":"t"})",
       R"(jsonpatch: op 0 ("add" "/s/x/y"): cannot descend through "x": parent is not an object or array)"},
      {"a missing segment", R"({})", {op("add", "/a/b", "1")}, "{}",
       R"(jsonpatch: op 0 ("add" "/a/b"): path segment "a" not found)"},
      {"remove of a missing member", R"({})", {op("remove", "/a")}, "{}",
       R"(jsonpatch: op 0 ("remove" "/a"): cannot remove "a": member does not exist)"},
      {"replace of a missing member", R"({})", {op("replace", "/a", "1")}, "{}",
       R"(jsonpatch: op 0 ("replace" "/a"): cannot replace "a": member does not exist)"},
      {"an unknown operation, after the path", R"({})", {op("Add", "/a", "1")}, "{}",
       R"(jsonpatch: op 0 ("Add" "/a"): unknown operation "Add")"},
      {"a malformed path before the name", R"({})", {op("nope", "x")}, "{}",
       R"(jsonpatch: op 0 ("nope" "x"): invalid JSON pointer "x": must be empty or begin with "/")"},
  });
}

TEST(JSONPatchMoveAndCopy, FromRules) {
  runCases({
      {"move into its own child", R"({"a":{"b":1}})", {op("move", "/a/b", "", "/a")}, R"({"a":{"b":1}})",
       R"(jsonpatch: op 0 ("move" "/a/b"): cannot move: from "/a" is a proper prefix of path)"},
      {"move without from", R"({"a":1})", {op("move", "/b")}, R"({"a":1})",
       R"(jsonpatch: op 0 ("move" "/b"): move requires a non-empty "from" location)"},
      {"copy without from", R"({"a":1})", {op("copy", "/b")}, R"({"a":1})",
       R"(jsonpatch: op 0 ("copy" "/b"): copy requires a non-empty "from" location)"},
      {"move from nowhere", R"({"a":1})", {op("move", "/b", "", "/z")}, R"({"a":1})",
       R"(jsonpatch: op 0 ("move" "/b"): cannot move: from "/z" does not exist)"},
      {"copy from nowhere", R"({"a":1})", {op("copy", "/b", "", "/z")}, R"({"a":1})",
       R"(jsonpatch: op 0 ("copy" "/b"): cannot copy: from "/z" does not exist)"},
      {"a failing add leaves the value removed", R"({"a":1,"l":[]})", {op("move", "/l/5", "", "/a")}, R"({"l":[]})",
       R"(jsonpatch: op 0 ("move" "/l/5"): array index 5 out of range for add (len 0))"},
  });
}

TEST(JSONPatchTest, ExactNumbersAndTheTestCondition) {
  runCases({
      {"1 equals a stored 1.0", R"({"n":1.0})", {op("test", "/n", "1")}, R"({"n":1.0})", ""},
      {"1e0 equals 1.00", R"({"n":1.00})", {op("test", "/n", "1e0")}, R"({"n":1.00})", ""},
      {"objects in another order", R"({"o":{"a":1,"b":[1,{"c":null}]}})", {op("test", "/o", R"({"b":[1,{"c":null}],"a":1})")},
       R"({"o":{"a":1,"b":[1,{"c":null}]}})", ""},
      {"1.50 survives a patch", R"({"n":1.50,"m":0})", {op("replace", "/m", "2.500")}, R"({"n":1.50,"m":2.500})", ""},
      {"no value tests as null", R"({"z":null})", {op("test", "/z")}, R"({"z":null})", ""},
      {"no value adds a null", R"({})", {op("add", "/z")}, R"({"z":null})", ""},
  });
  struct {
    std::string doc, path, value, suffix;
  } failing[] = {
      {R"({"n":1})", "/n", R"("1")", ""},
      {R"({"n":1})", "/n", "1.0000001", ""},
      {R"({"l":[1,2]})", "/l", "[2,1]", ""},
      {R"({"o":{"a":1}})", "/o", R"({"a":1,"b":2})", ""},
      {R"({"t":true})", "/t", "1", ""},
      {R"({})", "/missing", "1", ": no value at path"},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.path + " " + c.value);
    Document d = docOf(c.doc);
    Error err = Apply(&d, {op("test", c.path, c.value)});
    ASSERT_TRUE(err);
    EXPECT_TRUE(Is(err, ErrTestFailed()));
    EXPECT_EQ(errors::ShortCodeOf(err), "E0016");
    EXPECT_EQ(err.Text(), Sprintf("jsonpatch: op 0 (%q %q): jsonpatch: test operation failed%s", "test", c.path, c.suffix));
  }
}

TEST(JSONPatchApply, StopsAtTheFailingOperationWithoutRollback) {
  Document d = docOf(R"({"a":1})");
  Error err = Apply(&d, {op("add", "/b", "2"), op("remove", "/nope"), op("add", "/c", "3")});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), R"(jsonpatch: op 1 ("remove" "/nope"): cannot remove "nope": member does not exist)");
  EXPECT_EQ(textOf(d), R"({"a":1,"b":2})");
  EXPECT_FALSE(Apply(&d, {}));
  EXPECT_EQ(textOf(d), R"({"a":1,"b":2})");
}

}  // namespace jsonpatch_test
}  // namespace vorlane::compiler::jsonpatch
