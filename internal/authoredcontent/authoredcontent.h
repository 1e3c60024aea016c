#pragma once

// The delivery that reports authored documents instead of writing them: a command asked for a dry
// run hands back the documents it would have written as one YAML report,
//
//   documents:
//     - path: a.yaml
//       content: ...
//
// which decodes back into the same list.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/os/io.h"
#include "platform/record/fields.h"

namespace vorlane::authoredcontent {

struct Document {
  std::string Path;
  std::string Content;
  friend bool operator==(const Document&, const Document&) = default;
};

// Whether a command writes its documents (0) or reports them (1).
enum class Delivery : int { kWrite = 0, kReport = 1 };

// True exactly for kReport.
bool Reports(Delivery d);
// A dry run reports; otherwise the documents are written.
Delivery DeliveryFor(bool dryRun);

// Writes the report as YAML indented by two spaces; no documents give an empty list, never null.
Error Report(os::Writer& out, const std::vector<Document>& documents);

// Reads a report back; keys other than the report's own are ignored. On failure no documents.
Result<std::vector<Document>> Decode(std::string_view bytes);

}  // namespace vorlane::authoredcontent

namespace vorlane::record {
template <>
struct Fields<authoredcontent::Document> {
  static constexpr auto list = fields(field("path", &authoredcontent::Document::Path),
                                      field("content", &authoredcontent::Document::Content));
};
}  // namespace vorlane::record
