#include "pkg/workspaceconfig/generic.h"

#include "pkg/types/orderedmap.h"
#include "pkg/validator/envelope/envelope.h"
#include "platform/base/fmt.h"
#include "platform/record/repeatedkeys.h"
#include "platform/yaml/parse.h"

namespace vorlane::workspaceconfig::detail {

Result<types::Any> decodeGeneric(std::string_view bytes) {
  // Refused before parsing: the callers put the file's name in front.
  if (const size_t cap = validator::envelope::MaxDocumentBytes("VorlaneConfig"); bytes.size() > cap) {
    return std::unexpected(Errorf("the file holds %d bytes, past the cap of %d bytes on one configuration file",
                                  bytes.size(), cap));
  }
  auto doc = yaml::Parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  if ((*doc)->kind == yaml::Kind::kZero) return types::Any();
  if (Error err = record::RefuseRepeatedKeys(**doc)) return std::unexpected(err);
  return types::decodeYAMLValue<types::Any>(**doc, 0);
}

bool isMapping(const types::Any& v) {
  if (const types::MapRef* m = v.As<types::MapRef>()) return *m != nullptr;
  return v.Is<types::PlainMap>();
}

const types::Any* member(const types::Any& v, std::string_view key) {
  if (const types::MapRef* m = v.As<types::MapRef>()) return *m ? (*m)->Find(key) : nullptr;
  if (const types::PlainMap* p = v.As<types::PlainMap>()) {
    auto it = p->find(std::string(key));
    return it == p->end() ? nullptr : &it->second;
  }
  return nullptr;
}

std::vector<std::string> keysOf(const types::Any& v) {
  if (const types::MapRef* m = v.As<types::MapRef>()) return *m ? (*m)->Keys() : std::vector<std::string>{};
  std::vector<std::string> out;
  if (const types::PlainMap* p = v.As<types::PlainMap>()) {
    for (const auto& [k, _] : *p) out.push_back(k);
  }
  return out;
}

const std::string* textMember(const types::Any& v, std::string_view key) {
  const types::Any* m = member(v, key);
  return m == nullptr ? nullptr : m->As<std::string>();
}

}  // namespace vorlane::workspaceconfig::detail
