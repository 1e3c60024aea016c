#include "internal/wasm/imports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "internal/wasm/host.h"
#include "platform/base/types.h"
#include "platform/testsupport/peer.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasm {
namespace {

namespace fs = std::filesystem;

// ---- a small module writer ----

Bytes uleb(uint32_t v) {
  Bytes out;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes name(std::string_view s) { return cat({uleb(static_cast<uint32_t>(s.size())), Bytes(s.begin(), s.end())}); }

Bytes funcImport(std::string_view module, std::string_view field) { return cat({name(module), name(field), {0x00, 0x00}}); }

Bytes section(uint8_t id, const Bytes& payload) {
  return cat({{id}, uleb(static_cast<uint32_t>(payload.size())), payload});
}

const Bytes kHeader = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};

Bytes moduleWith(std::initializer_list<Bytes> sections) {
  Bytes out = kHeader;
  for (const Bytes& s : sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes importSection(uint32_t count, std::initializer_list<Bytes> entries) {
  Bytes payload = uleb(count);
  for (const Bytes& e : entries) payload.insert(payload.end(), e.begin(), e.end());
  return section(2, payload);
}

// A type section holding one type () -> ().
const Bytes kTypeSection = section(1, {0x01, 0x60, 0x00, 0x00});

std::string failureOf(const Bytes& module) {
  auto r = parseFunctionImports(module);
  return r ? std::string("<ok>") : r.error().Text();
}

TEST(WasmImportReader, MalformedModulesNestTheirMessages) {
  struct Case {
    std::string what;
    Bytes module;
    std::string want;
  };
  const Case cases[] = {
      {"seven bytes", Bytes(kHeader.begin(), kHeader.begin() + 7),
       "wasm binary too short (7 bytes; need at least 8 for header)"},
      {"bad magic", {0x00, 0x61, 0x73, 0x6E, 0x01, 0, 0, 0}, "wasm binary magic mismatch (got 0061736e; want 0061736d)"},
      {"version 2", {0x00, 0x61, 0x73, 0x6D, 0x02, 0, 0, 0},
       "wasm binary version mismatch (got 02000000; only 1.0 supported)"},
      {"size of five continued bytes", moduleWith({{0x01, 0x80, 0x80, 0x80, 0x80, 0x80}}),
       "wasm section 1 size: uleb128 exceeds 32-bit range (more than 5 bytes)"},
      {"size of five continued bytes and a sixth", moduleWith({{0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}}),
       "wasm section 1 size: uleb128 exceeds 32-bit range (more than 5 bytes)"},
      {"size truncated", moduleWith({{0x02, 0x80}}), "wasm section 2 size: uleb128 truncated"},
      {"size past the end", moduleWith({{0x00, 0x05, 0x01}}),
       "wasm section 0 size 5 overruns binary (end=15, len=11)"},
      {"five-byte size with high bits dropped, then past the end", moduleWith({{0x00, 0x85, 0x80, 0x80, 0x80, 0x70}}),
       "wasm section 0 size 5 overruns binary (end=19, len=14)"},
      {"import count truncated", moduleWith({section(2, {})}), "import count: uleb128 truncated"},
      {"three declared, two present",
       moduleWith({importSection(3, {funcImport("extism:host/user", "a"), funcImport("extism:host/user", "b")})}),
       "import 2 module name: name length: uleb128 truncated"},
      {"second module name truncated",
       moduleWith({importSection(2, {funcImport("extism:host/user", "a"), {0x80}})}),
       "import 1 module name: name length: uleb128 truncated"},
      {"field name too long", moduleWith({importSection(1, {cat({name("env"), {0x09, 'a', 'b'}})})}),
       "import 0 field name: name payload of 9 bytes overruns available 2"},
      {"no kind byte", moduleWith({importSection(1, {cat({name("env"), name("f")})})}),
       "import 0 descriptor truncated"},
      {"function type index truncated", moduleWith({importSection(1, {cat({name("env"), name("f"), {0x00}})})}),
       "import 0 function type index: uleb128 truncated"},
      {"table without its reference type", moduleWith({importSection(1, {cat({name("env"), name("t"), {0x01}})})}),
       "import 0 table descriptor truncated"},
      {"table limits truncated", moduleWith({importSection(1, {cat({name("env"), name("t"), {0x01, 0x70}})})}),
       "import 0 table limits: limits truncated at flags byte"},
      {"table maximum truncated",
       moduleWith({importSection(1, {cat({name("env"), name("t"), {0x01, 0x70, 0x01, 0x00}})})}),
       "import 0 table limits: limits max: uleb128 truncated"},
      {"memory minimum truncated", moduleWith({importSection(1, {cat({name("env"), name("m"), {0x02, 0x00}})})}),
       "import 0 memory limits: limits min: uleb128 truncated"},
      {"global with one byte", moduleWith({importSection(1, {cat({name("env"), name("g"), {0x03, 0x7F}})})}),
       "import 0 global descriptor truncated"},
      {"kind 4", moduleWith({importSection(1, {cat({name("env"), name("x"), {0x04, 0x00}})})}),
       "import 0 unknown descriptor kind 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.module), c.want) << c.what;
}

TEST(WasmImportReader, ReadsOnlyUpToTheImportSection) {
  const Bytes imports =
      importSection(4, {funcImport("wasi_snapshot_preview1", "fd_write"),
                        cat({name("env"), name("memory"), {0x02, 0x01, 0x01, 0x02}}),  // memory {1, 2}
                        cat({name("env"), name("table"), {0x01, 0x70, 0x00, 0x00}}),   // table {0}
                        cat({name("env"), name("g"), {0x03, 0x7F, 0x00}})});
  struct Case {
    std::string what;
    Bytes module;
    std::vector<functionImport> want;
  };
  const Case cases[] = {
      {"header alone", kHeader, {}},
      {"custom and type sections, then the imports",
       moduleWith({section(0, cat({name("x"), {1, 2, 3}})), kTypeSection, imports}),
       {{"wasi_snapshot_preview1", "fd_write"}}},
      // After a function section the import section can no longer follow, so none is looked for.
      {"imports after a function section", moduleWith({kTypeSection, section(3, {0x00}), imports}), {}},
      // Nothing after the import section is read, not even a damaged section.
      {"damaged section after the imports", moduleWith({imports, {0x0A, 0xFF}}), {{"wasi_snapshot_preview1", "fd_write"}}},
      {"bytes left after the last entry", moduleWith({section(2, cat({uleb(1), funcImport("a", "b"), {0xFF, 0xFF}}))}),
       {{"a", "b"}}},
      {"a five-byte section size with bits above 31 dropped",
       moduleWith({{0x00, 0x81, 0x80, 0x80, 0x80, 0x70, 0x00}}), {}},
  };
  for (const Case& c : cases) {
    auto r = parseFunctionImports(c.module);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().Text();
    EXPECT_EQ(*r, c.want) << c.what;
  }
}

TEST(WasmImportReader, LebReadsAtMostFiveBytes) {
  struct Case {
    Bytes in;
    uint32_t value;
    size_t consumed;
  };
  const Case cases[] = {
      {{0x00}, 0, 1},
      {{0xE5, 0x8E, 0x26}, 624485, 3},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, 5},  // bits past the 32nd dropped
      {{0x80, 0x80, 0x80, 0x80, 0x00, 0x99}, 0, 5},
  };
  for (const Case& c : cases) {
    auto r = readUleb128(c.in);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, c.value);
    EXPECT_EQ(r->consumed, c.consumed);
  }
  EXPECT_EQ(readUleb128(Bytes{}).error().Text(), "uleb128 truncated");
  EXPECT_EQ(readUleb128(Bytes{0x80, 0x80}).error().Text(), "uleb128 truncated");
}

TEST(WasmImportReader, DerivesDistinctSortedUserImports) {
  const Bytes module = moduleWith({kTypeSection, importSection(5, {funcImport("extism:host/user", "vorlane_pack_source"),
                                                                    funcImport("extism:host/user", "vorlane_log"),
                                                                    funcImport("extism:host/env", "input_length"),
                                                                    funcImport("extism:host/user", "vorlane_log"),
                                                                    funcImport("wasi_snapshot_preview1", "fd_write")})});
  auto names = DeriveHostFunctions("p", module);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"vorlane_log", "vorlane_pack_source"}));
  EXPECT_TRUE(DeriveHostFunctions("p", kHeader)->empty());
  EXPECT_EQ(validateImportModules("p", module), Error());
}

TEST(WasmImportReader, RefusesFunctionsFromOtherModules) {
  const Bytes fromEnv = moduleWith({kTypeSection, importSection(2, {funcImport("extism:host/user", "vorlane_log"),
                                                                     funcImport("env", "abort")})});
  Error err = validateImportModules("helm", fromEnv);
  EXPECT_EQ(err.Text(),
            "plugin \"helm\" imports env.abort: module \"env\" is not on the import-module allowlist: wasm: plugin "
            "rejected by the sandbox");
  EXPECT_TRUE(Is(err, ErrWasmManifestRejected()));
  // Tables, memories and globals are not held to the list.
  const Bytes memoryFromEnv = moduleWith({importSection(1, {cat({name("env"), name("memory"), {0x02, 0x00, 0x01}})})});
  EXPECT_EQ(validateImportModules("helm", memoryFromEnv), Error());
  // Functions after a function section are never read, so nothing there is refused.
  EXPECT_EQ(validateImportModules("helm", moduleWith({section(3, {0x00}), importSection(1, {funcImport("env", "f")})})),
            Error());

  const Bytes truncated = moduleWith({importSection(2, {funcImport("extism:host/user", "a"), {0x80}})});
  const std::string want =
      "plugin \"helm\": parsing wasm import section: import 1 module name: name length: uleb128 truncated";
  EXPECT_EQ(validateImportModules("helm", truncated).Text(), want);
  EXPECT_EQ(DeriveHostFunctions("helm", truncated).error().Text(), want);
  EXPECT_FALSE(Is(validateImportModules("helm", truncated), ErrWasmManifestRejected()));
}

// ---- the reader against the engine's own decoder ----

std::vector<functionImport> engineFunctionImports(const wasmrt::Module& m) {
  std::vector<functionImport> out;
  for (const wasmrt::Import& imp : m.imports) {
    if (imp.kind == wasmrt::ExternKind::kFunc) out.push_back({imp.module, imp.name});
  }
  return out;
}

// Whether the module declares any section of id 3 or more before its import section: then the
// reader rightly stops there, and the engine refuses such a module anyway.
void expectAgreesWithEngine(const Bytes& bytes, const std::string& label, int& compared) {
  auto compiled = wasmrt::Compile(bytes);
  if (!compiled) return;  // only valid modules are compared
  auto ours = parseFunctionImports(bytes);
  ASSERT_TRUE(ours.has_value()) << label << ": " << ours.error().Text();
  EXPECT_EQ(*ours, engineFunctionImports((*compiled)->module)) << label;
  ++compared;
}

Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WasmImportReader, AgreesWithTheEngineOnTheTestGuests) {
  const fs::path dir = fs::path(VORLANE_BINARY_DIR) / "guests-wasm" / "testdata";
  std::error_code ec;
  int compared = 0;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".wasm") expectAgreesWithEngine(readAll(e.path()), e.path().string(), compared);
  }
  EXPECT_GT(compared, 0) << "no test guest under " << dir;
}

TEST(WasmImportReader, AgreesWithTheEngineOnTheCoreSuiteModules) {
  const fs::path suite = fs::path(VORLANE_TESTDATA_DIR) / "wasm-spec-2.0";
  std::error_code ec;
  ASSERT_TRUE(fs::is_directory(suite, ec)) << "the WebAssembly test suite is not at " << suite;
  char tmpl[] = "/tmp/wasm-imports-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  int compared = 0;
  for (const auto& e : fs::directory_iterator(suite, ec)) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() != ".wast" || stem.starts_with("simd_")) continue;
    const fs::path json = dir / (stem + ".json");
    if (!testsupport::RunWithInput("wast2json '" + e.path().string() + "' -o '" + json.string() + "' 2>&1", "")) {
      ADD_FAILURE() << "wast2json failed on " << stem;
      continue;
    }
    for (const auto& f : fs::directory_iterator(dir, ec)) {
      if (f.path().extension() == ".wasm" && f.path().stem().string().starts_with(stem + ".")) {
        expectAgreesWithEngine(readAll(f.path()), f.path().filename().string(), compared);
      }
    }
    for (const auto& f : fs::directory_iterator(dir, ec)) fs::remove(f.path(), ec);
  }
  fs::remove_all(dir, ec);
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace vorlane::wasm
