#include "pkg/types/importable.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/authoredshape/authoredshape.h"
#include "pkg/types/conditions.h"
#include "pkg/types/reference.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"
#include "platform/yaml/encode.h"

namespace vorlane::types {

namespace {

constexpr std::string_view kImportKey = "$import";

std::string shapeSentence(const yaml::Node& n, std::string_view expected) {
  return authoredshape::WrittenWhereExpected(authoredshape::OfYAMLNode(&n), expected);
}

// An alias's target, followed to the end of its chain.
const yaml::Node& target(const yaml::Node& n) {
  const yaml::Node* at = &n;
  for (int hops = 0; at->kind == yaml::Kind::kAlias && at->alias != nullptr && hops < 1000; ++hops) at = at->alias;
  return *at;
}

bool isScalar(const yaml::Node& n) { return target(n).kind == yaml::Kind::kScalar; }

// A failure of reading a file, worded as Go words a path error.
Error pathError(std::string_view op, std::string_view path, int code) {
  std::string text = std::strerror(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
  return Errorf("%s %s: %s", op, path, text);
}

yaml::NodePtr importNode(const std::string& targetText) {
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  m->content.push_back(record::Custom::TextNode(std::string(kImportKey)));
  m->content.push_back(record::Custom::TextNode(targetText));
  return m;
}

yaml::NodePtr nullNode() { return record::Custom::ScalarNode(std::string(yaml::kNullTag), "null"); }

}  // namespace

yaml::NodePtr templateTextNode(const std::string& text) {
  yaml::NodePtr n = record::Custom::TextNode(text);
  if (text.find('\n') != std::string::npos) n->style = yaml::Style::kLiteral;
  return n;
}

yaml::NodePtr marshalImportableTemplate(const std::string& inlineText, const std::string& import) {
  if (!inlineText.empty()) return templateTextNode(inlineText);
  if (!import.empty()) return importNode(import);
  return nullNode();
}

Result<Importable> unmarshalImportable(const yaml::Node* n, const Error& shapeCondition) {
  if (n == nullptr) return Importable{};
  if (n->kind == yaml::Kind::kMapping) {
    const size_t keys = n->content.size() / 2;
    if (keys != 1) return std::unexpected(Errorf("%w: got %d keys at line %d", shapeCondition, keys, n->line));
    const yaml::Node& key = *n->content[0];
    const yaml::Node& value = *n->content[1];
    if (key.kind != yaml::Kind::kScalar || key.value != kImportKey) {
      return std::unexpected(Errorf("%w: got key %q at line %d", shapeCondition, key.value, key.line));
    }
    if (!isScalar(value)) {
      return std::unexpected(Errorf("%w: $import value must be a string scalar at line %d", shapeCondition, value.line));
    }
    const std::string& text = target(value).value;
    if (IdentityRefCarriesWhitespace(text)) {
      return std::unexpected(
          Errorf("%w: $import target %q at line %d", ErrLibraryReferenceWhitespace(), text, value.line));
    }
    return Importable{"", text};
  }
  if (isScalar(*n)) return Importable{target(*n).value, ""};
  return std::unexpected(Errorf("%w: line %d: %s", shapeCondition, n->line, shapeSentence(*n, "text or a map")));
}

bool ArtifactEntry::IsLibraryImport() const { return IdentityRefParts(Import, "/artifacts/").Ok; }

bool ArtifactEntry::HasOCIPrefix() const { return strings::HasPrefix(Import, "oci://"); }

Result<std::string> ArtifactEntry::Text() const {
  if (!Inline.empty() || Import.empty()) return Inline;
  const int fd = ::open(Import.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(pathError("open", Import, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(pathError("stat", Import, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(pathError("read", Import, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(Errorf("open %s: not a regular file", Import));
  if (st.st_size > kMaxArtifactFileBytes) {
    return std::unexpected(Errorf("read %s: the file is larger than the cap of %d bytes", Import, kMaxArtifactFileBytes));
  }
  std::string out;
  out.reserve(size_t(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(pathError("read", Import, errno));
    }
    if (got == 0) break;
    // The file may grow after it was measured.
    if (int64_t(out.size()) + got > kMaxArtifactFileBytes) {
      return std::unexpected(
          Errorf("read %s: the file is larger than the cap of %d bytes", Import, kMaxArtifactFileBytes));
    }
    out.append(buf, size_t(got));
  }
  return out;
}

Error ArtifactEntry::UnmarshalYAML(const yaml::Node& n) {
  auto v = unmarshalImportable(&n, ErrArtifactEntryShape());
  if (!v) return v.error();
  Inline = std::move(v->Inline);
  Import = std::move(v->Import);
  AuthoredImport = Import;
  return nullptr;
}

Result<yaml::NodePtr> ArtifactEntry::MarshalYAML() const {
  if (!Inline.empty()) return record::Custom::TextNode(Inline);
  if (!Import.empty()) return importNode(Import);
  return nullNode();
}

Error ArtifactLibraryEntry::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kMapping) {
    return Errorf("%w: line %d: %s", ErrArtifactLibraryEntryShape(), n.line, shapeSentence(n, "a map"));
  }
  OrderedMap<std::string> files;
  for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
    const yaml::Node& key = *n.content[i];
    const yaml::Node& value = *n.content[i + 1];
    if (!isScalar(value)) {
      return Errorf("%w: file %q: line %d: %s", ErrArtifactLibraryEntryShape(), key.value, value.line,
                    shapeSentence(value, "text"));
    }
    files.Set(key.value, target(value).value);
  }
  Files = std::move(files);
  return nullptr;
}

Result<yaml::NodePtr> ArtifactLibraryEntry::MarshalYAML() const {
  if (Files.IsZero()) return nullNode();
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  Files.All([&](const std::string& name, const std::string& body) {
    m->content.push_back(record::Custom::TextNode(name));
    m->content.push_back(record::Custom::TextNode(body));
    return true;
  });
  return m;
}

Error ParametersBlock::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kMapping) {
    return Errorf("%w: line %d: %s", ErrParametersShape(), n.line, shapeSentence(n, "a map"));
  }
  const yaml::Node* importValue = nullptr;
  for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
    const yaml::Node& key = *n.content[i];
    if (key.kind == yaml::Kind::kScalar && key.value == kImportKey) {
      importValue = n.content[i + 1].get();
      break;
    }
  }
  if (importValue == nullptr) {
    OrderedMap<Any> values;
    if (Error err = values.UnmarshalYAML(n)) return err;
    Inline = std::move(values);
    Import.clear();
    return nullptr;
  }
  const size_t keys = n.content.size() / 2;
  if (keys != 1) {
    return Errorf("%w: $import: must be the only key (got %d keys) at line %d", ErrParametersShape(), keys, n.line);
  }
  if (!isScalar(*importValue)) {
    return Errorf("%w: $import value must be a string scalar at line %d", ErrParametersShape(), importValue->line);
  }
  Inline = OrderedMap<Any>{};
  Import = target(*importValue).value;
  return nullptr;
}

Result<yaml::NodePtr> ParametersBlock::MarshalYAML() const {
  if (!Inline.IsZero()) return Inline.MarshalYAML();
  if (!Import.empty()) return importNode(Import);
  return nullNode();
}

namespace {

Error decodeContractYAML(const yaml::Node& node, ParameterContract* out) {
  *out = ParameterContract{};
  auto text = yaml::Encode(node, yaml::kDefaultIndent);
  if (!text) return Errorf("marshal typed-contract intermediate: %w", text.error());
  ParameterContract decoded;
  if (Error err = record::UnmarshalYAML(*text, decoded)) {
    return Errorf("decode typed-contract: %w", authoredshape::DescribeYAMLDecodeError(err));
  }
  *out = std::move(decoded);
  return nullptr;
}

constexpr std::string_view kBareContract =
    "the typed-contract form is required here. Use '{ type: <type>, default: <value> }' rather than the "
    "bare-scalar shorthand.";

}  // namespace

Error DecodeParameterContract(const Any& value, ParameterContract* out) {
  if (!value.Is<MapRef>() && !value.Is<PlainMap>()) {
    *out = ParameterContract{};
    return New(std::string(kBareContract));
  }
  auto node = detail::encodeYAMLAny(value);
  if (!node) {
    *out = ParameterContract{};
    return Errorf("marshal typed-contract intermediate: %w", node.error());
  }
  return decodeContractYAML(**node, out);
}

Error DecodeParameterContract(const OrderedMap<Any>& value, ParameterContract* out) {
  auto node = value.MarshalYAML();
  if (!node) {
    *out = ParameterContract{};
    return Errorf("marshal typed-contract intermediate: %w", node.error());
  }
  return decodeContractYAML(**node, out);
}

}  // namespace vorlane::types
