#pragma once

// The process log: the program's diagnostic lines on standard error, each one line prefixed with
// the local date and time ("2006/01/02 15:04:05 "), written whole under a lock so lines from
// several threads never mix. Tests may swap the destination.

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/fmt.h"
#include "platform/os/io.h"

namespace vorlane::os {

// Writes one entry; a missing final line feed is added.
void LogLine(std::string_view text);

template <class... A>
void Logf(std::string_view format, const A&... args) {
  LogLine(Sprintf(format, args...));
}

// Replaces the log's destination (none restores standard error) and gives the previous one.
std::shared_ptr<Writer> SetLogWriter(std::shared_ptr<Writer> writer);

}  // namespace vorlane::os
