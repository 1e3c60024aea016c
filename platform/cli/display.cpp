#include "platform/cli/display.h"

#include <atomic>

namespace vorlane::cli {

namespace {
std::atomic<bool> gColorOff{false};
std::atomic<bool> gPlain{false};
}  // namespace

Display globalDisplay() { return Display{gColorOff.load(), gPlain.load()}; }

void setGlobalDisplay(Display d) {
  gColorOff.store(d.ColorOff);
  gPlain.store(d.Plain);
}

Display DecideDisplay(bool noColorFlag, bool plainFlag,
                      const std::function<std::optional<std::string>(const std::string&)>& lookupEnv) {
  bool envNoColor = lookupEnv && lookupEnv("NO_COLOR").has_value();
  return Display{noColorFlag || plainFlag || envNoColor, plainFlag};
}

}  // namespace vorlane::cli
