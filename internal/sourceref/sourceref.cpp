#include "internal/sourceref/sourceref.h"

#include <array>

#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/errors/slot.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/types/orderedmap.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"

namespace vorlane::sourceref {

namespace {

constinit errors::Slot kContentOutside("sourceref", "content-outside-entity-directory");

constexpr std::array<std::string_view, 6> identityFields = {"kind", "url", "chart", "module_subdir", "version", "ref"};
constexpr std::array<std::string_view, 6> remotePrefixes = {"oci://", "https://", "http://",
                                                             "git+ssh://", "git://", "ssh://"};

constexpr std::string_view kWhy =
    "An entity's content lives in the entity's own directory because every file a publication of it carries is "
    "taken from there; ";

// The entry of a map source, or nullptr; nullptr too for any other shape.
const types::Any* entry(const types::Any& source, std::string_view key) {
  if (const auto* m = source.As<types::MapRef>()) return *m ? (*m)->Find(key) : nullptr;
  if (const auto* m = source.As<types::PlainMap>()) {
    auto it = m->find(std::string(key));
    return it == m->end() ? nullptr : &it->second;
  }
  return nullptr;
}

bool isMap(const types::Any& source) { return source.Is<types::MapRef>() || source.Is<types::PlainMap>(); }

types::Any withReference(const types::Any& source, const std::string& reference) {
  if (const auto* m = source.As<types::MapRef>()) {
    auto copy = std::make_shared<types::OrderedMap<types::Any>>(*m ? **m : types::OrderedMap<types::Any>());
    copy->Set("url", reference);
    return copy;
  }
  if (const auto* m = source.As<types::PlainMap>()) {
    types::PlainMap copy = *m;
    copy.insert_or_assign("url", types::Any(reference));
    return copy;
  }
  return reference;
}

Error raiseContentOutside(std::string_view documentPath, std::vector<std::string> details, std::string remedy) {
  const errors::Identity& id = ErrContentOutsideEntityDirectory();
  errors::SourceLocation where;
  where.File = std::string(documentPath);
  return errors::Raise(errors::kCatalogError, id, errors::ComposeMessage(id, details, remedy), where);
}

Error leavesDirectory(std::string_view documentPath, std::string_view contentPath) {
  return raiseContentOutside(
      documentPath, {Sprintf("%q", contentPath)},
      "remediation: move the file into the directory holding the entity, or a directory beneath it, and name it "
      "with a path relative to that directory. " +
          std::string(kWhy) + "a path that leaves it points at a file that would not travel with the entity");
}

std::optional<std::string> containInDocumentDirectory(std::string_view documentPath, std::string_view contentPath) {
  return pathscope::Resolve(pathscope::host::Dir(documentPath), contentPath);
}

std::string plainText(const types::Any& v);

std::string plainTexts(const types::List& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += " ";
    out += plainText(items[i]);
  }
  return out + "]";
}

// The value as the formatting routine's %v prints it.
std::string plainText(const types::Any& v) {
  return std::visit(
      [&](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "<nil>";
        else if constexpr (std::is_same_v<T, bool>) return x ? "true" : "false";
        else if constexpr (std::is_same_v<T, int64_t>) return strconv::FormatInt(x, 10);
        else if constexpr (std::is_same_v<T, uint64_t>) return strconv::FormatUint(x, 10);
        else if constexpr (std::is_same_v<T, double>) return Sprintf("%v", x);
        else if constexpr (std::is_same_v<T, std::string>) return x;
        else if constexpr (std::is_same_v<T, types::NumberText>) return x.Text;
        else if constexpr (std::is_same_v<T, types::Timestamp>) {
          return Sprintf("%04d-%02d-%02d %02d:%02d:%02d", x.year, x.month, x.day, x.hour, x.minute, x.second);
        } else if constexpr (std::is_same_v<T, types::List>) return plainTexts(x);
        else {
          std::map<std::string, std::string> fields = StringFields(types::Any(x));
          std::string out = "map[";
          bool first = true;
          for (const auto& [k, s] : fields) {
            if (!first) out += " ";
            first = false;
            out += k + ":" + s;
          }
          return out + "]";
        }
      },
      v.Value());
}

}  // namespace

void Init() {
  kContentOutside.Register(
      "a path names content outside the entity's own directory", "E0304", "", 3,
      "The rule is evaluated where an entity's content path is joined to the directory holding its document: as "
      "the document is parsed on a catalog read, a pull, a publication or the parse that opens a build, and, for a "
      "templated source, when the render has produced the path. No declared compile stage holds the document path "
      "the rule is judged against.");
}

const errors::Identity& ErrContentOutsideEntityDirectory() { return kContentOutside.Get(); }

bool Declared(const types::Any& source) {
  if (source.IsAbsent()) return false;
  const auto* text = source.As<std::string>();
  return text == nullptr || !text->empty();
}

std::optional<std::string> Reference(const types::Any& source) {
  if (const auto* text = source.As<std::string>()) return *text;
  if (isMap(source)) {
    const types::Any* url = entry(source, "url");
    const std::string* text = url ? url->As<std::string>() : nullptr;
    return text ? *text : std::string();
  }
  return std::nullopt;
}

bool IsTemplated(std::string_view text) { return text.find("{{") != std::string_view::npos; }

bool IdentityTemplated(const types::Any& source) {
  if (const auto* text = source.As<std::string>()) return IsTemplated(*text);
  if (!isMap(source)) return false;
  for (std::string_view field : identityFields) {
    const types::Any* v = entry(source, field);
    const std::string* text = v ? v->As<std::string>() : nullptr;
    if (text && IsTemplated(*text)) return true;
  }
  return false;
}

bool IsLocalURL(std::string_view reference) {
  if (reference.empty() || strings::HasSuffix(reference, ".git")) return false;
  for (std::string_view prefix : remotePrefixes) {
    if (strings::HasPrefix(reference, prefix)) return false;
  }
  return true;
}

bool IsLocal(const types::Any& source) { return IsLocalURL(Reference(source).value_or("")); }

bool NeedsFetch(const types::Any& source) { return Declared(source) && !IsLocal(source); }

Result<std::string> AnchorContent(std::string_view documentPath, std::string_view contentPath) {
  if (contentPath.empty()) return std::string();
  auto joined = containInDocumentDirectory(documentPath, contentPath);
  if (!joined) return std::unexpected(leavesDirectory(documentPath, contentPath));
  if (!documentPath.empty()) {
    pathscope::Containment c = pathscope::ResolvesInside(pathscope::host::Dir(documentPath), *joined);
    if (!c.Inside && !c.Link.empty()) {
      return std::unexpected(raiseContentOutside(
          documentPath, {Sprintf("%q", contentPath), Sprintf("the link %s leads to %s", c.Link, c.LeadsTo)},
          "remediation: replace the link with a copy of what it leads to, placed inside the directory holding the "
          "entity. " +
              std::string(kWhy) + "a link leading out of it would carry the bytes it points at under a name inside the entity"));
    }
  }
  return pathscope::host::Abs(*joined);
}

Result<std::string> AnchorToDocument(std::string_view documentPath, std::string_view reference) {
  if (!IsLocalURL(reference)) return std::string(reference);
  if (!documentPath.empty()) return AnchorContent(documentPath, reference);
  if (!containInDocumentDirectory(documentPath, reference)) {
    return std::unexpected(leavesDirectory(documentPath, reference));
  }
  return std::string(reference);
}

Result<types::Any> AnchorSource(std::string_view documentPath, const types::Any& source) {
  auto reference = Reference(source);
  if (!reference || reference->empty() || IsTemplated(*reference)) return source;
  auto anchored = AnchorToDocument(documentPath, *reference);
  if (!anchored) return std::unexpected(anchored.error());
  if (*anchored == *reference) return source;
  return withReference(source, *anchored);
}

std::map<std::string, std::string> StringFields(const types::Any& map) {
  std::map<std::string, std::string> out;
  auto add = [&](const std::string& key, const types::Any& v) {
    if (v.IsAbsent()) return;
    const auto* text = v.As<std::string>();
    out.insert_or_assign(key, text ? *text : plainText(v));
  };
  if (const auto* m = map.As<types::MapRef>()) {
    if (*m) {
      (*m)->All([&](const std::string& k, const types::Any& v) {
        add(k, v);
        return true;
      });
    }
  } else if (const auto* m = map.As<types::PlainMap>()) {
    for (const auto& [k, v] : *m) add(k, v);
  }
  return out;
}

}  // namespace vorlane::sourceref
