#pragma once

// The plain-text report of files a dry run would write: for each, a header naming where it would
// go, its content, and an empty line.

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/os/io.h"

namespace vorlane::dryrunreport {

struct File {
  std::string Path;  // where the file would be written
  Bytes Content;
};

// Stops at the writer's first failure and returns it.
Error Write(os::Writer& writer, const std::vector<File>& files);

}  // namespace vorlane::dryrunreport
