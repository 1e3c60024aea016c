#pragma once

// The tests name files by paths relative to the source root (VORLANE_SOURCE_DIR and its siblings),
// so that their object code is the same in every checkout; the test mains start there.

namespace vorlane::testsupport {

// The source root of the build this test binary belongs to.
const char* SourceRoot();

// Makes the source root the working directory, or ends the process saying why it cannot.
void EnterSourceRoot();

}  // namespace vorlane::testsupport
