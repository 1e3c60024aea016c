#pragma once

// Puts a set of rendered files on disk beneath an output directory. Every file is first proved to
// land beneath that directory and every write and removal to stay inside its root; only then is
// anything cleared or written. Every file is written whole through a temporary file beside it and
// a rename, so a link found where it goes is replaced, never written through. A directory cleared
// whole is never the root nor one holding it. Files found beside the output that the set did not
// name are reported, never removed.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/io.h"

namespace vorlane::artifactout {

// Artifact name (a slash path relative to the output directory) to content; handled in
// ascending byte order of the names.
using ArtifactSet = std::map<std::string, Bytes>;

// parent joined with "dist".
std::string DefaultOutputDirIn(std::string_view parent);

// Every check WriteBuildOutput makes, with nothing changed on disk.
Error CheckBuildOutput(std::string_view root, std::string_view outputDir, const ArtifactSet& set);
// Removes the "boundaries" directory beneath the output directory, writes the set, and returns the
// sorted slash names of files it found beside its own output, in directories it wrote into.
Result<std::vector<std::string>> WriteBuildOutput(std::string_view root, std::string_view outputDir,
                                                  const ArtifactSet& set);
// The warning about files left beside the output; empty for no names.
std::string UnwrittenAdvisory(const std::vector<std::string>& names);

// Prints where each file would go and what it would hold; writes nothing to disk. The writer's
// first failure ends the report and is returned.
Error WriteDryRunReport(os::Writer& writer, std::string_view outputDir, const ArtifactSet& set);

// Removes the whole directory, then writes the set into it.
Error ReplaceAll(std::string_view root, std::string_view directory, const ArtifactSet& set);
// Removes only the files directly in the directory whose names accept takes, then writes the set.
Error ReplaceNamed(std::string_view root, std::string_view directory, const ArtifactSet& set,
                   const std::function<bool(std::string_view)>& accept);

}  // namespace vorlane::artifactout
