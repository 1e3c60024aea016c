#pragma once

// The process-wide display settings: colour off and plain (accessible) mode. Written once by the
// program's root before any command runs; read by everything that draws progress or colour.

#include <functional>
#include <optional>
#include <string>

namespace vorlane::cli {

struct Display {
  bool ColorOff = false;
  bool Plain = false;
};

// Both false until setGlobalDisplay runs.
Display globalDisplay();
void setGlobalDisplay(Display d);

// Colour is off with --no-color, with --plain, or when NO_COLOR is present at all (even empty);
// plain mode is --plain alone.
Display DecideDisplay(bool noColorFlag, bool plainFlag,
                      const std::function<std::optional<std::string>(const std::string&)>& lookupEnv);

}  // namespace vorlane::cli
