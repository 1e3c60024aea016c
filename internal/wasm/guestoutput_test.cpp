#include "internal/wasm/guestoutput.h"

#include <gtest/gtest.h>

#include "internal/plugincondition/plugincondition.h"
#include "internal/wasm/gate.h"
#include "internal/wasm/loader.h"
#include "internal/wasm/plugintest_test.h"
#include "pkg/errors/condition.h"

namespace vorlane::wasm {
namespace {

// How the host reads any socket's answer: the output record's strict reader, whatever the record.
template <GuestOutputCBOR T>
Error readAnswer(std::span<const uint8_t> answer, T& out) {
  return abi::DecodeCBORStrict(answer, out);
}

TEST(GuestOutputCBOR, RefusesAnUndeclaredTopLevelKey) {
  static_assert(!GuestOutputCBOR<int>);
  const Bytes answer{0xa1, 0x61, 'x', 0x00};
  abi::ImportOutput out;
  EXPECT_EQ(readAnswer(answer, out).Text(), R"(abi: unexpected field "x")");
  abi::ParseOutput parsed;
  EXPECT_EQ(readAnswer(answer, parsed).Text(), R"(abi: unexpected field "x")");
}

// The describer's parse export answering the given bytes, called through the gate.
Result<Bytes> parseAnswer(const Bytes& answer) {
  PluginSpec spec = testing::guestSpec("describer");
  spec.ConfigKV["describe"] =
      R"({"abi_version":"v1beta1","plugin_type":"parser","exports":[{"name":"parse"},)"
      R"({"name":"log_line","host_functions":["vorlane_log"]}]})";
  spec.ConfigKV["parse"] = std::string(answer.begin(), answer.end());
  const os::Context ctx;
  auto got = Loader().LoadAndDescribe(ctx, spec);
  if (!got) return std::unexpected(got.error());
  auto out = InvokeExport(ctx, *got->Loaded, ParseExport(), {}, got->Record);
  (void)got->Loaded->Close(ctx);
  return out;
}

Bytes encoded(const abi::ParseOutput& out) {
  auto b = abi::EncodeCBOR(out);
  EXPECT_TRUE(b.has_value());
  return b.value_or(Bytes{});
}

TEST(DecodeGuestOutputCBOR, ReadsAGuestsAnswerStrictly) {
  abi::ParseOutput good;
  good.Tree = abi::RawJSON{R"({"a":1})"};
  good.Diagnostics = {abi::Diagnostic{.Severity = "warn", .Message = "w"},
                      abi::Diagnostic{.Severity = "Warn", .Message = "W"}};
  // The same record with one more top-level key: the header counts one more pair.
  Bytes extra = encoded(good);
  ASSERT_EQ(extra[0], 0xa2);
  extra[0] = 0xa3;
  for (uint8_t b : {0x65, 0x6c, 0x61, 0x74, 0x65, 0x72, 0x01}) extra.push_back(b);  // "later": 1

  struct Case {
    std::string name;
    Bytes answer;
    std::string wantErr;  // empty: read
  } cases[] = {
      {"well formed", encoded(good), ""},
      {"an extra top-level key", extra,
       "call \"parse\": wasm: guest plugin returned an output that is not the shape the socket reads: abi: unexpected "
       "field \"later\""},
      {"not a map", Bytes{0x83, 0x01, 0x02, 0x03}, "call \"parse\": "},
      {"nothing at all", Bytes{}, "call \"parse\": "},
      {"a field of the wrong type", Bytes{0xa1, 0x65, 'e', 'r', 'r', 'o', 'r', 0x01}, "call \"parse\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = parseAnswer(c.answer);
    ASSERT_TRUE(answer.has_value()) << answer.error().Text();
    EXPECT_EQ(*answer, c.answer);  // the bytes crossed unchanged
    abi::ParseOutput out;
    Error err = DecodeGuestOutputCBOR("parse", *answer, out);
    if (c.wantErr.empty()) {
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(out, good);
      Error severity = GuestDiagnosticSeverities("yaml", "parse", out.Diagnostics);
      EXPECT_EQ(severity.Text(),
                "plugin \"yaml\" call \"parse\": wasm: guest plugin returned a diagnostic whose severity the contract "
                "does not declare: diagnostic 1 has severity \"Warn\"; the declared severities are \"halt\", \"warn\" "
                "and \"info\"");
      EXPECT_TRUE(Is(severity, Error(ErrWasmDiagnosticSeverity())));
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_TRUE(Is(err, Error(ErrWasmOutputShape())));
    EXPECT_TRUE(err.Text().starts_with(c.wantErr)) << err.Text();
    // The reader's error is kept as text only.
    EXPECT_EQ(Unwrap(err), Error(ErrWasmOutputShape()));
  }
}

TEST(GuestDiagnosticSeverities, OnlyTheClosedSetPasses) {
  struct Case {
    std::vector<std::string> severities;
    int refused;  // -1: none
    std::string severity;
  } cases[] = {
      {{}, -1, ""},
      {{"halt", "warn", "info"}, -1, ""},
      {{"error"}, 0, "error"},
      {{"info", " warn"}, 1, " warn"},
      {{"warn", "Warn", "error"}, 1, "Warn"},
  };
  for (const Case& c : cases) {
    std::vector<abi::Diagnostic> diags;
    for (const std::string& s : c.severities) diags.push_back(abi::Diagnostic{.Severity = s});
    Error err = GuestDiagnosticSeverities("helm", "render_node", diags);
    if (c.refused < 0) {
      EXPECT_FALSE(err) << err.Text();
      continue;
    }
    EXPECT_EQ(err.Text(), Sprintf("plugin \"helm\" call \"render_node\": wasm: guest plugin returned a diagnostic whose "
                                  "severity the contract does not declare: diagnostic %d has severity %q; the declared "
                                  "severities are \"halt\", \"warn\" and \"info\"",
                                  c.refused, c.severity));
  }
}

TEST(GuestReturnedError, RaisesTheConditionTheGuestNames) {
  const std::string selectable =
      "plugin-cannot-express-input (E0288), plugin-required-input-unresolved (E0289), plugin-output-name-collision "
      "(E0290), plugin-value-not-representable (E0291), plugin-failure-unclassified (E0292)";
  const std::string undeclaredHead =
      "call \"render_node\": wasm: guest plugin named a condition the socket does not declare: the guest named ";
  const std::string undeclaredTail =
      "; a plugin names a condition this compiler declares, and reaches for one of " + selectable +
      " when it has none better: no mapping";
  const std::optional<std::string> retiredNote = errors::RetiredShortCode("E0002");
  ASSERT_TRUE(retiredNote.has_value());

  struct Case {
    std::string name;
    std::string message, code, shortCode;
    std::string want;  // empty: success
    std::string wantCode, wantShort;
    errors::Identity named;  // the named condition it also tests as
  };
  const std::vector<Case> cases = {
      {"no message is success", "", "plugin-cannot-express-input", "E0288", "", "", "", {}},
      {"a plain failure", "no mapping", "", "", "call \"render_node\": wasm: guest plugin reported an error: no mapping",
       "wasm-guest-error", "E0082", {}},
      {"a code without a short code stays plain", "no mapping", "plugin-cannot-express-input", "",
       "call \"render_node\": wasm: guest plugin reported an error: no mapping", "wasm-guest-error", "E0082", {}},
      {"named correctly", "no mapping", "plugin-cannot-express-input", "E0288",
       "call \"render_node\": a plugin has no expression for a construct this build declares: no mapping",
       "plugin-cannot-express-input", "E0288", plugincondition::ErrPluginCannotExpressInput()},
      {"any registered condition may be named", "no mapping", "wasm-output-shape", "E0248",
       "call \"render_node\": wasm: guest plugin returned an output that is not the shape the socket reads: no "
       "mapping",
       "wasm-output-shape", "E0248", ErrWasmOutputShape()},
      {"short code in lower case", "no mapping", "plugin-cannot-express-input", "e0288",
       undeclaredHead +
           "\"e0288\", and that is not the spelling the condition it resolves to is registered under, which is E0288" +
           undeclaredTail,
       "wasm-guest-condition-undeclared", "E0293", {}},
      {"a descriptive code in the short-code field", "no mapping", "plugin-cannot-express-input",
       "plugin-cannot-express-input",
       undeclaredHead +
           "\"plugin-cannot-express-input\", and that is not the spelling the condition it resolves to is registered "
           "under, which is E0288" +
           undeclaredTail,
       "wasm-guest-condition-undeclared", "E0293", {}},
      {"mismatched descriptive code", "no mapping", "plugin-output-name-collision", "E0288",
       undeclaredHead +
           "\"E0288\", and the descriptive code reported beside it, \"plugin-output-name-collision\", names a "
           "different condition: that short code is registered for plugin-cannot-express-input" +
           undeclaredTail,
       "wasm-guest-condition-undeclared", "E0293", {}},
      {"retired short code", "no mapping", "anything", "E0002",
       undeclaredHead + "\"E0002\", and that number is retired and names no condition now: " + *retiredNote +
           undeclaredTail,
       "wasm-guest-condition-undeclared", "E0293", {}},
      {"unknown short code", "no mapping", "anything", "E9999",
       undeclaredHead + "\"E9999\", and no condition is registered under it" + undeclaredTail,
       "wasm-guest-condition-undeclared", "E0293", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = GuestReturnedError("helm", "render_node", c.message, c.code, c.shortCode);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << err.Text();
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), c.want);
    EXPECT_TRUE(Is(err, Error(ErrWasmGuestError())));
    EXPECT_EQ(errors::CodeOf(err), c.wantCode);
    EXPECT_EQ(errors::ShortCodeOf(err), c.wantShort);
    const bool raised = c.wantCode != "wasm-guest-error";
    EXPECT_EQ(errors::RaisingPluginOf(err), raised ? std::optional<std::string>("helm") : std::nullopt);
    EXPECT_EQ(errors::QualifiedShortCodeOf(err), raised ? "helm/" + c.wantShort : c.wantShort);
    if (c.named) {
      EXPECT_TRUE(Is(err, Error(c.named)));
    }
    const bool undeclared = c.wantCode == "wasm-guest-condition-undeclared";
    EXPECT_EQ(Is(err, Error(ErrWasmGuestConditionUndeclared())), undeclared);
    if (undeclared) {
      EXPECT_FALSE(Is(err, Error(plugincondition::ErrPluginCannotExpressInput())));
    }
  }
}

}  // namespace
}  // namespace vorlane::wasm
