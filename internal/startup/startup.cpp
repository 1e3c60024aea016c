#include "internal/startup/startup.h"

#include <mutex>

namespace vorlane::startup {

void Run() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Step& step : Steps()) step.Init();
  });
}

}  // namespace vorlane::startup
