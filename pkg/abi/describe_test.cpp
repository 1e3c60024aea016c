#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/abi/hex_test.h"
#include "pkg/abi/records.h"
#include "platform/base/hex.h"

namespace vorlane::abi {
namespace {

using namespace testhex;

template <class T>
struct Vector {
  std::string name;
  T value;
  std::string json;
  std::string cbor;  // hex, spaces allowed
};

// Both writers give the vector's bytes, and every reader (lenient and strict, both forms) gives
// the record back.
template <class T>
void checkVectors(const std::vector<Vector<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes want = unhex(c.cbor);
    auto cbor = EncodeCBOR(c.value);
    ASSERT_TRUE(cbor);
    EXPECT_EQ(hexOf(*cbor), hexOf(want));
    T a{}, b{};
    ASSERT_FALSE(DecodeCBOR(want, a));
    EXPECT_EQ(a, c.value);
    ASSERT_FALSE(DecodeCBORStrict(want, b));
    EXPECT_EQ(b, c.value);
    auto json = MarshalJSON(c.value);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, c.json);
    T x{}, y{};
    ASSERT_FALSE(UnmarshalJSON(c.json, x));
    EXPECT_EQ(x, c.value);
    ASSERT_FALSE(UnmarshalJSONStrict(c.json, y));
    EXPECT_EQ(y, c.value);
  }
}

TEST(DescribeRecord, SmallRecordVectors) {
  checkVectors<InputKinds>({
      {"all false", {}, R"({"sourced":false,"synthesized":false,"artifacts_standalone":false})",
       "a3" + t("sourced") + "f4" + t("synthesized") + "f4" + "74" + hex::EncodeToString("artifacts_standalone") +
           "f4"},
      {"sourced", {.Sourced = true}, R"({"sourced":true,"synthesized":false,"artifacts_standalone":false})",
       "a3" + t("sourced") + "f5" + t("synthesized") + "f4" + "74" + hex::EncodeToString("artifacts_standalone") +
           "f4"},
  });
  checkVectors<PathMatch>({
      {"is before path", {.Path = "a", .Is = "string"}, R"({"path":"a","is":"string"})",
       "A2 62 69 73 66 73 74 72 69 6E 67 64 70 61 74 68 61 61"},
      {"with prefix", {.Path = "a.0", .Is = "string", .Prefix = "v"}, R"({"path":"a.0","is":"string","prefix":"v"})",
       "a3" + t("is") + t("string") + t("path") + t("a.0") + t("prefix") + t("v")},
  });
  checkVectors<ArtifactDelimiters>({
      {"chart pair", {"[[", "]]"}, R"({"left":"[[","right":"]]"})",
       "A2 64 6C 65 66 74 62 5B 5B 65 72 69 67 68 74 62 5D 5D"},
  });
  checkVectors<SourceIgnore>({
      {"empty", {}, "{}", "a0"},
      {"both", {{".git/"}, {".helmignore"}}, R"({"patterns":[".git/"],"files":[".helmignore"]})",
       "a2" + t("files") + "81" + t(".helmignore") + t("patterns") + "81" + t(".git/")},
  });
  checkVectors<PluginDescriptorMeta>({{"empty", {}, "{}", "a0"}});
  checkVectors<ImporterContract>({{"no signatures", {}, "{}", "a0"}});
  checkVectors<AssemblyNameAnnotation>({
      {"unique", {"vorlane.dev/chart-name", true}, R"({"annotation":"vorlane.dev/chart-name","require_unique":true})",
       "a2" + t("annotation") + "76" + hex::EncodeToString("vorlane.dev/chart-name") + "6e" +
           hex::EncodeToString("require_unique") + "f5"},
  });
}

TEST(DescribeRecord, DescriptorVectors) {
  const std::string exports = "67" + hex::EncodeToString("exports");
  const std::string abiVersion = "6b" + hex::EncodeToString("abi_version");
  const std::string pluginType = "6b" + hex::EncodeToString("plugin_type");
  checkVectors<PluginDescriptor>({
      {"linter",
       {.ABIVersion = "v1beta1", .PluginType = "linter", .Exports = {{.Name = "lint_rules"}}},
       R"({"abi_version":"v1beta1","plugin_type":"linter","exports":[{"name":"lint_rules"}]})",
       "a3" + exports + "81a1" + t("name") + t("lint_rules") + abiVersion + t("v1beta1") + pluginType + t("linter")},
      {"no exports", {}, R"({"abi_version":"","plugin_type":"","exports":[]})",
       "a3" + exports + "80" + abiVersion + "60" + pluginType + "60"},
      {"present empty nested records",
       {.Importer = ImporterContract{}, .Metadata = PluginDescriptorMeta{}},
       R"({"abi_version":"","plugin_type":"","exports":[],"importer":{},"metadata":{}})",
       "a5" + exports + "80" + "68" + hex::EncodeToString("importer") + "a0" + "68" + hex::EncodeToString("metadata") +
           "a0" + abiVersion + "60" + pluginType + "60"},
      {"settings schema kept byte for byte",
       {.SettingsSchema = {"{ \"type\" :\n  \"object\" }"}},
       "{\"abi_version\":\"\",\"plugin_type\":\"\",\"exports\":[],\"settings_schema\":{ \"type\" :\n  \"object\" }}",
       "a4" + exports + "80" + abiVersion + "60" + pluginType + "60" + "6f" + hex::EncodeToString("settings_schema") +
           "57" + hex::EncodeToString("{ \"type\" :\n  \"object\" }")},
  });
  checkVectors<ProviderContract>({
      {"empty boundary assembly written",
       {},
       R"({"input_kinds":{"sourced":false,"synthesized":false,"artifacts_standalone":false},"boundary_assembly":""})",
       "a2" + t("input_kinds") + "a3" + t("sourced") + "f4" + t("synthesized") + "f4" + "74" +
           hex::EncodeToString("artifacts_standalone") + "f4" + "71" + hex::EncodeToString("boundary_assembly") + "60"},
      {"source ignore present and empty",
       {.BoundaryAssembly = "nest", .Omits = true, .SourceIgnore = abi::SourceIgnore{}},
       R"({"input_kinds":{"sourced":false,"synthesized":false,"artifacts_standalone":false},"boundary_assembly":"nest","omits":true,"source_ignore":{}})",
       "a4" + t("omits") + "f5" + t("input_kinds") + "a3" + t("sourced") + "f4" + t("synthesized") + "f4" + "74" +
           hex::EncodeToString("artifacts_standalone") + "f4" + t("source_ignore") + "a0" + "71" +
           hex::EncodeToString("boundary_assembly") + t("nest")},
  });
}

TEST(DescribeRecord, JSONStringEscapes) {
  PluginDescriptor d;
  d.Description = "<>&\t\x01\xe2\x80\xa8\xc3\xa9\xff/\x7f";
  auto json = MarshalJSON(d);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, "{\"abi_version\":\"\",\"plugin_type\":\"\",\"exports\":[],\"description\":"
                   "\"\\u003c\\u003e\\u0026\\t\\u0001\\u2028\xc3\xa9\xff/\x7f\"}");
}

TEST(DescribeRecord, LenientJSONReading) {
  struct Case {
    std::string name;
    std::string json;
    PluginDescriptor want;
  };
  const std::vector<Case> cases = {
      {"undeclared keys passed over, at the top and nested",
       R"({"zzz":[1,{"a":null}],"plugin_type":"provider","contract":{"x":1,"boundary_assembly":"merge"}})",
       {.PluginType = "provider", .Contract = ProviderContract{.BoundaryAssembly = "merge"}}},
      {"missing exports reads", R"({"abi_version":"v1beta1"})", {.ABIVersion = "v1beta1"}},
      {"the later key wins", R"({"plugin_type":"cli","capabilities":["a"],"plugin_type":"parser","capabilities":[]})",
       {.PluginType = "parser"}},
      {"text after the object is not read", R"({"plugin_type":"cli"} trailing {)", {.PluginType = "cli"}},
      {"escaped key matches", R"({"abi\u005fversion":"v1beta1"})", {.ABIVersion = "v1beta1"}},
      {"settings schema null is present", R"({"settings_schema":null})", {.SettingsSchema = {"null"}}},
      {"settings schema of any value", R"({"settings_schema": [1, "x"] })", {.SettingsSchema = {R"([1, "x"])"}}},
      {"input kinds read into the same value",
       R"({"contract":{"input_kinds":{"sourced":true},"input_kinds":{"synthesized":true}}})",
       {.Contract = ProviderContract{.InputKinds = {.Sourced = true, .Synthesized = true}}}},
      {"a later contract replaces the earlier",
       R"({"contract":{"omits":true},"contract":{"nest_segment":"charts"}})",
       {.Contract = ProviderContract{.NestSegment = "charts"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginDescriptor got;
    ASSERT_FALSE(UnmarshalJSON(c.json, got));
    EXPECT_EQ(got, c.want);
    // Without undeclared top-level keys the strict reader reads the same.
    if (c.json.find("zzz") == std::string::npos) {
      PluginDescriptor strict;
      ASSERT_FALSE(UnmarshalJSONStrict(c.json, strict));
      EXPECT_EQ(strict, c.want);
    }
  }
}

TEST(DescribeRecord, JSONReadingFaults) {
  struct Case {
    std::string json;
    std::string lenient;  // empty: reads
    std::string strict;
  };
  const std::vector<Case> cases = {
      {R"({"plugin_type":null})", "abi: expected string, got <nil>", "abi: expected string, got <nil>"},
      {R"({"capabilities":[1]})", "abi: expected string, got 1", "abi: expected string, got 1"},
      {R"({"exports":"x"})", R"(abi: expected "[", got x)", R"(abi: expected "[", got x)"},
      {R"({"contract":null})", R"(abi: expected "{", got <nil>)", R"(abi: expected "{", got <nil>)"},
      {R"({"exports":[1]})", R"(abi: expected "{", got 1)", R"(abi: expected "{", got 1)"},
      {R"({"contract":{"omits":"yes"}})", "abi: expected bool, got yes", "abi: expected bool, got yes"},
      {R"({"zzz":1})", "", R"(abi: unexpected field "zzz")"},
      {R"({"contract":{"zzz":1}})", "", ""},
      // The key check runs before any value is read as its field.
      {R"({"plugin_type":null,"zzz":1})", "abi: expected string, got <nil>", R"(abi: unexpected field "zzz")"},
      {"[]", R"(abi: expected "{", got [)", R"(abi: expected "{", got [)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    PluginDescriptor a, b;
    EXPECT_EQ(msg(UnmarshalJSON(c.json, a)), c.lenient);
    EXPECT_EQ(msg(UnmarshalJSONStrict(c.json, b)), c.strict);
  }
  PluginDescriptor empty;
  EXPECT_TRUE(UnmarshalJSON("", empty));
}

TEST(DescribeRecord, CBORReading) {
  const std::string pluginType = "6b" + hex::EncodeToString("plugin_type");
  struct Case {
    std::string name;
    std::string cbor;
    std::string lenient;  // empty: reads
    std::string strict;
  };
  const std::vector<Case> cases = {
      {"tag under an undeclared key", "a2" + t("x") + "c0" + t("a") + pluginType + t("cli"),
       "abi: cbor: cannot skip major 6", R"(abi: unexpected field "x")"},
      {"float under an undeclared key", "a2" + t("x") + "fb3ff0000000000000" + pluginType + t("cli"), "",
       R"(abi: unexpected field "x")"},
      {"null contract", "a1" + t("contract") + "f6", "abi: cbor: expected map, got major 7",
       "abi: cbor: expected map, got major 7"},
      {"bytes after the map", "a1" + pluginType + t("cli") + "ffff", "", ""},
      {"count beyond the input", "a1" + t("exports") + "9bffffffffffffffff", "abi: cbor: unexpected end of input",
       "abi: cbor: unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = unhex(c.cbor);
    PluginDescriptor a, b;
    EXPECT_EQ(msg(DecodeCBOR(in, a)), c.lenient);
    EXPECT_EQ(msg(DecodeCBORStrict(in, b)), c.strict);
  }
  // The later occurrence of a key wins, also under a strict read.
  PluginDescriptor twice;
  ASSERT_FALSE(DecodeCBORStrict(unhex("a2" + pluginType + t("cli") + pluginType + t("parser")), twice));
  EXPECT_EQ(twice.PluginType, "parser");
}

}  // namespace
}  // namespace vorlane::abi
