#include "pkg/sourceresolver/metadata/metadata.h"

#include <memory>
#include <mutex>

#include "pkg/oci/oci.h"
#include "pkg/schemas/schemas.h"
#include "pkg/types/untyped.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/validator/jsonschema/validator.h"
#include "platform/base/fmt.h"
#include "platform/jsonschema/schema.h"
#include "platform/os/fs.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace vorlane::sourceresolver::metadata {

namespace {

// Made by Init, read-only afterwards.
Error errInvalid;

struct builtValidator {
  std::shared_ptr<const validator::jsonschema::Validator> validator;
  Error err;
};

// Built on the first read of the process; a failure is remembered and never retried.
std::once_flag validatorOnce;
builtValidator built;  // written once under validatorOnce

const builtValidator& getValidator() {
  std::call_once(validatorOnce, [] {
    std::optional<std::string_view> text = schemas::SchemaByKind("cache-metadata");
    if (!text) {
      built.err = New("metadata: decode schema: the cache-metadata schema is not embedded");
      return;
    }
    auto schema = ::vorlane::jsonschema::ReadJSON(*text);
    if (!schema) {
      built.err = Errorf("metadata: decode schema: %w", schema.error());
      return;
    }
    auto v = validator::jsonschema::New(&*schema);
    if (!v) {
      built.err = Errorf("metadata: compile schema: %w", v.error());
      return;
    }
    built.validator = *v;
  });
  return built;
}

Result<std::string> readCapped(const std::string& path, uint64_t maxBytes) {
  auto file = os::File::Open(path);
  if (!file) return std::unexpected(file.error());
  auto info = file->Stat();
  if (!info) return std::unexpected(info.error());
  if (info->Size < 0 || static_cast<uint64_t>(info->Size) > maxBytes) {
    return std::unexpected(Errorf("the file holds %d bytes, more than the %d a metadata.yaml may hold", info->Size, maxBytes));
  }
  std::string out;
  std::string buf(16 << 10, '\0');
  while (true) {
    auto n = file->Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf, 0, *n);
    if (out.size() > maxBytes) {
      return std::unexpected(Errorf("the file holds more than the %d bytes a metadata.yaml may hold", maxBytes));
    }
  }
}

}  // namespace

void Init() { errInvalid = Errorf("metadata: cache metadata.yaml failed schema validation: %w", Error(oci::ErrFetchIntegrity())); }

const Error& ErrCacheMetadataInvalid() {
  if (!errInvalid) Fatal("metadata: used before start-up made its errors");
  return errInvalid;
}

Error Write(const std::string& path, std::string_view kind, std::string_view url, std::string_view version,
            std::string_view digest, std::string_view mediatype, std::string_view resolvedURL, os::Time pulledAt) {
  CacheMetadata record{std::string(kind),      std::string(url),         std::string(version),
                       std::string(digest),    std::string(mediatype),   std::string(resolvedURL),
                       os::FormatRFC3339Nano(pulledAt.UTC())};
  auto node = record::EncodeYAML(record);
  if (!node) return Errorf("metadata: marshal: %w", node.error());
  // The time as text: unquoted, a YAML reader would take it for a point in time.
  const yaml::Node* mapping = node->get();
  if (mapping->kind == yaml::Kind::kDocument && !mapping->content.empty()) mapping = mapping->content.front().get();
  const auto& pairs = mapping->content;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i]->value == "pulled_at") pairs[i + 1]->style = yaml::Style::kDoubleQuoted;
  }
  auto text = yaml::Encode(**node);
  if (!text) return Errorf("metadata: marshal: %w", text.error());
  if (Error err = os::WriteFileAtomic(path, *text, 0644)) return Errorf("metadata: write %s: %w", path, err);
  return Error();
}

Result<CacheMetadata> Read(const std::string& path, uint64_t maxBytes) {
  auto text = readCapped(path, maxBytes);
  if (!text) return std::unexpected(Errorf("metadata: read %s: %w", path, text.error()));
  auto doc = yaml::Parse(*text);
  if (!doc) return std::unexpected(Errorf("metadata: parse %s: %w", path, doc.error()));
  types::Any data;
  if ((*doc)->kind != yaml::Kind::kZero) {
    if (Error err = types::UntypedCodec::UnmarshalYAML(**doc, data)) {
      return std::unexpected(Errorf("metadata: parse %s: %w", path, err));
    }
  }
  types::Any shaped = validator::envelope::NormaliseYAML(data);
  const builtValidator& v = getValidator();
  if (v.err) return std::unexpected(Errorf("metadata: schema build: %w", v.err));
  auto report = v.validator->Validate(shaped, nullptr);
  if (!report) return std::unexpected(Errorf("metadata: validate %s: %w", path, report.error()));
  if (!report->Findings.empty()) {
    const auto& f = report->Findings.front();
    return std::unexpected(Errorf("metadata: %s: %s: %s: %w", path, f.FieldPath.empty() ? "(root)" : f.FieldPath,
                                  f.Message, ErrCacheMetadataInvalid()));
  }
  CacheMetadata out;
  if (Error err = record::DecodeYAML(**doc, out)) return std::unexpected(Errorf("metadata: unmarshal %s: %w", path, err));
  return out;
}

}  // namespace vorlane::sourceresolver::metadata
