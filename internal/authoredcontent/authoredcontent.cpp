#include "internal/authoredcontent/authoredcontent.h"

#include <memory>

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"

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

// Decoding follows the YAML reader's typed decoding: type errors are collected with their lines
// and reported together; any scalar reads as text and a null as the empty text.
class decoder {
 public:
  const yaml::Node* resolve(const yaml::Node* n) {
    for (int hops = 0; n != nullptr && n->kind == yaml::Kind::kAlias && hops < 64; ++hops) n = n->alias;
    return n;
  }

  static bool isNull(const yaml::Node* n) {
    return n == nullptr || n->kind == yaml::Kind::kZero || (n->kind == yaml::Kind::kScalar && n->ShortTag() == "!!null");
  }

  void typeError(const yaml::Node* n, std::string_view into) {
    std::string tag = n->ShortTag();
    std::string value;
    if (n->kind == yaml::Kind::kScalar) {
      value = n->value.size() > 10 ? " `" + n->value.substr(0, 7) + "...`" : " `" + n->value + "`";
    }
    errors_.push_back(Sprintf("line %d: cannot unmarshal %s%s into %s", n->line, tag, value, into));
  }

  void text(const yaml::Node* n, std::string& out) {
    n = resolve(n);
    if (isNull(n)) {
      out.clear();
      return;
    }
    if (n->kind != yaml::Kind::kScalar) return typeError(n, "string");
    out = n->value;
  }

  // Calls f(key, value) for each pair. A key written twice refuses the whole mapping, as the
  // reader's typed decoding does.
  template <class F>
  void pairs(const yaml::Node* m, F f) {
    const size_t before = errors_.size();
    for (size_t i = 0; i + 1 < m->content.size(); i += 2) {
      const yaml::Node* a = m->content[i].get();
      for (size_t j = i + 2; j + 1 < m->content.size(); j += 2) {
        const yaml::Node* b = m->content[j].get();
        if (a->kind == b->kind && a->value == b->value) {
          errors_.push_back(Sprintf("line %d: mapping key %q already defined at line %d", b->line, b->value, a->line));
        }
      }
    }
    if (errors_.size() > before) return;
    for (size_t i = 0; i + 1 < m->content.size(); i += 2) {
      const yaml::Node* k = resolve(m->content[i].get());
      if (k != nullptr && k->kind == yaml::Kind::kScalar) f(k->value, m->content[i + 1].get());
    }
  }

  void document(const yaml::Node* n, Document& out) {
    n = resolve(n);
    if (isNull(n)) return;
    if (n->kind != yaml::Kind::kMapping) return typeError(n, "authoredcontent.Document");
    pairs(n, [&](const std::string& key, const yaml::Node* v) {
      if (key == "path") text(v, out.Path);
      else if (key == "content") text(v, out.Content);
    });
  }

  void list(const yaml::Node* n, std::vector<Document>& out) {
    n = resolve(n);
    out.clear();
    if (isNull(n)) return;
    if (n->kind != yaml::Kind::kSequence) return typeError(n, "[]authoredcontent.Document");
    for (const yaml::NodePtr& item : n->content) {
      Document d;
      document(item.get(), d);
      out.push_back(std::move(d));
    }
  }

  Error report(const yaml::Node* n, std::vector<Document>& out) {
    if (n != nullptr && n->kind == yaml::Kind::kDocument) n = n->content.empty() ? nullptr : n->content.front().get();
    n = resolve(n);
    if (!isNull(n)) {
      if (n->kind != yaml::Kind::kMapping) {
        typeError(n, "authoredcontent.report");
      } else {
        pairs(n, [&](const std::string& key, const yaml::Node* v) {
          if (key == "documents") list(v, out);
        });
      }
    }
    if (errors_.empty()) return nullptr;
    return New("yaml: unmarshal errors:\n  " + strings::Join(errors_, "\n  "));
  }

 private:
  std::vector<std::string> errors_;
};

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
  Result<yaml::NodePtr> doc = yaml::Parse(bytes);
  if (!doc) return std::unexpected(Errorf("authoredcontent: decode reported documents: %w", doc.error()));
  std::vector<Document> documents;
  decoder d;
  if (Error err = d.report(doc->get(), documents)) {
    return std::unexpected(Errorf("authoredcontent: decode reported documents: %w", err));
  }
  return documents;
}

}  // namespace vorlane::authoredcontent
