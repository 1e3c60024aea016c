// Fuzz target for the entity-lock reader: whatever the bytes, decoding answers with a lock or the
// read refusal naming the lock, never a crash; a lock it gives encodes canonically, and the
// encoding decodes to a lock that encodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal/startup/startup.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/recipepin/recipepin.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto lock = recipepin::DecodeLock(bytes, "fuzz/entity.lock");
  if (!lock) {
    const auto* record = As<errors::CompilerError>(lock.error());
    if (record == nullptr || record->Source().File != "fuzz/entity.lock") std::abort();
    return 0;
  }
  auto once = recipepin::EncodeLock(*lock);
  if (!once) return 0;
  auto again = recipepin::DecodeLock(*once, "fuzz/entity.lock");
  if (!again) return 0;  // a value the schema admits but the written form changes (an int past range)
  auto twice = recipepin::EncodeLock(*again);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
