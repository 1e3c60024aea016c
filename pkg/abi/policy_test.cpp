#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/abi/hex_test.h"
#include "pkg/abi/records.h"
#include "platform/base/hex.h"

namespace vorlane::abi {
namespace {

using namespace testhex;

TEST(PolicyOutput, Vectors) {
  struct Case {
    std::string name;
    PolicyOutput value;
    std::string json;
    std::string cbor;
  };
  const std::vector<Case> cases = {
      {"nothing fired", {}, R"({"results":[]})", "A1 67 72 65 73 75 6C 74 73 80"},
      {"error", {.Error = "x"}, R"({"results":[],"error":"x"})", "A2 65 65 72 72 6F 72 61 78 67 72 65 73 75 6C 74 73 80"},
      {"one verdict",
       {.Results = {{.Severity = "halt", .Message = "no"}}},
       R"({"results":[{"severity":"halt","message":"no"}]})",
       "a1" + t("results") + "81a2" + t("message") + t("no") + t("severity") + t("halt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cbor = EncodeCBOR(c.value);
    ASSERT_TRUE(cbor);
    EXPECT_EQ(hexOf(*cbor), hexOf(unhex(c.cbor)));
    auto json = MarshalJSON(c.value);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, c.json);
    PolicyOutput a, b, x, y;
    ASSERT_FALSE(DecodeCBOR(*cbor, a));
    ASSERT_FALSE(DecodeCBORStrict(*cbor, b));
    ASSERT_FALSE(UnmarshalJSON(*json, x));
    ASSERT_FALSE(UnmarshalJSONStrict(*json, y));
    EXPECT_EQ(a, c.value);
    EXPECT_EQ(b, c.value);
    EXPECT_EQ(x, c.value);
    EXPECT_EQ(y, c.value);
  }
}

TEST(PolicyOutput, Reading) {
  const Diagnostic warn{.Severity = "warn", .Message = "m"};
  struct JSONCase {
    std::string json;
    std::string lenient, strict;  // empty: reads
    PolicyOutput want;
  };
  const std::vector<JSONCase> jsonCases = {
      {R"({"results":null})", R"(abi: expected "[", got <nil>)", R"(abi: expected "[", got <nil>)", {}},
      {R"({"error":"e"})", "", "", {.Error = "e"}},
      {R"({"verdicts":[],"results":[]})", "", R"(abi: unexpected field "verdicts")", {}},
      {R"({"results":[{"severity":"warn","message":"m","extra":1}]})", "", "", {.Results = {warn}}},
      {R"({"results":[{"severity":"warn","message":"m"}],"results":[]})", "", "", {}},
      {R"({"error":1})", "abi: expected string, got 1", "abi: expected string, got 1", {}},
  };
  for (const auto& c : jsonCases) {
    SCOPED_TRACE(c.json);
    PolicyOutput a, b;
    EXPECT_EQ(msg(UnmarshalJSON(c.json, a)), c.lenient);
    EXPECT_EQ(msg(UnmarshalJSONStrict(c.json, b)), c.strict);
    if (c.lenient.empty()) {
      EXPECT_EQ(a, c.want);
    }
  }
  const std::string diag = "a2" + t("message") + t("m") + t("severity") + t("warn");
  struct CBORCase {
    std::string name, cbor;
    std::string lenient, strict;
    PolicyOutput want;
  };
  const std::vector<CBORCase> cborCases = {
      {"no results", "a1" + t("error") + t("e"), "", "", {.Error = "e"}},
      {"three announced, two held", "a1" + t("results") + "83" + diag + diag, "abi: cbor: unexpected end of input",
       "abi: cbor: unexpected end of input", {}},
      {"count far beyond the input", "a1" + t("results") + "9bffffffffffffffff", "abi: cbor: unexpected end of input",
       "abi: cbor: unexpected end of input", {}},
      {"undeclared top-level key", "a2" + t("verdicts") + "80" + t("results") + "80", "",
       R"(abi: unexpected field "verdicts")", {}},
      {"extra key inside a diagnostic", "a1" + t("results") + "81a3" + t("x") + "01" + t("message") + t("m") +
                                            t("severity") + t("warn"),
       "", "", {.Results = {warn}}},
      {"tag under an undeclared key", "a1" + t("x") + "c101", "abi: cbor: cannot skip major 6",
       R"(abi: unexpected field "x")", {}},
      {"not a map", "80", "abi: cbor: expected map, got major 4", "abi: cbor: expected map, got major 4", {}},
  };
  for (const auto& c : cborCases) {
    SCOPED_TRACE(c.name);
    const Bytes in = unhex(c.cbor);
    PolicyOutput a, b;
    EXPECT_EQ(msg(DecodeCBOR(in, a)), c.lenient);
    EXPECT_EQ(msg(DecodeCBORStrict(in, b)), c.strict);
    if (c.lenient.empty()) {
      EXPECT_EQ(a, c.want);
    }
  }
}

TEST(SourceAccessEnvelopes, Replies) {
  struct Case {
    std::string name;
    Bytes got;
    std::string want;
  };
  auto enc = [](const auto& v) {
    auto b = EncodeCBOR(v);
    EXPECT_TRUE(b);
    return b ? *b : Bytes{};
  };
  const Bytes abc{'a', 'b', 'c'};
  const std::vector<Case> cases = {
      {"empty file read", enc(SourceFileResponse{}), "a0"},
      {"empty fetch", enc(FetchExternalInputResponse{}), "a0"},
      {"fetched abc", enc(FetchExternalInputResponse{.Content = abc}), "A1 67 63 6F 6E 74 65 6E 74 43 61 62 63"},
      {"file read", enc(SourceFileResponse{.Content = abc}), "a1" + t("content") + "43616263"},
      {"pack with no files", enc(SourcePackResponse{.SourceProjection = SourceProjection{}}),
       "A1 71 73 6F 75 72 63 65 5F 70 72 6F 6A 65 63 74 69 6F 6E A1 65 66 69 6C 65 73 80"},
      {"pack of an empty file",
       enc(SourcePackResponse{.SourceProjection = SourceProjection{{{.Path = "Chart.yaml"}}}}),
       "a1" + t("source_projection") + "a1" + t("files") + "81a2" + t("path") + t("Chart.yaml") + t("content") + "40"},
      {"failure: error before the code, no payload",
       enc(SourcePackResponse{.Error = "bad op", .HostfuncErrorCode = std::string(kUnknownSelectionOp)}),
       "a2" + t("error") + t("bad op") + "73" + hex::EncodeToString("hostfunc_error_code") + "74" +
           hex::EncodeToString(kUnknownSelectionOp)},
      {"fetch failure", enc(FetchExternalInputResponse{.Error = "e", .HostfuncErrorCode = std::string(kFetchFailed)}),
       "a2" + t("error") + t("e") + "73" + hex::EncodeToString("hostfunc_error_code") + t("fetch_failed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(c.got), hexOf(unhex(c.want)));
  }
}

TEST(SourceAccessEnvelopes, Requests) {
  struct Case {
    std::string name, cbor, err;
    SourcePackRequest want;
  };
  const std::vector<Case> cases = {
      {"in order", "a2" + t("op") + t("tree") + t("path") + t("charts"), "", {"tree", "charts"}},
      {"any order", "a2" + t("path") + t("charts") + t("op") + t("dir"), "", {"dir", "charts"}},
      {"extra key", "a3" + t("x") + "01" + t("op") + t("file") + t("path") + t(""), "", {"file", ""}},
      {"path missing", "a1" + t("op") + t("file"), "", {"file", ""}},
      {"repeated key", "a2" + t("op") + t("file") + t("op") + t("dir"), "", {"dir", ""}},
      {"not text", "a1" + t("op") + "01", "abi: cbor: expected text string, got major 0", {}},
      {"not a map", "80", "abi: cbor: expected map, got major 4", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = unhex(c.cbor);
    cborDec d(in);
    SourcePackRequest got;
    Error err = decodeCBOR(d, got);
    EXPECT_EQ(msg(err), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(got, c.want);
    }
  }
  SourceFileRequest file;
  const Bytes in = unhex("a2" + t("zz") + "01" + t("path") + t("values.yaml"));
  cborDec d(in);
  ASSERT_FALSE(decodeCBOR(d, file));
  EXPECT_EQ(file.Path, "values.yaml");
}

}  // namespace
}  // namespace vorlane::abi
