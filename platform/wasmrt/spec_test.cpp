// Conformance: every file of the WebAssembly 2.0 test suite except the 128-bit vector ones,
// converted with wast2json into a temporary directory and run command by command against the
// spectest host module. Modules in the text format (assert_malformed of text) exercise a text
// parser we do not have; they are counted as skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/testsupport/peer.h"
#include "platform/json/value.h"
#include "platform/base/utf8.h"
#include "platform/wasmrt/wasmrt.h"

namespace vorlane::wasmrt {
namespace {

namespace fs = std::filesystem;

// ---- a small JSON reader, enough for wast2json's output ----

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // string value or number text
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json* Get(std::string_view key) const {
    for (const auto& [k, v] : members) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  std::string Str(std::string_view key) const {
    const Json* j = Get(key);
    return j ? j->text : std::string();
  }
};

// wast2json's script as the small tree the runner walks.
Json fromValue(const json::Value& v) {
  Json out;
  switch (v.kind()) {
    case json::Value::Kind::kNull: out.kind = Json::kNull; break;
    case json::Value::Kind::kBool:
      out.kind = Json::kBool;
      out.text = v.BoolValue() ? "true" : "false";
      break;
    case json::Value::Kind::kNumber:
      out.kind = Json::kNumber;
      out.text = v.NumberText();
      break;
    case json::Value::Kind::kString:
      out.kind = Json::kString;
      out.text = v.StringValue();
      break;
    case json::Value::Kind::kArray:
      out.kind = Json::kArray;
      for (const json::Value& item : v.Items()) out.items.push_back(fromValue(item));
      break;
    case json::Value::Kind::kObject:
      out.kind = Json::kObject;
      for (const json::Member& m : v.Members()) out.members.emplace_back(m.Key, fromValue(m.Val));
      break;
  }
  return out;
}

// ---- the runner ----

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Counts {
  int passed = 0, failed = 0, skipped = 0;
};

class SpecRunner {
 public:
  SpecRunner(fs::path dir, std::string file) : dir_(std::move(dir)), file_(std::move(file)) { buildSpectest(); }

  Counts Run(const Json& script) {
    const Json* cmds = script.Get("commands");
    if (cmds == nullptr) {
      fail(0, "no commands");
      return counts_;
    }
    for (const Json& c : cmds->items) command(c);
    return counts_;
  }

 private:
  void fail(int line, const std::string& what) {
    ++counts_.failed;
    ADD_FAILURE() << file_ << ":" << line << ": " << what;
  }

  void buildSpectest() {
    auto print = [this](FuncType t) {
      return Extern::Func(store_.NewHostFunc(std::move(t), [](Store&, std::span<const uint64_t>, std::span<uint64_t>) { return Error(); }));
    };
    using V = ValType;
    spectest_["print"] = print({{}, {}});
    spectest_["print_i32"] = print({{V::kI32}, {}});
    spectest_["print_i64"] = print({{V::kI64}, {}});
    spectest_["print_f32"] = print({{V::kF32}, {}});
    spectest_["print_f64"] = print({{V::kF64}, {}});
    spectest_["print_i32_f32"] = print({{V::kI32, V::kF32}, {}});
    spectest_["print_f64_f64"] = print({{V::kF64, V::kF64}, {}});
    spectest_["global_i32"] = Extern::Global(store_.NewGlobal({V::kI32, false}, 666));
    spectest_["global_i64"] = Extern::Global(store_.NewGlobal({V::kI64, false}, 666));
    spectest_["global_f32"] = Extern::Global(store_.NewGlobal({V::kF32, false}, Value::F32(666.6f).bits));
    spectest_["global_f64"] = Extern::Global(store_.NewGlobal({V::kF64, false}, Value::F64(666.6).bits));
    spectest_["table"] = Extern::Table(store_.NewTable({V::kFuncRef, {10, 20}}));
    spectest_["memory"] = Extern::Memory(store_.NewMemory({{1, 2}}));
  }

  std::optional<Extern> lookup(const std::string& module, const std::string& name) {
    if (module == "spectest") {
      auto it = spectest_.find(name);
      if (it == spectest_.end()) return std::nullopt;
      return it->second;
    }
    auto it = registered_.find(module);
    if (it == registered_.end()) return std::nullopt;
    return it->second->GetExport(name);
  }

  // Compiles and links; returns the instance or the error, with whether it failed at link time.
  struct Loaded {
    Instance* instance = nullptr;
    Error err;
    enum Stage { kOk, kCompile, kLink, kTrap } stage = kOk;
  };
  Loaded load(const std::string& filename) {
    Loaded out;
    std::string bytes = readFile(dir_ / filename);
    auto compiled = Compile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!compiled) {
      out.err = compiled.error();
      out.stage = Loaded::kCompile;
      return out;
    }
    // Every module also goes through the saved form, so that the cache format sees the whole suite.
    Bytes saved = Serialize(**compiled);
    auto reloaded = Deserialize(saved);
    if (!reloaded) {
      out.err = reloaded.error();
      out.stage = Loaded::kCompile;
      return out;
    }
    std::vector<Extern> imports;
    for (const Import& im : (*reloaded)->module.imports) {
      auto ex = lookup(im.module, im.name);
      if (!ex) {
        out.err = Error::Make<LinkError>("unknown import " + im.module + "." + im.name);
        out.stage = Loaded::kLink;
        return out;
      }
      imports.push_back(*ex);
    }
    auto inst = store_.Instantiate(*reloaded, imports);
    if (!inst) {
      out.err = inst.error();
      out.stage = As<LinkError>(inst.error()) != nullptr ? Loaded::kLink : Loaded::kTrap;
      return out;
    }
    out.instance = *inst;
    return out;
  }

  static bool parseValue(const Json& v, Value& out) {
    const std::string type = v.Str("type");
    const std::string text = v.Str("value");
    if (type == "i32") out = Value::I32(static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 10)));
    else if (type == "i64") out = Value::I64(std::strtoull(text.c_str(), nullptr, 10));
    else if (type == "f32") out = Value::F32Bits(static_cast<uint32_t>(std::strtoull(text.c_str(), nullptr, 10)));
    else if (type == "f64") out = Value::F64Bits(std::strtoull(text.c_str(), nullptr, 10));
    else if (type == "externref") out = {ValType::kExternRef, text == "null" ? 0 : std::strtoull(text.c_str(), nullptr, 10) + 1};
    else if (type == "funcref") out = {ValType::kFuncRef, text == "null" ? 0 : std::strtoull(text.c_str(), nullptr, 10) + 1};
    else return false;
    return true;
  }

  static bool matchesExpected(const Json& want, const Value& got, std::string& why) {
    const std::string type = want.Str("type");
    const std::string text = want.Str("value");
    Value w;
    if (text == "nan:canonical" || text == "nan:arithmetic") {
      const bool canonical = text == "nan:canonical";
      bool ok;
      if (type == "f32") {
        uint32_t b = static_cast<uint32_t>(got.bits);
        ok = got.type == ValType::kF32 && (canonical ? (b & 0x7FFFFFFFu) == 0x7FC00000u : (b & 0x7FC00000u) == 0x7FC00000u);
      } else {
        uint64_t b = got.bits;
        ok = got.type == ValType::kF64 &&
             (canonical ? (b & 0x7FFFFFFFFFFFFFFFull) == 0x7FF8000000000000ull : (b & 0x7FF8000000000000ull) == 0x7FF8000000000000ull);
      }
      if (!ok) why = "want " + text + " " + type + ", got bits " + std::to_string(got.bits);
      return ok;
    }
    if (!parseValue(want, w)) {
      why = "unsupported expected type " + type;
      return false;
    }
    if (w.type != got.type) {
      why = std::string("want type ") + ValTypeName(w.type) + ", got " + ValTypeName(got.type);
      return false;
    }
    if (type == "funcref" && text != "null") {
      if (got.bits == 0) why = "want a function reference, got null";
      return got.bits != 0;
    }
    if (w.bits != got.bits) {
      why = "want " + type + " " + text + ", got " + std::to_string(got.bits);
      return false;
    }
    return true;
  }

  Instance* moduleFor(const Json& action) {
    const std::string name = action.Str("module");
    if (name.empty()) return current_;
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second;
  }

  Result<std::vector<Value>> perform(const Json& action) {
    Instance* inst = moduleFor(action);
    if (inst == nullptr) return std::unexpected(New("no module"));
    const std::string field = action.Str("field");
    auto ex = inst->GetExport(field);
    if (!ex) return std::unexpected(New("no export " + field));
    if (action.Str("type") == "get") {
      if (ex->kind != ExternKind::kGlobal) return std::unexpected(New("not a global"));
      uint64_t bits = ex->global->bits;
      ValType t = ex->global->type.type;
      if (t == ValType::kI32 || t == ValType::kF32) bits &= 0xFFFFFFFFu;
      return std::vector<Value>{{t, bits}};
    }
    if (ex->kind != ExternKind::kFunc) return std::unexpected(New("not a function"));
    std::vector<Value> args;
    if (const Json* a = action.Get("args")) {
      for (const Json& v : a->items) {
        Value val;
        if (!parseValue(v, val)) return std::unexpected(New("unsupported argument"));
        args.push_back(val);
      }
    }
    return store_.Call(ex->func, args);
  }

  static bool trapMatches(const Error& err, const std::string& text) {
    const Trap* t = As<Trap>(err);
    if (t == nullptr) return false;
    const std::string msg = t->Message();
    return msg.rfind(text, 0) == 0 || text.rfind(msg, 0) == 0;
  }

  void command(const Json& c) {
    const std::string type = c.Str("type");
    const int line = std::atoi(c.Str("line").c_str());
    if (type == "module") {
      Loaded l = load(c.Str("filename"));
      if (l.instance == nullptr) {
        current_ = nullptr;
        return fail(line, "module failed: " + l.err.Text());
      }
      current_ = l.instance;
      if (const std::string name = c.Str("name"); !name.empty()) named_[name] = l.instance;
      ++counts_.passed;
      return;
    }
    if (type == "register") {
      Instance* inst = current_;
      if (const std::string name = c.Str("name"); !name.empty()) inst = named_[name];
      if (inst == nullptr) return fail(line, "register without module");
      registered_[c.Str("as")] = inst;
      ++counts_.passed;
      return;
    }
    if (type == "action") {
      auto r = perform(*c.Get("action"));
      if (!r) return fail(line, "action failed: " + r.error().Text());
      ++counts_.passed;
      return;
    }
    if (type == "assert_return") {
      auto r = perform(*c.Get("action"));
      if (!r) return fail(line, "failed: " + r.error().Text());
      const Json* expected = c.Get("expected");
      if (expected->items.size() != r->size()) return fail(line, "result count");
      for (size_t i = 0; i < r->size(); ++i) {
        std::string why;
        if (!matchesExpected(expected->items[i], (*r)[i], why)) return fail(line, "result " + std::to_string(i) + ": " + why);
      }
      ++counts_.passed;
      return;
    }
    if (type == "assert_trap" || type == "assert_exhaustion") {
      auto r = perform(*c.Get("action"));
      if (r) return fail(line, "expected trap " + c.Str("text"));
      if (!trapMatches(r.error(), c.Str("text"))) return fail(line, "want trap " + c.Str("text") + ", got " + r.error().Text());
      ++counts_.passed;
      return;
    }
    if (type == "assert_invalid" || type == "assert_malformed") {
      if (c.Str("module_type") == "text") {
        ++counts_.skipped;
        return;
      }
      std::string bytes = readFile(dir_ / c.Str("filename"));
      auto compiled = Compile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      if (compiled) return fail(line, type + " accepted (want " + c.Str("text") + ")");
      ++counts_.passed;
      return;
    }
    if (type == "assert_unlinkable" || type == "assert_uninstantiable") {
      Loaded l = load(c.Str("filename"));
      Loaded::Stage want = type == "assert_unlinkable" ? Loaded::kLink : Loaded::kTrap;
      if (l.stage != want) {
        return fail(line, type + " (" + c.Str("text") + "): got " + (l.instance ? "success" : l.err.Text()));
      }
      if (want == Loaded::kTrap && !trapMatches(l.err, c.Str("text"))) {
        return fail(line, "want trap " + c.Str("text") + ", got " + l.err.Text());
      }
      ++counts_.passed;
      return;
    }
    fail(line, "unknown command " + type);
  }

  fs::path dir_;
  std::string file_;
  Store store_;
  std::map<std::string, Extern> spectest_;
  std::map<std::string, Instance*> registered_;
  std::map<std::string, Instance*> named_;
  Instance* current_ = nullptr;
  Counts counts_;
};

fs::path suiteDir() {
  fs::path p = fs::path(VORLANE_TESTDATA_DIR) / "wasm-spec-2.0";
  std::error_code ec;
  return fs::is_directory(p, ec) ? p : fs::path();
}
const fs::path kSuite = suiteDir();

std::vector<std::string> suiteFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kSuite, ec)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".wast" || name.rfind("simd_", 0) == 0) continue;
    out.push_back(e.path().stem().string());
  }
  std::sort(out.begin(), out.end());
  if (out.empty()) out.push_back("missing");
  return out;
}

class WasmrtSpec : public ::testing::TestWithParam<std::string> {};

TEST_P(WasmrtSpec, File) {
  const std::string name = GetParam();
  ASSERT_FALSE(kSuite.empty()) << "the WebAssembly test suite (../shared/testdata/wasm-spec-2.0) is not here";
  char tmpl[] = "/tmp/wasmrt-spec-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path wast = kSuite / (name + ".wast");
  const std::string cmd = "wast2json '" + wast.string() + "' -o '" + (dir / (name + ".json")).string() + "' 2>&1";
  auto out = testsupport::RunWithInput(cmd, "");
  ASSERT_TRUE(out.has_value()) << "wast2json failed on " << name;
  const std::string text = readFile(dir / (name + ".json"));
  Result<json::Value> parsed = json::Value::Parse(text);
  ASSERT_TRUE(parsed.has_value()) << "unreadable wast2json output: " << parsed.error().Text();
  const Json script = fromValue(*parsed);
  Counts c;
  {
    SpecRunner runner(dir, name);
    c = runner.Run(script);
  }
  std::printf("%s: %d passed, %d failed, %d skipped (text format)\n", name.c_str(), c.passed, c.failed, c.skipped);
  std::error_code ec;
  fs::remove_all(dir, ec);
  EXPECT_EQ(c.failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Suite, WasmrtSpec, ::testing::ValuesIn(suiteFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace vorlane::wasmrt
