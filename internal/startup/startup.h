#pragma once

#include <span>
#include <string_view>

namespace vorlane::startup {

// One package's start-up work: its directory and its Init.
struct Step {
  std::string_view Package;
  void (*Init)();
};

// Runs the start-up once: the Init of every package the program links, in Steps() order. Called by
// main and by the test mains before anything else; later calls do nothing.
void Run();

// What Run runs, in order: each package after every package it includes. The build generates it
// for each program from the packages the program links (ties in the order of their paths).
std::span<const Step> Steps();

}  // namespace vorlane::startup
