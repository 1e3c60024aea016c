#pragma once

// The requests a server is running, keyed by their JSON-RPC identifiers, so that a cancel
// notification can cancel the right one.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/os/context.h"

namespace vorlane::requestcancel {

class Registry {
 public:
  // Maps the identifier (raw JSON) to cancel, replacing any entry under the same key.
  void Track(std::string_view id, os::CancelFunc cancel);
  void Untrack(std::string_view id);
  // Calls the cancel function tracked under the identifier, if any, outside the lock; the entry
  // stays until Untrack.
  void Cancel(std::string_view id);
  size_t Len();

 private:
  std::mutex mu;
  std::map<std::string, os::CancelFunc> cancels;  // guarded by mu
};

Registry New();

// The identifier's JSON text without insignificant white space; its bytes as they are when it is
// not valid JSON.
std::string key(std::string_view id);

}  // namespace vorlane::requestcancel
