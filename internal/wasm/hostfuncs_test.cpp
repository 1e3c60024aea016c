#include "internal/wasm/hostfuncs.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/wasm/loader.h"
#include "internal/wasm/plugintest_test.h"
#include "internal/wasm/plugin_internal.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/hostfuncerror.h"
#include "pkg/abi/parse.h"
#include "pkg/abi/sourceaccess.h"
#include "pkg/pathscope/scratch_test.h"
#include "platform/os/context.h"

namespace vorlane::wasm {
namespace {

using pathscope::testing::Scratch;
using testing::capturedLog;
using testing::guestSpec;
using testing::lockedWriter;

std::span<const uint8_t> textBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

template <class R>
Bytes cbor(const R& r) {
  auto e = abi::EncodeCBOR(r);
  EXPECT_TRUE(e.has_value());
  return e ? *e : Bytes{};
}

std::unique_ptr<Plugin> load(std::string_view guest, const Loader& loader = Loader()) {
  auto p = loader.Load(os::Context(), guestSpec(guest));
  EXPECT_TRUE(p.has_value()) << p.error().Text();
  return p ? std::move(*p) : nullptr;
}

TEST(WasmHostFunctions, Builders) {
  EXPECT_TRUE(hostFunctionsForDeclared({}).empty());
  EXPECT_TRUE(hostFunctionsForDeclaredCLI({}).empty());
  EXPECT_TRUE(describeOnlyHostFunctions({}).empty());
  auto cli = hostFunctionsForDeclaredCLI({"vorlane_cli_write_stdout", "vorlane_log"});
  ASSERT_EQ(cli.size(), 2u);
  EXPECT_EQ(cli[0].name, "vorlane_cli_write_stdout");
  EXPECT_EQ(cli[1].name, "vorlane_log");
  EXPECT_EQ(cli[1].params.size(), 2u);
  EXPECT_TRUE(cli[1].results.empty());
  auto pack = describeOnlyHostFunctions({"vorlane_pack_source"});
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(pack[0].module, "extism:host/user");
  EXPECT_EQ(pack[0].results.size(), 1u);
}

TEST(WasmHostFunctions, LevelLabels) {
  const std::map<uint64_t, std::string> cases = {{0, "trace"}, {1, "debug"}, {2, "info"},
                                                 {3, "warn"},  {4, "error"}, {7, "level=7"}};
  for (const auto& [level, want] : cases) EXPECT_EQ(levelLabel(level), want);
}

TEST(WasmHostFunctions, DescribeStubsAnswerZeroAndDoNothing) {
  capturedLog log;
  const os::Context ctx;
  Loader loader;
  auto calls = loader.loadCore(ctx, describeProfile(), nullptr, nullptr, guestSpec("hostcalls"));
  ASSERT_TRUE(calls.has_value()) << calls.error().Text();
  auto out = callExport(**calls, ctx, "pack", cbor(abi::SourcePackRequest{"file", "a"}));
  ASSERT_FALSE(out.has_value());  // the guest got offset 0: no reply
  EXPECT_NE(out.error().Text().find("no reply"), std::string::npos) << out.error().Text();
  auto chatty = loader.loadCore(ctx, describeProfile(), nullptr, nullptr, guestSpec("chatty"));
  ASSERT_TRUE(chatty.has_value());
  EXPECT_TRUE(callExport(**chatty, ctx, "log_levels", textBytes("37")).has_value());
  EXPECT_TRUE(callExport(**chatty, ctx, "warn_twice", {}).has_value());
  EXPECT_TRUE((*chatty)->Warnings().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(WasmHostFunctions, WarningsAndLogLines) {
  capturedLog log;
  auto p = load("chatty");
  ASSERT_TRUE(p);
  const os::Context ctx;
  ASSERT_TRUE(callExport(*p, ctx, "warn_twice", {}).has_value());
  EXPECT_EQ(p->DrainWarnings(),
            (std::vector<std::string>{"plugin chatty: late [code=W1, path=a/b]", "plugin chatty:  [code=, path=]"}));
  ASSERT_TRUE(callExport(*p, ctx, "warn_bad_path", {}).has_value());
  EXPECT_TRUE(p->Warnings().empty());
  ASSERT_TRUE(callExport(*p, ctx, "log_levels", textBytes("37")).has_value());
  ASSERT_TRUE(callExport(*p, ctx, "log_bad", {}).has_value());
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 4u) << log.raw();
  EXPECT_TRUE(lines[0].starts_with("plugin \"chatty\": vorlane_emit_warning: memory read failed at path: ")) << lines[0];
  EXPECT_EQ(lines[1], "plugin \"chatty\" [warn] hello");
  EXPECT_EQ(lines[2], "plugin \"chatty\" [level=7] hello");
  EXPECT_TRUE(lines[3].starts_with("plugin \"chatty\": vorlane_log: memory read failed: ")) << lines[3];
  // "2006/01/02 15:04:05 " before every line.
  const std::string first = log.raw().substr(0, 20);
  ASSERT_EQ(first.size(), 20u);
  for (size_t i = 0; i < first.size(); ++i) {
    const char want = std::string_view("0000/00/00 00:00:00 ")[i];
    if (want == '0') EXPECT_TRUE(first[i] >= '0' && first[i] <= '9') << first;
    else EXPECT_EQ(first[i], want) << first;
  }
}

TEST(WasmHostFunctions, CliWriters) {
  capturedLog log;
  auto out = std::make_shared<lockedWriter>(), err = std::make_shared<lockedWriter>();
  const os::Context ctx;
  auto p = Loader().LoadCLI(ctx, guestSpec("cliwriter"), out, err);
  ASSERT_TRUE(p.has_value()) << p.error().Text();
  ASSERT_TRUE(callExport(**p, ctx, "write", textBytes("hi\n")).has_value());
  EXPECT_EQ(out->text(), "hi\n");
  EXPECT_EQ(err->text(), "err:hi\n");
  ASSERT_TRUE(callExport(**p, ctx, "write_bad", {}).has_value());
  EXPECT_EQ(out->text(), "hi\n");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"plugin \"cliwriter\": vorlane_cli_write_stdout: memory read of 4096 bytes at "
                                      "offset 4294967040 out of bounds"}));
  // A cli load given no writers writes nowhere and logs nothing.
  auto silent = Loader().LoadCLI(ctx, guestSpec("cliwriter"), nullptr, nullptr);
  ASSERT_TRUE(silent.has_value());
  ASSERT_TRUE(callExport(**silent, ctx, "write_bad", {}).has_value());
  EXPECT_EQ(log.lines().size(), 1u);
}

// ---- the request-and-reply host functions, through a guest ----

class mapService final : public FetchService {
 public:
  Result<Bytes> Fetch(const os::Context&, std::string_view url, std::string_view plugin) override {
    if (plugin != "hostcalls") return std::unexpected(New("wrong plugin name"));
    if (url == "https://x/empty") return Bytes{};
    if (url == "https://x/a") return Bytes{'A'};
    return std::unexpected(Errorf("%q is not pinned", url));
  }
};

struct source {
  Scratch s;
  source() {
    s.file("root/a.txt", "A");
    s.file("root/b.txt", "B");
    s.file("root/skip.log", "S");
    s.file("root/sub/c.txt", "C");
    s.file("root/sub/deep/d.txt", "D");
    s.file("root/cache/x.txt", "X");
    s.file("outside/secret.txt", "secret");
    s.dir("root/links");
    s.file("root/links/plain.txt", "P");
    s.link("../../outside", "root/links/out");
    s.dir("root/excl");
    s.file("root/excl/keep.txt", "K");
    s.link("keep.txt", "root/excl/ignored.log");
    s.dir("root/far");
    s.link("../../outside", "root/far/escape");
  }
  sourcewalk::Scope scope() const {
    return sourcewalk::NewScope(s.root, {{"*.log", ".", ".vorlaneignore"}, {"cache/", ".", ".vorlaneignore"},
                                         {"links/out", ".", ".vorlaneignore"}});
  }
};

struct replyCase {
  std::string label;
  std::string exportName;
  Bytes request;
  // What the reply decodes to; the warning is expected exactly when an error is.
  std::string wantError;  // a prefix
  std::string wantCode;
  std::vector<std::pair<std::string, std::string>> wantFiles;  // pack: path, content
  std::string wantContent;                                      // read, fetch
};

void runReplyCases(Plugin& p, const std::vector<replyCase>& cases) {
  for (const replyCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto out = callExport(p, os::Context(), c.exportName, c.request);
    ASSERT_TRUE(out.has_value()) << out.error().Text();
    std::string error, code;
    if (c.exportName == "pack") {
      abi::SourcePackResponse r;
      ASSERT_FALSE(abi::DecodeCBORStrict(*out, r));
      error = r.Error;
      code = r.HostfuncErrorCode;
      if (c.wantCode.empty()) {
        ASSERT_TRUE(r.SourceProjection.has_value());
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& f : r.SourceProjection->Files) files.emplace_back(f.Path, text(f.Content));
        EXPECT_EQ(files, c.wantFiles);
        abi::SourcePackResponse again;
        again.SourceProjection = r.SourceProjection;
        EXPECT_EQ(*out, cbor(again));  // canonical: exactly what the record encodes to
      }
    } else {
      abi::SourceFileResponse r;  // read and fetch replies have the same keys
      ASSERT_FALSE(abi::DecodeCBORStrict(*out, r));
      error = r.Error;
      code = r.HostfuncErrorCode;
      if (c.wantCode.empty()) {
        EXPECT_EQ(text(r.Content), c.wantContent);
        if (c.wantContent.empty()) {
          EXPECT_EQ(*out, (Bytes{0xA0}));  // an empty success is an empty map
        }
      }
    }
    EXPECT_EQ(code, c.wantCode);
    EXPECT_TRUE(error.starts_with(c.wantError)) << error;
    auto warnings = p.DrainWarnings();
    if (c.wantCode.empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      EXPECT_EQ(warnings, (std::vector<std::string>{"plugin hostcalls: " + error}));
    }
  }
}

Bytes pack(std::string op, std::string path) { return cbor(abi::SourcePackRequest{std::move(op), std::move(path)}); }
Bytes readReq(std::string path) { return cbor(abi::SourceFileRequest{std::move(path)}); }

TEST(WasmSourceHostFunctions, PackSource) {
  source src;
  auto p = load("hostcalls");
  ASSERT_TRUE(p);
  p->SetSource(src.s.root, src.scope());
  const std::string escape = "selection \"../x\" escapes the source root";
  const std::string e0309 = "vorlane_pack_source: ";
  runReplyCases(
      *p,
      {
          {"file", "pack", pack("file", "a.txt"), "", "", {{"a.txt", "A"}}},
          {"file in a subdirectory keeps its own name", "pack", pack("file", "sub/deep/d.txt"), "", "", {{"d.txt", "D"}}},
          {"a/../b names b", "pack", pack("file", "sub/../b.txt"), "", "", {{"b.txt", "B"}}},
          {"dir: plain files by name, no subdirectories, no excluded", "pack", pack("dir", ""), "", "",
           {{"a.txt", "A"}, {"b.txt", "B"}}},
          {"dot is the root", "pack", pack("dir", "."), "", "", {{"a.txt", "A"}, {"b.txt", "B"}}},
          {"tree: sorted slash paths relative to the selection", "pack", pack("tree", "sub"), "", "",
           {{"c.txt", "C"}, {"deep/d.txt", "D"}}},
          {"tree passes over an excluded link", "pack", pack("tree", "excl"), "", "", {{"keep.txt", "K"}}},
          {"tree of a plain file is empty", "pack", pack("tree", "a.txt"), "", "", {}},
          {"climbing out", "pack", pack("dir", "../x"), escape, "source_escape"},
          {"an unknown op behind an escaping path is an escape", "pack", pack("bogus", "../x"), escape, "source_escape"},
          {"out and back in", "pack", pack("file", "../root/a.txt"), "selection \"../root/a.txt\" escapes", "source_escape"},
          {"absolute", "pack", pack("file", src.s.root + "/a.txt"), "selection \"" + src.s.root + "/a.txt\" escapes",
           "source_escape"},
          {"dotdot", "pack", pack("dir", ".."), "selection \"..\" escapes", "source_escape"},
          {"through a link that leads out", "pack", pack("file", "far/escape/secret.txt"),
           "selection \"far/escape/secret.txt\" escapes the source root: the link ", "source_escape"},
          {"unknown op", "pack", pack("bogus", "a.txt"), "vorlane_pack_source: unknown selection op \"bogus\"",
           "unknown_selection_op"},
          {"a link among a dir's entries refuses the whole dir", "pack", pack("dir", "excl"), e0309, "source_read_failed"},
          {"an excluded link still refuses its dir", "pack", pack("dir", "links"), e0309, "source_read_failed"},
          {"the selected dir itself a link", "pack", pack("dir", "far/escape"), "selection \"far/escape\" escapes",
           "source_escape"},
          {"an excluded file", "pack", pack("file", "skip.log"), "vorlane_pack_source: \"skip.log\" is not among the source's files",
           "source_read_failed"},
          {"tree of a missing path", "pack", pack("tree", "nope"), "vorlane_pack_source: walking \"nope\" failed: ",
           "source_read_failed"},
          {"missing file", "pack", pack("file", "nope"), "vorlane_pack_source: reading \"nope\" failed: ",
           "source_read_failed"},
          {"not a CBOR map", "pack", Bytes{0x83, 1, 2, 3}, "vorlane_pack_source: decoding the request failed: ",
           "request_undecodable"},
          {"an extra key is passed over", "pack",
           Bytes{0xA3, 0x62, 'o', 'p', 0x64, 'f', 'i', 'l', 'e', 0x64, 'p', 'a', 't', 'h', 0x65, 'a', '.', 't', 'x', 't',
                 0x61, 'z', 0xF5},
           "", "", {{"a.txt", "A"}}},
      });
  // Nothing outside the root was read: the secret never reached a reply.
  auto tree = callExport(*p, os::Context(), "pack", pack("tree", ""));
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(text(*tree).find("secret"), std::string::npos);
}

TEST(WasmSourceHostFunctions, ReadSourceFile) {
  source src;
  auto p = load("hostcalls");
  ASSERT_TRUE(p);
  runReplyCases(*p, {{"no root", "read", readReq("a.txt"),
                      "vorlane_read_source_file: no acquired source is available in this context",
                      "source_root_unavailable"}});
  p->SetSource(src.s.root, src.scope());
  src.s.file("root/empty.txt", "");
  runReplyCases(
      *p,
      {
          {"a file", "read", readReq("sub/c.txt"), "", "", {}, "C"},
          {"an empty file is an empty map", "read", readReq("empty.txt"), "", "", {}, ""},
          {"escape has no prefix", "read", readReq("../outside/secret.txt"), "selection \"../outside/secret.txt\" escapes",
           "source_escape"},
          {"through a link", "read", readReq("far/escape/secret.txt"), "selection \"far/escape/secret.txt\" escapes the source root: the link",
           "source_escape"},
          {"excluded", "read", readReq("skip.log"),
           "vorlane_read_source_file: \"skip.log\" is not among the source's files: the ignore rules recorded for the "
           "entity leave it out, so a publication of the entity does not carry it",
           "source_read_failed"},
          {"a link inside the root", "read", readReq("excl/ignored.log"), "vorlane_read_source_file: ", "source_read_failed"},
          {"missing", "read", readReq("nope.txt"), "vorlane_read_source_file: reading \"nope.txt\" failed: ",
           "source_read_failed"},
          {"not a map", "read", Bytes{0x01}, "vorlane_read_source_file: decoding the request failed: ",
           "request_undecodable"},
      });
  // SetSourceRoot drops the scope: the excluded file reads now.
  p->SetSourceRoot(src.s.root);
  runReplyCases(*p, {{"no scope", "read", readReq("skip.log"), "", "", {}, "S"}});
  // A root that is a single file: the empty path names it.
  p->SetSourceRoot(src.s.root + "/a.txt");
  runReplyCases(*p, {{"single-file root", "pack", pack("file", ""), "", "", {{"a.txt", "A"}}}});
}

TEST(WasmSourceHostFunctions, FetchExternalInput) {
  auto bare = load("hostcalls");
  ASSERT_TRUE(bare);
  runReplyCases(*bare, {{"no service names the URL", "fetch", Bytes{'u'},
                         "external inputs are not available in this context: cannot fetch \"u\"",
                         "fetch_input_unavailable"}});
  Loader loader;
  loader.ExternalInputs = std::make_shared<mapService>();
  auto p = load("hostcalls", loader);
  ASSERT_TRUE(p);
  auto url = [](std::string_view u) { return Bytes(u.begin(), u.end()); };
  runReplyCases(*p, {
                        {"content", "fetch", url("https://x/a"), "", "", {}, "A"},
                        {"zero bytes is an empty map", "fetch", url("https://x/empty"), "", "", {}, ""},
                        {"failure text unchanged", "fetch", url("https://x/b"), "\"https://x/b\" is not pinned",
                         "fetch_failed"},
                    });
}

TEST(WasmSourceHostFunctions, BadOffsetsAreAnsweredAndLogged) {
  capturedLog log;
  auto p = load("hostcalls");
  ASSERT_TRUE(p);
  struct Case {
    std::string exportName, wantError, wantCode, wantLog;
  } cases[] = {
      {"fetch_bad", "vorlane_fetch_external_input: reading the URL from plugin memory failed: ", "fetch_request_unreadable",
       "plugin \"hostcalls\": vorlane_fetch_external_input: memory read failed: "},
      {"pack_bad", "vorlane_pack_source: reading the request from plugin memory failed: ", "request_unreadable",
       "plugin \"hostcalls\": vorlane_pack_source: memory read failed: "},
      {"read_bad", "vorlane_read_source_file: reading the request from plugin memory failed: ", "request_unreadable",
       "plugin \"hostcalls\": vorlane_read_source_file: memory read failed: "},
      {"parse_bad", "vorlane_parse_source: reading the request from plugin memory failed: ", "request_unreadable",
       "plugin \"hostcalls\": vorlane_parse_source: memory read failed: "},
  };
  for (const Case& c : cases) {
    auto out = callExport(*p, os::Context(), c.exportName, {});
    ASSERT_TRUE(out.has_value()) << c.exportName << ": " << out.error().Text();
    abi::ParseSourceResponse r;  // error and code are the only keys of every failure reply
    ASSERT_FALSE(abi::DecodeCBOR(*out, r));
    EXPECT_TRUE(r.Error.starts_with(c.wantError)) << r.Error;
    EXPECT_EQ(r.HostfuncErrorCode, c.wantCode);
    EXPECT_EQ(p->DrainWarnings().size(), 1u);
  }
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(cases[i].wantLog)) << lines[i];
}

abi::ParseSourceResponse parseReply(const Bytes& out) {
  abi::ParseSourceResponse r;
  EXPECT_FALSE(abi::DecodeCBORStrict(out, r));
  return r;
}

TEST(WasmSourceHostFunctions, ParseSource) {
  const os::Context ctx;
  auto p = load("hostcalls");
  ASSERT_TRUE(p);
  const Bytes request = cbor(abi::ParseInput{"toml", {'k', '=', '1'}, {"{\"strict\":true}"}});
  auto r = parseReply(*callExport(*p, ctx, "parse", request));
  EXPECT_EQ(r.HostfuncErrorCode, "no_source_parser");
  EXPECT_EQ(r.Error, "vorlane_parse_source: no source parser is available in this context");
  EXPECT_EQ(p->DrainWarnings().size(), 1u);

  // A parser that runs a second guest through the loader, under the context it is given: that
  // guest's own vorlane_parse_source is refused as a nested producer call.
  std::string nestedCode;
  p->SetSourceParser([&](const os::Context& c, std::string_view format, std::span<const uint8_t> bytes,
                         const abi::RawJSON& options) -> Result<abi::RawJSON> {
    EXPECT_EQ(format, "toml");
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{'k', '=', '1'}));
    EXPECT_EQ(options.Text, "{\"strict\":true}");
    auto nested = Loader().Load(c, guestSpec("hostcalls"));
    if (!nested) return std::unexpected(nested.error());
    (*nested)->SetSourceParser([](const os::Context&, std::string_view, std::span<const uint8_t>,
                                  const abi::RawJSON&) -> Result<abi::RawJSON> { return abi::RawJSON{"1"}; });
    auto out = callExport(**nested, c, "parse", request);
    if (!out) return std::unexpected(out.error());
    abi::ParseSourceResponse inner = parseReply(*out);
    nestedCode = inner.HostfuncErrorCode;
    EXPECT_EQ(inner.Error, "vorlane_parse_source: " + Error(ErrProducerConsumptionReentry()).Text());
    return abi::RawJSON{"{\"k\":1}"};
  });
  r = parseReply(*callExport(*p, ctx, "parse", request));
  EXPECT_EQ(nestedCode, "producer_consumption_reentry");
  EXPECT_EQ(r.Tree.Text, "{\"k\":1}");
  EXPECT_TRUE(r.Error.empty());
  EXPECT_TRUE(p->DrainWarnings().empty());

  struct Case {
    std::string label;
    Error failure;
    std::string wantCode;
  } cases[] = {
      {"coded", Error::Make<CodedHostError>("no_parser_for_format", New("parser socket: no parser for \"toml\"")),
       "no_parser_for_format"},
      {"coded deeper in the chain",
       Errorf("wrapped: %w", Error::Make<CodedHostError>("no_parser_for_format", New("none"))), "no_parser_for_format"},
      {"plain", New("parser reported halting diagnostics"), "parse_failed"},
  };
  for (const Case& c : cases) {
    p->SetSourceParser([&](const os::Context&, std::string_view, std::span<const uint8_t>,
                           const abi::RawJSON&) -> Result<abi::RawJSON> { return std::unexpected(c.failure); });
    r = parseReply(*callExport(*p, ctx, "parse", request));
    EXPECT_EQ(r.HostfuncErrorCode, c.wantCode) << c.label;
    EXPECT_EQ(r.Error, c.failure.Text()) << c.label;
    EXPECT_EQ(p->DrainWarnings(), (std::vector<std::string>{"plugin hostcalls: " + c.failure.Text()})) << c.label;
  }
  r = parseReply(*callExport(*p, ctx, "parse", Bytes{0x40}));
  EXPECT_EQ(r.HostfuncErrorCode, "request_undecodable");
}

TEST(WasmSourceHostFunctions, KitWrappers) {
  source src;
  auto p = load("hostcalls");
  ASSERT_TRUE(p);
  p->SetSource(src.s.root, sourcewalk::NewScope(src.s.root, {{"links/", ".", ".vorlaneignore"},
                                                              {"excl/", ".", ".vorlaneignore"},
                                                              {"far/", ".", ".vorlaneignore"}}));
  auto out = callExport(*p, os::Context(), "pack_tree", {});
  ASSERT_TRUE(out.has_value()) << out.error().Text();
  EXPECT_EQ(text(*out), "a.txt\nb.txt\ncache/x.txt\nskip.log\nsub/c.txt\nsub/deep/d.txt\n");
}

TEST(WasmHostFunctions, OutsideAPluginCallIsAFault) {
  wasmrt::HostFunc f = hostFunctionVorlaneLog();
  EXPECT_EQ(f.name, "vorlane_log");
  EXPECT_EQ(f.module, "extism:host/user");
}

}  // namespace
}  // namespace vorlane::wasm
