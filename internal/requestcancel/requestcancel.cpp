#include "internal/requestcancel/requestcancel.h"

#include "platform/json/writer.h"

namespace vorlane::requestcancel {

std::string key(std::string_view id) {
  // Go's json.Compact: strings keep their bytes, no HTML escaping.
  if (auto compacted = json::Compact(id, false)) return *compacted;
  return std::string(id);
}

void Registry::Track(std::string_view id, os::CancelFunc cancel) {
  if (id.empty()) return;
  std::string k = key(id);
  std::lock_guard lock(mu);
  cancels[std::move(k)] = std::move(cancel);
}

void Registry::Untrack(std::string_view id) {
  if (id.empty()) return;
  std::string k = key(id);
  std::lock_guard lock(mu);
  cancels.erase(k);
}

void Registry::Cancel(std::string_view id) {
  if (id.empty()) return;
  std::string k = key(id);
  os::CancelFunc cancel;
  {
    std::lock_guard lock(mu);
    auto it = cancels.find(k);
    if (it == cancels.end()) return;
    cancel = it->second;
  }
  // Outside the lock, so that the cancel function may itself use the registry.
  if (cancel) cancel();
}

Registry New() { return Registry(); }

size_t Registry::Len() {
  std::lock_guard lock(mu);
  return cancels.size();
}

}  // namespace vorlane::requestcancel
