// libwabt's interpreter on one module (built as C++17: wabt's headers do not compile as C++20).

#include <chrono>
#include <cstdint>
#include <string>

#include "wabt/binary-reader.h"
#include "wabt/error.h"
#include "wabt/feature.h"
#include "wabt/interp/binary-reader-interp.h"
#include "wabt/interp/interp.h"

bool WabtRun(const std::string& bytes, uint32_t scale, uint32_t* result, double* secs) {
  using namespace wabt;
  Features features;
  interp::Store store(features);
  interp::ModuleDesc desc;
  Errors errors;
  ReadBinaryOptions options(features, nullptr, false, true, false);
  if (Failed(interp::ReadBinaryInterp("bench", bytes.data(), bytes.size(), options, &errors, &desc))) return false;
  interp::Module::Ptr module = interp::Module::New(store, desc);
  interp::RefVec imports;
  interp::Trap::Ptr trap;
  interp::Instance::Ptr instance = interp::Instance::Instantiate(store, module.ref(), imports, &trap);
  if (!instance) return false;
  interp::Func::Ptr fn;
  for (size_t i = 0; i < module->export_types().size(); ++i) {
    if (module->export_types()[i].name == "run") fn = store.UnsafeGet<interp::Func>(instance->exports()[i]);
  }
  if (!fn) return false;
  interp::Values params{interp::Value::Make(scale)}, results;
  auto start = std::chrono::steady_clock::now();
  if (Failed(fn->Call(store, params, results, &trap))) return false;
  *secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *result = results[0].Get<interp::u32>();
  return true;
}
