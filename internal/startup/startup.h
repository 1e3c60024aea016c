#pragma once

namespace vorlane::startup {

// Runs every package's initialisation once, in dependency order. Called by main and by the test
// main before anything else; later calls do nothing.
void Run();

}  // namespace vorlane::startup
