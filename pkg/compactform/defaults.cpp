// The `default` values declared in compiled schemas, and authored values laid over them.

#include <algorithm>
#include <memory>

#include "pkg/compactform/compactform.h"

namespace vorlane::compactform {

namespace {

using types::Any;
using types::MapRef;
using types::OrderedMap;
using types::PlainMap;

const PlainMap* mapAt(const PlainMap& m, std::string_view key) {
  auto it = m.find(std::string(key));
  return it == m.end() ? nullptr : it->second.As<PlainMap>();
}

const OrderedMap<Any>* nestedGroup(const Any& v) {
  const MapRef* ref = v.As<MapRef>();
  return ref == nullptr ? nullptr : ref->get();
}

}  // namespace

OrderedMap<Any> PillarDefaults(const PlainMap& schema, std::string_view pillar) {
  const PlainMap* properties = mapAt(schema, "properties");
  const PlainMap* entry = properties == nullptr ? nullptr : mapAt(*properties, pillar);
  const PlainMap* inner = entry == nullptr ? nullptr : mapAt(*entry, "properties");
  if (inner == nullptr) return {};
  return SchemaDefaults(*inner);
}

OrderedMap<Any> SchemaDefaults(const PlainMap& properties) {
  // A std::map is already in ascending byte order of its keys.
  OrderedMap<Any> out;
  for (const auto& [name, schemaValue] : properties) {
    const PlainMap* schema = schemaValue.As<PlainMap>();
    if (schema == nullptr || schema->contains("$ref")) continue;
    if (auto d = schema->find("default"); d != schema->end()) {
      out.Set(name, d->second);
      continue;
    }
    if (const PlainMap* nested = mapAt(*schema, "properties")) {
      OrderedMap<Any> group = SchemaDefaults(*nested);
      if (group.Len() > 0) out.Set(name, Any(std::make_shared<OrderedMap<Any>>(std::move(group))));
    }
  }
  return out;
}

OrderedMap<Any> MergeSchemaDefaults(const OrderedMap<Any>& values, const OrderedMap<Any>& defaults) {
  OrderedMap<Any> out;
  values.All([&](const std::string& key, const Any& v) {
    const Any* d = defaults.Find(key);
    const OrderedMap<Any>* nestedDefault = d == nullptr ? nullptr : nestedGroup(*d);
    const OrderedMap<Any>* nestedValue = nestedGroup(v);
    if (nestedDefault != nullptr && nestedValue != nullptr && nestedValue->Len() > 0) {
      out.Set(key, Any(std::make_shared<OrderedMap<Any>>(MergeSchemaDefaults(*nestedValue, *nestedDefault))));
    } else {
      out.Set(key, v);
    }
    return true;
  });
  defaults.All([&](const std::string& key, const Any& d) {
    if (!values.Has(key)) out.Set(key, d);
    return true;
  });
  return out;
}

}  // namespace vorlane::compactform
