// Reading: a read-scope check, then a load that validates the file against its schema before it
// decodes it, with advisory notes about missing or thin sections.

#include "pkg/lockfile/lockfile.h"
#include "pkg/readscope/readscope.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/envelope/envelope.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/path.h"
#include "platform/record/yaml.h"

namespace vorlane::lockfile {

namespace {

// A member of a decoded mapping, present (null included) or not.
const types::Any* member(const types::Any& v, std::string_view key) {
  if (const types::MapRef* m = v.As<types::MapRef>()) {
    if (!*m) return nullptr;
    return (*m)->Find(key);
  }
  if (const types::PlainMap* p = v.As<types::PlainMap>()) {
    auto it = p->find(std::string(key));
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

bool isMapping(const types::Any& v) { return v.Is<types::MapRef>() || v.Is<types::PlainMap>(); }

std::vector<Diagnostic> loadNotes(const types::Any& doc) {
  std::vector<Diagnostic> notes;
  if (!isMapping(doc)) return notes;
  auto note = [&](std::string field, std::string message) {
    notes.push_back(Diagnostic{"soft", std::move(field), std::move(message)});
  };
  if (member(doc, "schema_libraries") == nullptr) {
    note("schema_libraries", "section absent from the document; treating as empty library closure");
  }
  if (member(doc, "mapping_libraries") == nullptr) {
    note("mapping_libraries", "section absent from the document; treating as empty library closure");
  }
  if (member(doc, "source_artifacts") == nullptr) {
    note("source_artifacts", "section absent from the document; treating as empty source-artifact closure");
  }
  for (std::string_view section : {"schema_libraries", "mapping_libraries"}) {
    const types::Any* rows = member(doc, section);
    const types::List* list = rows == nullptr ? nullptr : rows->As<types::List>();
    if (list == nullptr) continue;
    for (size_t i = 0; i < list->size(); ++i) {
      const types::Any& row = (*list)[i];
      std::string uri;
      if (const types::Any* u = member(row, "uri")) {
        if (const std::string* t = u->As<std::string>()) uri = *t;
      }
      const std::string field = Sprintf("%s[%d].consumers", section, i);
      const types::Any* consumers = member(row, "consumers");
      if (consumers == nullptr) {
        note(field, Sprintf("library %q has no consumers list; closure-walker provenance unavailable for this entry", uri));
      } else if (const types::List* c = consumers->As<types::List>(); c != nullptr && c->empty()) {
        note(field,
             Sprintf("library %q has an empty consumers list; closure-walker provenance unavailable for this entry", uri));
      }
    }
  }
  return notes;
}

// Carries lockfile-invalid, reads as the error followed by the advice to write it again.
class RewriteRemedyError final : public ErrorNode {
 public:
  RewriteRemedyError(Error err, std::string release) : err_(std::move(err)), release_(std::move(release)) {}
  std::string Text() const override {
    return Sprintf("%s; run `vorlane pull --release %s` to write it again from the Release", err_.Text(), release_);
  }
  Unwrapped Unwrap() const override { return Unwrapped::One(err_); }

 private:
  Error err_;
  std::string release_;
};

}  // namespace

Error CheckRead(std::string_view root, std::string_view path) {
  return readscope::CheckLockfileRead(readscope::BoundaryOf(root, path), path);
}

Loaded LoadLockfile(const std::string& path) {
  Loaded out;
  auto bytes = os::ReadTextFile(path);
  if (!bytes) {
    out.Err = Errorf("lockfile: read %s: %w", path, bytes.error());
    return out;
  }
  validator::envelope::Validated v = validator::envelope::ValidateBytes("Lockfile", *bytes, path);
  if (v.Err) {
    if (const auto* report = As<validator::envelope::Error>(v.Err); report != nullptr && !report->Findings.empty()) {
      const validator::envelope::Finding& first = report->Findings.front();
      if (first.Message == "document is empty") {
        out.Err = Errorf("lockfile: %s: document is empty", path);
      } else {
        out.Err = Errorf("lockfile: %s: %s: %s: %w", path, first.FieldPath.empty() ? "(root)" : first.FieldPath,
                         first.Message, Error(ErrLockfileInvalid()));
      }
    } else {
      out.Err = Errorf("lockfile: parse %s: %w", path, v.Err);
    }
    return out;
  }
  out.Notes = loadNotes(v.Value);
  auto file = std::make_shared<Lockfile>();
  // The record is read from the tree the envelope parsed: the same bytes, parsed once.
  if (Error err = record::DecodeYAML(*v.Document, *file)) {
    out.Err = Errorf("lockfile: typed unmarshal %s: %w", path, err);
    return out;
  }
  out.File = std::move(file);
  return out;
}

Loaded Load(std::string_view root, const std::string& path) {
  if (Error err = CheckRead(root, path)) {
    Loaded out;
    out.Err = std::move(err);
    return out;
  }
  return LoadLockfile(path);
}

Result<std::shared_ptr<Lockfile>> LoadIfReadable(std::string_view root, const std::string& path) {
  if (Error err = CheckRead(root, path)) return std::unexpected(err);
  Loaded l = LoadLockfile(path);
  if (l.Err) return std::shared_ptr<Lockfile>();
  return l.File;
}

Error WithRewriteRemedy(const Error& err, std::string_view releasePath) {
  if (!err || !Is(err, ErrLockfileInvalid())) return err;
  return Error::Make<RewriteRemedyError>(err, std::string(releasePath));
}

}  // namespace vorlane::lockfile
