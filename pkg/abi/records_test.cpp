#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/abi/hex_test.h"
#include "pkg/abi/records.h"
#include "platform/base/hex.h"

namespace vorlane::abi {
namespace {

using namespace testhex;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One value in both forms. An empty json means the record has no JSON form to check.
template <class T>
struct RecordVector {
  std::string name;
  T value;
  std::string json;
  std::string cbor;  // hex, spaces allowed
};

template <class T>
void recordsCheckVectors(const std::vector<RecordVector<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes want = unhex(c.cbor);
    auto cbor = EncodeCBOR(c.value);
    ASSERT_TRUE(cbor);
    EXPECT_EQ(hexOf(*cbor), hexOf(want));
    Bytes buf{0x99};
    ASSERT_FALSE(appendCBOR(buf, c.value));
    EXPECT_EQ(Bytes(buf.begin() + 1, buf.end()), want);
    T fromCBOR{};
    ASSERT_FALSE(DecodeCBORStrict(want, fromCBOR));
    EXPECT_EQ(fromCBOR, c.value);
    if (c.json.empty()) continue;
    auto json = MarshalJSON(c.value);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, c.json);
    T fromJSON{};
    ASSERT_FALSE(UnmarshalJSONStrict(c.json, fromJSON));
    EXPECT_EQ(fromJSON, c.value);
  }
}

const std::string kSpan015 =  // start 0, end 4, line 1 col 1 to line 1 col 5
    "a6 68656e645f6c696e65 01 6a656e645f636f6c756d6e 05 6a656e645f6f6666736574 04 "
    "6a73746172745f6c696e65 01 6c73746172745f636f6c756d6e 01 6c73746172745f6f6666736574 00";

TEST(Records, Diagnostics) {
  recordsCheckVectors<Diagnostic>({
      {"severity and message", {.Severity = "warn", .Message = "x"}, R"({"severity":"warn","message":"x"})",
       "a2 676d657373616765 6178 6873657665726974 79 6477 61726e"},
      {"severity outside the set travels unchanged", {.Severity = "error", .Message = ""},
       R"({"severity":"error","message":""})", "a2" + t("message") + "60" + t("severity") + t("error")},
      {"every field",
       {.Severity = "halt", .Message = "m", .Code = "c", .RuleID = "r", .Classification = "MAJOR",
        .SourceRef = "s", .Location = Location{.URI = "u"}, .Suggest = "g"},
       R"({"severity":"halt","message":"m","code":"c","rule_id":"r","classification":"MAJOR",)"
       R"("source_ref":"s","location":{"uri":"u"},"suggest":"g"})",
       "a8" + t("code") + t("c") + t("message") + t("m") + t("rule_id") + t("r") + t("suggest") + t("g") +
           t("location") + "a1" + t("uri") + t("u") + t("severity") + t("halt") + t("source_ref") + t("s") +
           t("classification") + t("MAJOR")},
      {"present empty location", {.Severity = "info", .Message = "", .Location = Location{}},
       R"({"severity":"info","message":"","location":{}})",
       "a3" + t("message") + "60" + t("location") + "a0" + t("severity") + t("info")},
  });
  recordsCheckVectors<Span>({
      {"span", {0, 4, 1, 1, 1, 5},
       R"({"start_offset":0,"end_offset":4,"start_line":1,"start_column":1,"end_line":1,"end_column":5})", kSpan015},
      {"zero span keeps all six keys", {},
       R"({"start_offset":0,"end_offset":0,"start_line":0,"start_column":0,"end_line":0,"end_column":0})",
       "a6" + t("end_line") + "00" + t("end_column") + "00" + t("end_offset") + "00" + t("start_line") + "00" +
           t("start_column") + "00" + t("start_offset") + "00"},
  });
  recordsCheckVectors<Location>({
      {"line and key path", {.KeyPath = "spec.values", .Line = 12}, R"({"key_path":"spec.values","line":12})",
       "a2 646c696e65 0c 686b65795f70617468 6b737065632e76616c756573"},
      {"empty", {}, "{}", "a0"},
      {"negative line", {.Line = -3}, R"({"line":-3})", "a1" + t("line") + "22"},
      {"every field",
       {.Span = Span{0, 4, 1, 1, 1, 5}, .KeyPath = "k", .URI = "u", .Line = 500, .Kind = "yaml", .Instance = "i"},
       R"({"span":{"start_offset":0,"end_offset":4,"start_line":1,"start_column":1,"end_line":1,"end_column":5},)"
       R"("key_path":"k","uri":"u","line":500,"kind":"yaml","instance":"i"})",
       "a6" + t("uri") + t("u") + t("kind") + t("yaml") + t("line") + "1901f4" + t("span") + kSpan015 +
           t("instance") + t("i") + t("key_path") + t("k")},
  });
}

TEST(Records, CommandExtension) {
  recordsCheckVectors<CLIRunInput>({
      {"no arguments", {"deploy", {}}, R"({"command":"deploy","args":[]})",
       "a2 6461726773 80 67636f6d6d616e64 666465706c6f79"},
      {"arguments keep their order", {"deploy", {"--env", "prod"}}, R"({"command":"deploy","args":["--env","prod"]})",
       "a2 6461726773 82 652d2d656e76 6470726f64 67636f6d6d616e64 666465706c6f79"},
      {"escapes reach the plug-in", {"x", {"<", "&", "a\nb"}},
       R"({"command":"x","args":["\u003c","\u0026","a\nb"]})",
       "a2" + t("args") + "83" + t("<") + t("&") + t("a\nb") + t("command") + t("x")},
  });
}

TEST(Records, Parser) {
  const std::string span023 =
      "a6 68656e645f6c696e65 01 6a656e645f636f6c756d6e 03 6a656e645f6f6666736574 02 6a73746172745f6c696e65 01 "
      "6c73746172745f636f6c756d6e 01 6c73746172745f6f6666736574 00";
  recordsCheckVectors<ParseInput>({
      {"no options", {"json", bytesOf("{}"), {}}, R"({"format":"json","bytes":"e30="})",
       "a2 656279746573 42 7b7d 66666f726d6174 646a736f6e"},
      {"options byte for byte", {"json", bytesOf("{}"), {R"({"a":1})"}},
       R"({"format":"json","bytes":"e30=","options":{"a":1}})",
       "a3 656279746573 42 7b7d 66666f726d6174 646a736f6e 676f7074696f6e73 47 7b2261223a317d"},
      {"empty required fields", {}, R"({"format":"","bytes":""})", "a2" + t("bytes") + "40" + t("format") + "60"},
  });
  recordsCheckVectors<SourceSpan>({
      {"span", {0, 2, 1, 1, 1, 3},
       R"({"start_offset":0,"end_offset":2,"start_line":1,"start_column":1,"end_line":1,"end_column":3})", span023},
      {"negative", {-1, 0, 0, 0, 0, 0},
       R"({"start_offset":-1,"end_offset":0,"start_line":0,"start_column":0,"end_line":0,"end_column":0})",
       "a6" + t("end_line") + "00" + t("end_column") + "00" + t("end_offset") + "00" + t("start_line") + "00" +
           t("start_column") + "00" + t("start_offset") + "20"},
  });
  recordsCheckVectors<NodeSpan>({
      {"empty pointer", {"", {0, 2, 1, 1, 1, 3}},
       R"({"pointer":"","span":{"start_offset":0,"end_offset":2,"start_line":1,"start_column":1,"end_line":1,)"
       R"("end_column":3}})",
       "a2 647370616e " + span023 + " 67706f696e746572 60"},
  });
  const Diagnostic warn{.Severity = "warn", .Message = "x"};
  const NodeSpan first{"/a", {0, 2, 1, 1, 1, 3}};
  const NodeSpan second{"", {0, 2, 1, 1, 1, 3}};
  recordsCheckVectors<ParseOutput>({
      {"tree only", {.Tree = {"{}"}}, R"({"tree":{}})", "a1 6474726565 42 7b7d"},
      {"every field: CBOR tree, error, spans, diagnostics; JSON in declared order",
       {.Tree = {"[]"}, .Diagnostics = {warn}, .Spans = {first, second}, .Error = "e"},
       R"({"tree":[],"diagnostics":[{"severity":"warn","message":"x"}],"spans":[{"pointer":"/a","span":)"
       R"({"start_offset":0,"end_offset":2,"start_line":1,"start_column":1,"end_line":1,"end_column":3}},)"
       R"({"pointer":"","span":{"start_offset":0,"end_offset":2,"start_line":1,"start_column":1,"end_line":1,)"
       R"("end_column":3}}],"error":"e"})",
       "a4" + t("tree") + "425b5d" + t("error") + t("e") + t("spans") + "82" + "a2" + t("span") + span023 +
           t("pointer") + t("/a") + "a2" + t("span") + span023 + t("pointer") + "60" + t("diagnostics") + "81" +
           "a2 676d657373616765 6178 6873657665726974 79 6477 61726e"},
  });
  recordsCheckVectors<ParseSourceResponse>({
      {"success", {.Tree = {"[1]"}}, "", "a1 6474726565 43 5b315d"},
      {"failure", {.Error = "boom", .HostfuncErrorCode = std::string(kParseFailed)}, "",
       "a2 656572726f72 64626f6f6d 73686f737466756e635f6572726f725f636f6465 6c70617273655f6661696c6564"},
      {"nothing", {}, "", "a0"},
  });
}

TEST(Records, ImporterInput) {
  const std::string labels = "a2 6474696572 6464617461 66646f6d61696e 6773746f72616765";
  recordsCheckVectors<ImportInput>({
      {"format and bytes", {.Format = "compose", .Bytes = bytesOf("abc")}, R"({"format":"compose","bytes":"YWJj"})",
       "a2 656279746573 43616263 66666f726d6174 67636f6d706f7365"},
      {"empty primary bytes", {.Format = "compose"}, R"({"format":"compose","bytes":""})",
       "a2 656279746573 40 66666f726d6174 67636f6d706f7365"},
      {"present empty catalog", {.Format = "f", .Catalog = CatalogProjection{}},
       R"({"format":"f","bytes":"","catalog":{"components":[]}})",
       "a3" + t("bytes") + "40" + t("format") + t("f") + t("catalog") + "a1 6a636f6d706f6e656e7473 80"},
      {"settings with spaces, byte for byte", {.Format = "f", .Settings = {R"({ "a" : 1 })"}},
       R"({"format":"f","bytes":"","settings":{ "a" : 1 }})",
       "a3" + t("bytes") + "40" + t("format") + t("f") + t("settings") + "4b" + hex::EncodeToString(R"({ "a" : 1 })")},
      {"settings null is not absence", {.Format = "f", .Settings = {"null"}},
       R"({"format":"f","bytes":"","settings":null})",
       "a3" + t("bytes") + "40" + t("format") + t("f") + t("settings") + "44 6e756c6c"},
      {"every field in canonical order",
       {.Format = "f", .Bytes = {1}, .Name = "n", .Sources = {{"s", {2}}}, .Settings = {"1"},
        .Catalog = CatalogProjection{}, .Target = "compose"},
       R"({"format":"f","bytes":"AQ==","name":"n","sources":[{"name":"s","bytes":"Ag=="}],"settings":1,)"
       R"("catalog":{"components":[]},"target":"compose"})",
       "a7" + t("name") + t("n") + t("bytes") + "4101" + t("format") + t("f") + t("target") + t("compose") +
           t("catalog") + "a1" + t("components") + "80" + t("sources") + "81a2" + t("name") + t("s") + t("bytes") +
           "4102" + t("settings") + "4131"},
  });
  recordsCheckVectors<CatalogComponent>({
      {"labels: JSON bytewise, CBOR canonical",
       {.Name = "db", .Version = "1", .Labels = {{"tier", "data"}, {"domain", "storage"}}},
       R"({"name":"db","version":"1","labels":{"domain":"storage","tier":"data"}})",
       "a3" + t("name") + t("db") + t("labels") + labels + t("version") + t("1")},
      {"lists keep their order",
       {.Name = "a", .Version = "", .Values = {"b", "a"}, .Provides = {"z", "y"}, .Sockets = {{"db", "tier=data"}}},
       R"({"name":"a","version":"","values":["b","a"],"provides":["z","y"],"sockets":[{"name":"db",)"
       R"("selector":"tier=data"}]})",
       "a5" + t("name") + t("a") + t("values") + "82" + t("b") + t("a") + t("sockets") + "81" +
           "a2 646e616d65 626462 6873656c6563746f72 69746965723d64617461" + t("version") + "60" + t("provides") +
           "82" + t("z") + t("y")},
  });
  recordsCheckVectors<CatalogSocket>({
      {"socket", {"db", "tier=data"}, R"({"name":"db","selector":"tier=data"})",
       "a2 646e616d65 626462 6873656c6563746f72 69746965723d64617461"},
  });
}

TEST(Records, ImporterOutput) {
  recordsCheckVectors<ImportOutput>({
      {"empty", {}, "{}", "a0"},
      {"error only", {.Error = "failed"}, R"({"error":"failed"})", "a1 656572726f72 666661696c6564"},
      {"error and files", {.Files = {{"a", "b"}}, .Error = "e"},
       R"({"files":[{"path":"a","content":"b"}],"error":"e"})",
       "a2" + t("error") + t("e") + t("files") + "81a2" + t("path") + t("a") + t("content") + t("b")},
  });
  recordsCheckVectors<EmittedEntity>({
      {"reference", {.Kind = "Component", .Name = "web", .Mode = "reference"},
       R"({"kind":"Component","name":"web","mode":"reference"})",
       "a3 646b696e64 69436f6d706f6e656e74 646d6f6465 697265666572656e6365 646e616d65 63776562"},
      {"draft: body first", {.Kind = "Component", .Name = "web", .Mode = "draft", .Body = "x"},
       R"({"kind":"Component","name":"web","mode":"draft","body":"x"})",
       "a4 64626f6479 6178 646b696e64 69436f6d706f6e656e74 646d6f6465 656472616674 646e616d65 63776562"},
      {"mode outside the set travels unchanged", {.Kind = "", .Name = "", .Mode = "other"},
       R"({"kind":"","name":"","mode":"other"})", "a3" + t("kind") + "60" + t("mode") + t("other") + t("name") + "60"},
      {"maps and references",
       {.Kind = "K", .Name = "n", .Mode = "m", .Labels = {{"b", "1"}, {"aa", "2"}, {"ab", "3"}},
        .Annotations = {{"x", "y"}}, .SourceRef = "s", .DecisionRef = "d"},
       R"({"kind":"K","name":"n","mode":"m","labels":{"aa":"2","ab":"3","b":"1"},"annotations":{"x":"y"},)"
       R"("sourceRef":"s","decisionRef":"d"})",
       "a7" + t("kind") + t("K") + t("mode") + t("m") + t("name") + t("n") + t("labels") + "a3" + t("b") + t("1") +
           t("aa") + t("2") + t("ab") + t("3") + t("sourceRef") + t("s") + t("annotations") + "a1" + t("x") +
           t("y") + t("decisionRef") + t("d")},
  });
  recordsCheckVectors<ScaffoldFile>({
      {"empty content is written", {"README.md", ""}, R"({"path":"README.md","content":""})",
       "a2 6470617468 69524541444d452e6d64 67636f6e74656e74 60"},
  });
}

TEST(Records, ImportDecisions) {
  const std::string emptyNode = "a3 626964 60 6474797065 60 6d706172616d7353756d6d617279 60";
  recordsCheckVectors<ImportDecision>({
      {"empty source node", {}, R"({"sourceNode":{"id":"","type":"","paramsSummary":""}})",
       "a1 6a736f757263654e6f6465 " + emptyNode},
      {"present choice with empty fields", {.Chosen = DecisionChoice{}},
       R"({"sourceNode":{"id":"","type":"","paramsSummary":""},"chosen":{"target":"","mode":"","tier":""}})",
       "a2" + t("chosen") + "a3" + t("mode") + "60" + t("tier") + "60" + t("target") + "60" + t("sourceNode") +
           emptyNode},
      {"every field",
       {.SourceNode = {"i", "t", "p"}, .Candidates = {{.ComponentName = "c", .Score = 1, .Tier = "x"}},
        .Chosen = DecisionChoice{"c", "reference", "x"}, .Rationale = "r", .SwapHint = "s"},
       R"({"sourceNode":{"id":"i","type":"t","paramsSummary":"p"},"candidates":[{"componentName":"c","score":1,)"
       R"("tier":"x","signals":{"table":0,"category":0,"domainLabels":0,"shape":0,"name":0}}],)"
       R"("chosen":{"target":"c","mode":"reference","tier":"x"},"rationale":"r","swapHint":"s"})",
       "a5" + t("chosen") + "a3" + t("mode") + t("reference") + t("tier") + t("x") + t("target") + t("c") +
           t("swapHint") + t("s") + t("rationale") + t("r") + t("candidates") + "81a4" + t("tier") + t("x") +
           t("score") + "f93c00" + t("signals") + "a5" + t("name") + "f90000" + t("shape") + "f90000" +
           t("table") + "f90000" + t("category") + "f90000" + t("domainLabels") + "f90000" +
           t("componentName") + t("c") + t("sourceNode") + "a3" + t("id") + t("i") + t("type") + t("t") +
           t("paramsSummary") + t("p")},
  });
  recordsCheckVectors<CandidateSignals>({
      {"all zero",
       {},
       R"({"table":0,"category":0,"domainLabels":0,"shape":0,"name":0})",
       "a5 646e616d65 f90000 657368617065 f90000 657461626c65 f90000 6863617465676f7279 f90000 "
       "6c646f6d61696e4c6162656c73 f90000"},
      {"widths", {.Table = 0.75, .Category = 100000, .DomainLabels = 0.1, .Shape = 1, .Name = -0.0},
       R"({"table":0.75,"category":100000,"domainLabels":0.1,"shape":1,"name":-0})",
       "a5" + t("name") + "f98000" + t("shape") + "f93c00" + t("table") + "f93a00" + t("category") +
           "fa47c35000" + t("domainLabels") + "fb3fb999999999999a"},
  });
}

// ---- reading: what the convention accepts and refuses ----

TEST(Reading, JSONRefusals) {
  struct Case {
    std::string name, in, message;
  };
  const std::vector<Case> cases = {
      {"text null", R"({"severity":null})", "abi: expected string, got <nil>"},
      {"text number", R"({"severity":1})", "abi: expected string, got 1"},
      {"nested record null", R"({"location":null})", R"(abi: expected "{", got <nil>)"},
      {"nested record text", R"({"location":"x"})", R"(abi: expected "{", got x)"},
      {"top-level array", "[]", R"(abi: expected "{", got [)"},
      {"integer quoted", R"({"location":{"line":"1"}})", "abi: expected number, got 1"},
      {"integer null", R"({"location":{"line":null}})", "abi: expected number, got <nil>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostic d;
    Error err = UnmarshalJSON(c.in, d);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), c.message);
  }
  CLIRunInput in;
  EXPECT_EQ(UnmarshalJSON(R"({"args":null})", in).Text(), R"(abi: expected "[", got <nil>)");
  EXPECT_EQ(UnmarshalJSON(R"({"args":["a",2]})", in).Text(), "abi: expected string, got 2");
  ImportInput ii;
  EXPECT_EQ(UnmarshalJSON(R"({"catalog":null})", ii).Text(), R"(abi: expected "{", got <nil>)");
  EXPECT_TRUE(UnmarshalJSON(R"({"bytes":"!!"})", ii));  // the base64 decoder's own message
  CatalogComponent cc;
  EXPECT_EQ(UnmarshalJSON(R"({"labels":{"a":1}})", cc).Text(), "abi: expected string, got 1");
  ImportOutput out;
  EXPECT_EQ(UnmarshalJSON(R"({"entities":"x"})", out).Text(), R"(abi: expected "[", got x)");
  ImportDecision dec;
  EXPECT_EQ(UnmarshalJSON(R"({"chosen":null})", dec).Text(), R"(abi: expected "{", got <nil>)");
  ImportCandidate cand;
  EXPECT_EQ(UnmarshalJSON(R"({"score":"1"})", cand).Text(), "abi: expected number, got 1");
}

TEST(Reading, JSONLenientRules) {
  // Integers through a double, truncated toward zero.
  SourceSpan s;
  ASSERT_FALSE(UnmarshalJSON(R"({"start_line":2.9,"end_line":-3.9,"start_offset":9007199254740993,)"
                             R"("end_offset":1e300,"start_column":-1e300})",
                             s));
  EXPECT_EQ(s.StartLine, 2);
  EXPECT_EQ(s.EndLine, -3);
  EXPECT_EQ(s.StartOffset, 9007199254740992);
  EXPECT_EQ(s.EndOffset, INT64_MAX);
  EXPECT_EQ(s.StartColumn, INT64_MIN);

  // Keys compare exactly; undeclared ones are skipped whatever they hold; nothing is required;
  // what follows the record is not read.
  Diagnostic d;
  ASSERT_FALSE(UnmarshalJSON(R"({"Severity":"x","extra":{"a":[1,{"b":null}]},"message":"m"} trailing [)", d));
  EXPECT_EQ(d, (Diagnostic{.Message = "m"}));

  // The last occurrence wins: lists and references replaced whole, records by value read again.
  CLIRunInput in;
  ASSERT_FALSE(UnmarshalJSONStrict(R"({"args":["a","b"],"args":["c"]})", in));
  EXPECT_EQ(in.Args, std::vector<std::string>{"c"});
  ImportDecision dec;
  ASSERT_FALSE(UnmarshalJSON(R"({"sourceNode":{"id":"i"},"sourceNode":{"type":"t"},)"
                             R"("chosen":{"target":"a","mode":"m"},"chosen":{"tier":"x"}})",
                             dec));
  EXPECT_EQ(dec.SourceNode, (DecisionSourceNode{"i", "t", ""}));
  EXPECT_EQ(dec.Chosen, (DecisionChoice{"", "", "x"}));
  CatalogComponent cc;
  ASSERT_FALSE(UnmarshalJSON(R"({"labels":{"a":"1","a":"2"},"labels":{"b":"3"}})", cc));
  EXPECT_EQ(cc.Labels, (TextMap{{"b", "3"}}));

  // Raw JSON keeps its text exactly, null included; bytes ignore line breaks in base64.
  ParseInput p;
  ASSERT_FALSE(UnmarshalJSON(R"({"options": [ 1 , {"a" : "\u0041"} ] ,"bytes":"e3\r\n0="})", p));
  EXPECT_EQ(p.Options.Text, R"([ 1 , {"a" : "\u0041"} ])");
  EXPECT_EQ(p.Bytes, bytesOf("{}"));
  ASSERT_FALSE(UnmarshalJSON(R"({"options":null})", p));
  EXPECT_EQ(p.Options.Text, "null");
  EXPECT_EQ(hexOf(*EncodeCBOR(p)), hexOf(unhex("a3" + t("bytes") + "427b7d" + t("format") + "60" + t("options") +
                                               "446e756c6c")));

  // Invalid UTF-8 inside a JSON string reads as U+FFFD rather than failing the record.
  ScaffoldFile f;
  ASSERT_FALSE(UnmarshalJSON("{\"path\":\"a\xff" "b\"}", f));
  EXPECT_EQ(f.Path, "a\xef\xbf\xbd" "b");

  // A JSON score written as an integer reads as a double.
  ImportCandidate cand;
  ASSERT_FALSE(UnmarshalJSON(R"({"score":1,"signals":{"name":2e-1}})", cand));
  EXPECT_EQ(cand.Score, 1.0);
  EXPECT_EQ(cand.Signals.Name, 0.2);
}

TEST(Reading, StrictTestsTopLevelKeysOnly) {
  Diagnostic d{.Severity = "kept"};
  EXPECT_EQ(UnmarshalJSONStrict(R"({"severity":"x","extra":1,"other":2})", d).Text(),
            R"(abi: unexpected field "extra")");
  EXPECT_EQ(d.Severity, "kept");  // a refused key writes nothing
  ASSERT_FALSE(UnmarshalJSONStrict(R"({"severity":"x","location":{"extra":1,"span":{"extra":2,"end_line":3}}})", d));
  EXPECT_EQ(d.Location->Span->EndLine, 3);

  const Bytes extra = unhex("a2" + t("severity") + t("x") + t("extra") + "01");
  Diagnostic c{.Severity = "kept"};
  EXPECT_EQ(DecodeCBORStrict(extra, c).Text(), R"(abi: unexpected field "extra")");
  EXPECT_EQ(c.Severity, "kept");
  ASSERT_FALSE(DecodeCBOR(extra, c));
  EXPECT_EQ(c.Severity, "x");
  const Bytes nested = unhex("a1" + t("location") + "a2" + t("extra") + "01" + t("line") + "05");
  ASSERT_FALSE(DecodeCBORStrict(nested, c));
  EXPECT_EQ(c.Location->Line, 5);

  // Outputs from guests: the same for the importer's and the parser's answers.
  ImportOutput out;
  EXPECT_EQ(DecodeCBORStrict(unhex("a1" + t("x") + "f6"), out).Text(), R"(abi: unexpected field "x")");
  ASSERT_FALSE(DecodeCBORStrict(unhex("a1" + t("files") + "81a2" + t("x") + "01" + t("path") + t("p")), out));
  EXPECT_EQ(out.Files, (std::vector<ScaffoldFile>{{"p", ""}}));
  ParseOutput po;
  ASSERT_FALSE(DecodeCBORStrict(unhex("a1" + t("spans") + "81a2" + t("x") + "01" + t("span") + "a1" + t("y") + "01"), po));
  EXPECT_EQ(po.Spans, (std::vector<NodeSpan>{{}}));
  EXPECT_TRUE(po.Tree.empty());  // no key is required
}

TEST(Reading, CBORRefusals) {
  struct Case {
    std::string name, hex, message;
  };
  // Read as an ImportCandidate (text, double, nested record) unless said otherwise below.
  const std::vector<Case> cases = {
      {"empty input", "", "abi: cbor: unexpected end of input"},
      {"not a map", "80", "abi: cbor: expected map, got major 4"},
      {"key not text", "a1 01 01", "abi: cbor: expected text string, got major 0"},
      {"score as integer", "a1" + t("score") + "01", "abi: cbor: expected float, got major 0"},
      {"score as true", "a1" + t("score") + "f5", "abi: cbor: expected float, got additional info 21"},
      {"score as null", "a1" + t("score") + "f6", "abi: cbor: expected float, got additional info 22"},
      {"signals as null", "a1" + t("signals") + "f6", "abi: cbor: expected map, got major 7"},
      {"tier as bytes", "a1" + t("tier") + "4161", "abi: cbor: expected text string, got major 2"},
      {"text past the end", "a1" + t("tier") + "7bffffffffffffffff", "abi: cbor: truncated text string"},
      {"indefinite text", "a1" + t("tier") + "7f", "abi: cbor: reserved additional info 31"},
      {"reserved info 28", "a1" + t("tier") + "7c", "abi: cbor: reserved additional info 28"},
      {"1-byte argument cut", "a1" + t("tier") + "78", "abi: cbor: truncated 1-byte argument"},
      {"2-byte argument cut", "a1" + t("tier") + "7900", "abi: cbor: truncated 2-byte argument"},
      {"4-byte argument cut", "a1" + t("tier") + "7a000000", "abi: cbor: truncated 4-byte argument"},
      {"8-byte argument cut", "a1" + t("tier") + "7b00", "abi: cbor: truncated 8-byte argument"},
      {"map count beyond the input", "a3" + t("tier") + t("x"), "abi: cbor: unexpected end of input"},
      {"skipped tag", "a1" + t("other") + "c101", "abi: cbor: cannot skip major 6"},
      {"skipped tag deep inside", "a1" + t("other") + "8181a1" + t("k") + "c0" + t("x"),
       "abi: cbor: cannot skip major 6"},
      {"skipped string past the end", "a1" + t("other") + "5a00010000", "abi: cbor: truncated string"},
      {"skipped array beyond the input", "a1" + t("other") + "9b0000010000000000", "abi: cbor: unexpected end of input"},
      {"skipped map of 2^64-1 entries", "a1" + t("other") + "bbffffffffffffffff00", "abi: cbor: unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportCandidate v;
    Error err = DecodeCBOR(unhex(c.hex), v);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), c.message);
  }
  ParseOutput po;
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("tree") + t("{}")), po).Text(), "abi: cbor: expected byte string, got major 3");
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("spans") + "a0"), po).Text(), "abi: cbor: expected array, got major 5");
  SourceSpan ss;
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("end_line") + "f93c00"), ss).Text(), "abi: cbor: expected integer, got major 7");
  Diagnostic d;
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("location") + "f6"), d).Text(), "abi: cbor: expected map, got major 7");
  ImportInput ii;
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("catalog") + "f6"), ii).Text(), "abi: cbor: expected map, got major 7");
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("settings") + t("1")), ii).Text(), "abi: cbor: expected byte string, got major 3");
  ImportOutput out;
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("entities") + t("x")), out).Text(), "abi: cbor: expected array, got major 3");
  // A list head that claims far more elements than the input holds fails at the first missing one.
  EXPECT_EQ(DecodeCBOR(unhex("a1" + t("entities") + "9b0000010000000000a0"), out).Text(),
            "abi: cbor: unexpected end of input");
  EXPECT_EQ(DecodeCBORStrict(unhex("a1" + t("entities") + "9b0000010000000000a0"), out).Text(),
            "abi: cbor: unexpected end of input");
}

TEST(Reading, CBORLenientRules) {
  // Keys in any order, heads longer than needed, the last occurrence wins, bytes after the
  // record ignored by both readers.
  Location l;
  ASSERT_FALSE(DecodeCBOR(unhex("a3" + t("line") + "1805" + t("uri") + t("a") + t("line") + "1b0000000000000007" + "ffff"), l));
  EXPECT_EQ(l, (Location{.URI = "a", .Line = 7}));
  Location strict;
  ASSERT_FALSE(DecodeCBORStrict(unhex("a1" + t("line") + "1805" + "ff"), strict));
  EXPECT_EQ(strict.Line, 5);

  // A record held by value is read again in place; by reference, replaced whole.
  ImportDecision dec;
  ASSERT_FALSE(DecodeCBOR(unhex("a4" + t("sourceNode") + "a1" + t("id") + t("i") + t("sourceNode") + "a1" +
                                t("type") + t("t") + t("chosen") + "a1" + t("mode") + t("m") + t("chosen") + "a1" +
                                t("tier") + t("x")),
                          dec));
  EXPECT_EQ(dec.SourceNode, (DecisionSourceNode{"i", "t", ""}));
  EXPECT_EQ(dec.Chosen, (DecisionChoice{"", "", "x"}));

  // Half, single and double floats all read; labels in any order, the later value wins.
  CandidateSignals s;
  ASSERT_FALSE(DecodeCBOR(unhex("a3" + t("name") + "f93c00" + t("shape") + "fa3f800000" + t("table") +
                                "fb3ff0000000000000"),
                          s));
  EXPECT_EQ(s, (CandidateSignals{.Table = 1, .Shape = 1, .Name = 1}));
  EmittedEntity e;
  ASSERT_FALSE(DecodeCBOR(unhex("a1" + t("labels") + "a3" + t("b") + t("1") + t("a") + t("2") + t("b") + t("3")), e));
  EXPECT_EQ(e.Labels, (TextMap{{"a", "2"}, {"b", "3"}}));

  // Text is copied out unvalidated.
  ScaffoldFile f;
  ASSERT_FALSE(DecodeCBOR(unhex("a1" + t("content") + "62ff00"), f));
  EXPECT_EQ(f.Content, std::string("\xff\0", 2));
}

TEST(Writing, DoublesJSONCannotCarry) {
  ImportOutput out;
  ImportDecision dec;
  dec.Candidates.push_back({.ComponentName = "c", .Score = std::nan("")});
  out.Decisions.push_back(dec);
  auto cbor = EncodeCBOR(out);
  ASSERT_TRUE(cbor);
  EXPECT_NE(hexOf(*cbor).find(t("score") + "f97e00"), std::string::npos);
  EXPECT_EQ(MarshalJSON(out).error().Text(), "abi: unsupported float value NaN");
  EXPECT_EQ(MarshalJSON(dec).error().Text(), "abi: unsupported float value NaN");
  ImportCandidate inf{.Signals = {.Shape = -INFINITY}};
  EXPECT_EQ(MarshalJSON(inf).error().Text(), "abi: unsupported float value -Inf");
  const std::string prefix = "a5" + t("name") + "f90000" + t("shape") + "f9fc00";
  EXPECT_EQ(hexOf(*EncodeCBOR(inf.Signals)).substr(0, prefix.size()), prefix);
}

TEST(Writing, TextEscapes) {
  ScaffoldFile f{"<a&b>", std::string("\t\x1f\x7f\xff\x08\x0c\"\\\r\n\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa")};
  EXPECT_EQ(*MarshalJSON(f),
            "{\"path\":\"\\u003ca\\u0026b\\u003e\",\"content\":\"\\t\\u001f\x7f\xff\\u0008\\u000c\\\"\\\\\\r\\n"
            "\\u2028\\u2029\xe2\x80\xaa\"}");
}

TEST(Writing, EmptyTreeIsNotAJSONDocument) {
  ParseOutput po;
  po.Error = "e";
  EXPECT_EQ(*MarshalJSON(po), R"({"tree":,"error":"e"})");
  EXPECT_EQ(*MarshalJSON(ParseOutput{}), R"({"tree":})");
  EXPECT_EQ(hexOf(*EncodeCBOR(ParseOutput{})), "a1" + t("tree") + "40");
}

}  // namespace
}  // namespace vorlane::abi
