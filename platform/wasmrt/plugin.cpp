// Compiled plug-ins, their instances and export calls.

#include "platform/wasmrt/plugin.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/fmt.h"
#include "platform/wasmrt/engine.h"
#include "platform/wasmrt/native.h"

namespace vorlane::wasmrt {

namespace {

std::string typeText(const FuncType& t) {
  auto list = [](const std::vector<ValType>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) s += " ";
      s += ValTypeName(v[i]);
    }
    return s + "]";
  };
  return list(t.params) + " -> " + list(t.results);
}

const NativeFunc* findNative(std::span<const NativeFunc> table, std::string_view name, uint32_t* index) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].name == name) {
      *index = static_cast<uint32_t>(i);
      return &table[i];
    }
  }
  return nullptr;
}

Error pluginError(const std::string& name, const Error& cause) { return Errorf("wasm: plugin %q: %w", name, cause); }

// Links an instance's stopping to a context for the length of one guest run. The subscriber may
// run on the cancelling thread after the run has ended, so it reaches the store only through a
// pointer the run clears under the lock.
class InterruptLink {
 public:
  InterruptLink(const os::Context& ctx, Store& store) : done_(ctx.Done()), shared_(std::make_shared<Shared>()) {
    shared_->store = &store;
    store.ClearInterrupt();
    id_ = done_.Subscribe([s = shared_] {
      std::lock_guard lock(s->mu);
      if (s->store != nullptr) s->store->Interrupt();
    });
  }
  ~InterruptLink() {
    done_.Unsubscribe(id_);
    std::lock_guard lock(shared_->mu);
    shared_->store = nullptr;
  }
  InterruptLink(const InterruptLink&) = delete;
  InterruptLink& operator=(const InterruptLink&) = delete;

 private:
  struct Shared {
    std::mutex mu;
    Store* store = nullptr;  // guarded by mu
  };
  os::Event done_;
  std::shared_ptr<Shared> shared_;
  uint64_t id_ = 0;
};

// Runs func under ctx. A trap caused by ctx ending becomes the trap wrapping ctx's error.
Error runGuest(const os::Context& ctx, PluginInstance::State& st, FuncInst* func, std::vector<Value>* results) {
  if (Error err = ctx.Err(); err) return Error::Make<Trap>(TrapCode::kInterrupted, err);
  InterruptLink link(ctx, st.store);
  auto r = st.store.Call(func, {});
  if (!r) {
    // A host function stopped by the context (a sleep in poll_oneoff) counts as interrupted too.
    const Trap* t = As<Trap>(r.error());
    if (t != nullptr && As<ExitError>(r.error()) == nullptr && (t->Code() == TrapCode::kInterrupted || ctx.Err())) {
      Error cause = ctx.Err() ? ctx.Err() : os::Canceled();
      return Error::Make<Trap>(TrapCode::kInterrupted, cause, t->Frames());
    }
    return r.error();
  }
  if (results != nullptr) *results = std::move(*r);
  return nullptr;
}

// The exit status when err is the guest's proc_exit, else nothing.
std::optional<uint32_t> exitStatus(const Error& err) {
  const ExitError* e = As<ExitError>(err);
  if (e == nullptr) return std::nullopt;
  return e->Status();
}

}  // namespace

std::string ExitError::Text() const { return Sprintf("exit status %d", status_); }

FuncType NativeType(const NativeFunc& f) {
  FuncType t;
  for (char c : f.params) t.params.push_back(c == 'I' ? ValType::kI64 : ValType::kI32);
  for (char c : f.results) t.results.push_back(c == 'I' ? ValType::kI64 : ValType::kI32);
  return t;
}

// ---- CompiledPlugin ----

Result<std::shared_ptr<const CompiledPlugin>> CompiledPlugin::Compile(const Manifest& manifest, std::vector<HostFunc> hostFuncs) {
  auto compiled = wasmrt::Compile(manifest.module);
  if (!compiled) return std::unexpected(pluginError(manifest.name, compiled.error()));
  return FromCompiled(std::move(*compiled), manifest, std::move(hostFuncs));
}

Result<std::shared_ptr<const CompiledPlugin>> CompiledPlugin::FromCompiled(std::shared_ptr<const CompiledModule> compiled,
                                                                          const Manifest& manifest,
                                                                          std::vector<HostFunc> hostFuncs) {
  auto fail = [&](std::string message) {
    return std::unexpected(pluginError(manifest.name, Error::Make<LinkError>(std::move(message))));
  };
  if (!manifest.allowedHosts.empty()) return fail("network hosts are not granted to plug-ins");
  if (!manifest.allowedPaths.empty()) return fail("file-system paths are not granted to plug-ins");
  for (const HostFunc& h : hostFuncs) {
    if (!h.callback) Fatal("wasm: host function " + h.name + " has no callback");
  }
  auto out = std::make_shared<CompiledPlugin>();
  out->name_ = manifest.name;
  // 0 is no cap at all but the default one; a cap past 4 GiB is held to it.
  out->maxPages_ = manifest.maxMemoryPages == 0 ? Manifest{}.maxMemoryPages : std::min<uint32_t>(manifest.maxMemoryPages, 65536);
  out->config_ = manifest.config;
  const wasmrt::Module& m = compiled->module;
  if (m.NumTables() > kMaxPluginTables) {
    return fail(Sprintf("module has %d tables; plug-ins may have at most %d", m.NumTables(), kMaxPluginTables));
  }
  if (m.NumMemories() > 1) return fail(Sprintf("module has %d memories; plug-ins may have at most 1", m.NumMemories()));
  for (const Import& im : m.imports) {
    const std::string where = Sprintf("%s.%s", im.module, im.name);
    if (im.kind != ExternKind::kFunc) return fail(Sprintf("import %q is not a function; plug-ins import only functions", where));
    const FuncType& want = m.types[im.funcType];
    Binding b{Binding::Kind::kUser, 0};
    std::optional<FuncType> have;
    if (im.module == kWasiModule || im.module == kEnvModule) {
      const bool wasi = im.module == kWasiModule;
      const NativeFunc* f = findNative(wasi ? WasiFunctions() : EnvFunctions(), im.name, &b.index);
      if (f == nullptr) return fail(Sprintf("unknown import %q", where));
      b.kind = wasi ? Binding::Kind::kWasi : Binding::Kind::kEnv;
      have = NativeType(*f);
    } else {
      for (size_t i = 0; i < hostFuncs.size(); ++i) {
        if (hostFuncs[i].module == im.module && hostFuncs[i].name == im.name) {
          b.index = static_cast<uint32_t>(i);
          have = FuncType{hostFuncs[i].params, hostFuncs[i].results};
          break;
        }
      }
      if (!have) return fail(Sprintf("unknown import %q", where));
    }
    if (*have != want) {
      return fail(Sprintf("import %q has type %s, the host's has %s", where, typeText(want), typeText(*have)));
    }
    out->bindings_.push_back(b);
  }
  out->module_ = std::move(compiled);
  out->hostFuncs_ = std::move(hostFuncs);
  return std::shared_ptr<const CompiledPlugin>(std::move(out));
}

// ---- PluginInstance ----

PluginInstance::~PluginInstance() = default;

Result<std::unique_ptr<PluginInstance>> PluginInstance::New(const os::Context& ctx, std::shared_ptr<const CompiledPlugin> compiled,
                                                            ModuleConfig config) {
  StoreLimits limits;
  limits.maxMemoryPages = compiled->MaxMemoryPages();
  // One budget for the linear memory, the tables and the block space.
  limits.maxBytes = uint64_t{compiled->MaxMemoryPages()} * MemoryInst::kPageSize;
  limits.maxCallDepth = config.maxCallDepth;
  std::unique_ptr<PluginInstance> self(new PluginInstance());
  self->compiled_ = compiled;
  self->state_ = std::make_unique<State>(compiled->MaxMemoryPages(), limits);
  State& st = *self->state_;
  st.self = self.get();
  st.config = std::move(config);
  st.manifestConfig = &compiled->Config();

  const wasmrt::Module& m = compiled->Module()->module;
  using Binding = CompiledPlugin::Binding;
  std::vector<Extern> imports;
  imports.reserve(m.imports.size());
  for (size_t i = 0; i < m.imports.size(); ++i) {
    const Binding& b = compiled->Bindings()[i];
    if (b.kind == Binding::Kind::kUser) {
      const HostFunc& h = compiled->HostFuncs()[b.index];
      FuncType type{h.params, h.results};
      const size_t slots = std::max(h.params.size(), h.results.size());
      imports.push_back(Extern::Func(st.store.NewHostFunc(
          std::move(type), [&st, &h, slots](Store&, std::span<const uint64_t> args, std::span<uint64_t>) {
            CurrentPlugin current(*st.self);
            // The interpreter hands arguments and results in the same slots.
            return h.callback(current, std::span<uint64_t>(const_cast<uint64_t*>(args.data()), slots));
          })));
      continue;
    }
    const NativeFunc& f = (b.kind == Binding::Kind::kWasi ? WasiFunctions() : EnvFunctions())[b.index];
    imports.push_back(Extern::Func(st.store.NewHostFunc(
        NativeType(f), [&st, handler = f.handler](Store&, std::span<const uint64_t> args, std::span<uint64_t> results) {
          return handler(st, args, results);
        })));
  }
  auto inst = st.store.Instantiate(compiled->Module(), imports, /*runStart=*/false);
  if (!inst) return std::unexpected(pluginError(compiled->Name(), inst.error()));
  st.instance = *inst;
  st.ctx = ctx;
  auto initialise = [&](FuncInst* f, std::string_view what) -> Error {
    Error err = runGuest(ctx, st, f, nullptr);
    if (!err) return nullptr;
    if (auto status = exitStatus(err); status) {
      if (*status == 0) return nullptr;
      return Errorf("%s exited with status %d", what, *status);
    }
    return Errorf("%s: %w", what, err);
  };
  Error err;
  if (m.start) err = initialise(detail::Engine::Of(st.instance)->funcs_[*m.start], "start function");
  if (!err) {
    if (auto init = st.instance->GetExport("_initialize"); init && init->kind == ExternKind::kFunc) {
      if (!init->func->type->params.empty() || !init->func->type->results.empty()) {
        err = vorlane::New("_initialize must take and return nothing");
      } else {
        err = initialise(init->func, "_initialize");
      }
    }
  }
  // Between calls nothing runs that a context could end; each call sets its own.
  st.ctx = os::Background();
  if (err) return std::unexpected(pluginError(compiled->Name(), err));
  return self;
}

bool PluginInstance::FunctionExists(std::string_view exportName) const {
  auto e = state_->instance->GetExport(exportName);
  return e && e->kind == ExternKind::kFunc;
}

Result<CallResult> PluginInstance::Call(const os::Context& ctx, std::string_view exportName, std::span<const uint8_t> input) {
  State& st = *state_;
  auto e = st.instance->GetExport(exportName);
  if (!e || e->kind != ExternKind::kFunc) {
    return std::unexpected(Errorf("wasm: plugin %q has no exported function %q", Name(), exportName));
  }
  const FuncType& t = *e->func->type;
  const bool returnsStatus = t.results.size() == 1 && t.results[0] == ValType::kI32;
  if (!t.params.empty() || !(t.results.empty() || returnsStatus)) {
    return std::unexpected(
        Errorf("wasm: plugin %q export %q has type %s; an export takes nothing and returns an i32 status or nothing",
               Name(), exportName, typeText(t)));
  }
  st.blocks.Reset();
  st.input.assign(input.begin(), input.end());
  st.outputOffset = st.outputLength = 0;
  st.errorOffset = 0;
  st.ctx = ctx;
  std::vector<Value> results;
  Error err = runGuest(ctx, st, e->func, &results);
  st.ctx = os::Background();  // the call is over: its context is not kept
  st.input.clear();
  CallResult out;
  if (err) {
    auto status = exitStatus(err);
    if (!status) return std::unexpected(err);
    out.status = *status;
  } else if (returnsStatus) {
    out.status = results[0].AsI32();
  }
  if (st.errorOffset != 0) {
    std::span<const uint8_t> msg = st.blocks.Block(st.errorOffset);
    return std::unexpected(Error::Make<GuestError>(std::string(msg.begin(), msg.end())));
  }
  if (st.outputLength != 0) {
    const uint8_t* p = st.blocks.At(st.outputOffset);
    out.output.assign(p, p + st.outputLength);
  }
  return out;
}

// ---- CurrentPlugin ----

const os::Context& CurrentPlugin::Context() const { return instance_.state().ctx; }

Result<Bytes> CurrentPlugin::ReadBytes(uint64_t offset) const {
  const BlockSpace& b = instance_.state().blocks;
  if (!b.IsBlock(offset)) return std::unexpected(Errorf("no block at offset %d", offset));
  std::span<const uint8_t> s = b.Block(offset);
  return Bytes(s.begin(), s.end());
}

Result<std::string> CurrentPlugin::ReadString(uint64_t offset) const {
  auto b = ReadBytes(offset);
  if (!b) return std::unexpected(b.error());
  return std::string(b->begin(), b->end());
}

Result<uint64_t> CurrentPlugin::WriteBytes(std::span<const uint8_t> data) {
  BlockSpace& b = instance_.state().blocks;
  const uint64_t offset = b.Alloc(data.size());
  if (offset == 0) return std::unexpected(Errorf("block space full: %d bytes do not fit", data.size()));
  if (!data.empty()) std::memcpy(b.At(offset), data.data(), data.size());
  return offset;
}

Result<uint64_t> CurrentPlugin::WriteString(std::string_view text) {
  return WriteBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::span<const uint8_t>> CurrentPlugin::Read(uint32_t offset, uint32_t count) const {
  const BlockSpace& b = instance_.state().blocks;
  if (!b.InRange(offset, count)) return std::nullopt;
  return std::span<const uint8_t>(b.At(offset), count);
}

}  // namespace vorlane::wasmrt
