// Fuzz target for the version selections, whose references are authored text: whatever follows
// the name, the entity and library selections over a small held list end in an outcome (a held
// key, absence, or one of their conditions), never a stop.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pkg/catalog/conditions.h"
#include "pkg/catalog/library_selection.h"
#include "pkg/catalog/version_match.h"
#include "pkg/entitykind/entitykind.h"
#include "pkg/errors/condition.h"
#include "pkg/types/conditions.h"
#include "pkg/types/orderedmap.h"

using namespace vorlane;

namespace {

const std::vector<std::string> kFuzzHeld = {"1.0.0", "1.2.0", "2.0.0-rc.1", "v1.3", "", "word", "0.0.3", "1.2.0+b"};

void mustBeAnOutcome(const catalog::Selection& s, const std::map<std::string, std::string, std::less<>>& held) {
  if (s.Found) {
    if (held.find(s.Key) == held.end()) std::abort();
    return;
  }
  if (!s.Err) return;
  if (!Is(s.Err, catalog::ErrUnsatisfiableEntityVersion()) && !Is(s.Err, catalog::ErrConflictingVersionConstraints()) &&
      !Is(s.Err, types::ErrMalformedVersionPin())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  errors::Init();
  types::Init();
  entitykind::Init();
  catalog::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto held = catalog::versionTextTable("app", kFuzzHeld);
  const catalog::versionTextMeta meta{"app"};
  for (const std::string& reference : {"app:" + std::string(text), std::string(text)}) {
    mustBeAnOutcome(catalog::selectEntityVersion(held, reference, meta), held);
    mustBeAnOutcome(catalog::selectEntityVersionWhere(held, reference, meta,
                                                      [](std::string_view v) { return v.size() % 2 == 0; }),
                    held);
    catalog::Selection floor = catalog::selectLibraryVersion(held, reference, meta);
    mustBeAnOutcome(floor, held);
    auto pick = catalog::selectLibrary(held, reference, meta);
    if (pick.Found && (pick.Value == nullptr || held.find(pick.Key) == held.end())) std::abort();
  }
  return 0;
}
