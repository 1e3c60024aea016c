#pragma once

// The process-wide switch that says whether the program runs on Windows. A Windows build sets it
// during start-up, before any package that reads it; it never changes afterwards, except under
// the test seam below.

namespace vorlane::windowshost {

// Sets the switch for this build; part of the start-up list.
void Init();

bool Running();

namespace testing {
// Tests only: the program behaves as on Windows (or not) while this lives, so that rules about
// Windows names and paths run on any host. Not for concurrent use with other flavours.
class Flavour {
 public:
  explicit Flavour(bool windows);
  ~Flavour();
  Flavour(const Flavour&) = delete;
  Flavour& operator=(const Flavour&) = delete;

 private:
  bool previous_;
};
}  // namespace testing

}  // namespace vorlane::windowshost
