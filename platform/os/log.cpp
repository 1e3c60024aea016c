#include "platform/os/log.h"

#include <mutex>

#include "platform/os/timefmt.h"
#include "platform/os/timezone.h"

namespace vorlane::os {
namespace {

struct processLog {
  std::mutex mu;  // guards writer and serialises the lines
  std::shared_ptr<Writer> writer;
};

processLog& theLog() {
  static processLog* log = new processLog();  // lives to the end of the process
  return *log;
}

}  // namespace

void LogLine(std::string_view text) {
  std::string line = FormatTime(In(WallNow(), Local()), "2006/01/02 15:04:05 ");
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  processLog& log = theLog();
  std::lock_guard lock(log.mu);
  std::shared_ptr<Writer> w = log.writer ? log.writer : Stderr();
  (void)w->Write(line);  // nowhere left to report a failing standard error
}

std::shared_ptr<Writer> SetLogWriter(std::shared_ptr<Writer> writer) {
  processLog& log = theLog();
  std::lock_guard lock(log.mu);
  std::shared_ptr<Writer> previous = log.writer ? log.writer : Stderr();
  log.writer = std::move(writer);
  return previous;
}

}  // namespace vorlane::os
