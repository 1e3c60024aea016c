#include "internal/dryrunreport/dryrunreport.h"

namespace vorlane::dryrunreport {

Error Write(os::Writer& writer, const std::vector<File>& files) {
  for (const File& f : files) {
    std::string out = "==> " + f.Path + " <==\n";
    out.append(f.Content.begin(), f.Content.end());
    if (!f.Content.empty() && f.Content.back() != '\n') out += '\n';
    out += '\n';
    // A report cut short is no report: the first failure ends it and is the answer.
    if (Error err = writer.Write(out)) return err;
  }
  return nullptr;
}

}  // namespace vorlane::dryrunreport
