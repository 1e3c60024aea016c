#include "internal/dryrunreport/dryrunreport.h"

namespace vorlane::dryrunreport {

void Write(os::Writer& writer, const std::vector<File>& files) {
  for (const File& f : files) {
    std::string out = "==> " + f.Path + " <==\n";
    out.append(f.Content.begin(), f.Content.end());
    if (!f.Content.empty() && f.Content.back() != '\n') out += '\n';
    out += '\n';
    (void)writer.Write(out);
  }
}

}  // namespace vorlane::dryrunreport
