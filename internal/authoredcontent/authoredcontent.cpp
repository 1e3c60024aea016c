#include "internal/authoredcontent/authoredcontent.h"

#include <memory>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"

namespace vorlane::authoredcontent {
namespace {

// The report as a record, so that reading it is the record layer's typed reading of its field
// list: mismatches collected with their lines, any scalar read as text, aliases within the
// reader's budget.
struct report {
  std::vector<Document> Documents;
};

}  // namespace
}  // namespace vorlane::authoredcontent

template <>
struct vorlane::record::Fields<vorlane::authoredcontent::report> {
  static constexpr auto list = fields(field("documents", &vorlane::authoredcontent::report::Documents));
};

namespace vorlane::authoredcontent {

namespace {

yaml::NodePtr scalar(std::string value) {
  auto n = std::make_shared<yaml::Node>();
  n->kind = yaml::Kind::kScalar;
  n->tag = "!!str";
  n->value = std::move(value);
  return n;
}

yaml::NodePtr reportTree(const std::vector<Document>& documents) {
  auto list = std::make_shared<yaml::Node>();
  list->kind = yaml::Kind::kSequence;
  list->tag = "!!seq";
  for (const Document& d : documents) {
    auto m = std::make_shared<yaml::Node>();
    m->kind = yaml::Kind::kMapping;
    m->tag = "!!map";
    m->content = {scalar("path"), scalar(d.Path), scalar("content"), scalar(d.Content)};
    list->content.push_back(std::move(m));
  }
  auto root = std::make_shared<yaml::Node>();
  root->kind = yaml::Kind::kMapping;
  root->tag = "!!map";
  root->content = {scalar("documents"), std::move(list)};
  return root;
}

}  // namespace

bool Reports(Delivery d) { return static_cast<int>(d) == 1; }

Delivery DeliveryFor(bool dryRun) { return dryRun ? Delivery::kReport : Delivery::kWrite; }

Error Report(os::Writer& out, const std::vector<Document>& documents) {
  yaml::Encoder enc;
  enc.SetIndent(2);
  Error encoded = enc.Encode(*reportTree(documents));
  // Closed also after a failed encoding, so the encoder is never left open.
  Result<std::string> text = enc.Close();
  if (encoded) return Errorf("authoredcontent: encode reported documents: %w", encoded);
  if (!text) return text.error();
  if (Error err = out.Write(*text)) return Errorf("authoredcontent: encode reported documents: %w", err);
  return nullptr;
}

Result<std::vector<Document>> Decode(std::string_view bytes) {
  report r;
  if (Error err = record::UnmarshalYAML(bytes, r)) {
    return std::unexpected(Errorf("authoredcontent: decode reported documents: %w", err));
  }
  return std::move(r.Documents);
}

}  // namespace vorlane::authoredcontent

