#include "pkg/resolver/slot_inject_mechanisms.h"

#include "pkg/schemas/schemas.h"
#include "platform/json/value.h"

namespace vorlane::resolver {

namespace {

OnceList& slotMechanismsList() {
  static OnceList list;
  return list;
}

}  // namespace

void OnceList::SetProducer(std::function<std::vector<std::string>()> producer) {
  std::lock_guard<std::mutex> lock(producerMu_);
  if (!producer_) producer_ = std::move(producer);
}

const std::vector<std::string>& OnceList::Get() {
  std::call_once(once_, [this] {
    std::function<std::vector<std::string>()> producer;
    {
      std::lock_guard<std::mutex> lock(producerMu_);
      producer = producer_;
    }
    if (producer) value_ = producer();
  });
  return value_;
}

std::vector<std::string> slotInjectMechanismsFrom(std::string_view componentSchema) {
  Result<json::Value> doc = json::Value::Parse(componentSchema);
  if (!doc) return {};
  const json::Value* at = &*doc;
  for (std::string_view key : {"properties", "spec", "properties", "featuresSchema", "additionalProperties",
                               "properties", "inject", "items", "enum"}) {
    if (at->kind() != json::Value::Kind::kObject) return {};
    at = at->Find(key);
    if (at == nullptr) return {};
  }
  if (at->kind() != json::Value::Kind::kArray) return {};
  std::vector<std::string> names;
  for (const json::Value& item : at->Items()) {
    if (item.kind() != json::Value::Kind::kString) return {};
    names.push_back(item.StringValue());
  }
  return names;
}

const std::vector<std::string>& slotInjectMechanisms() { return slotMechanismsList().Get(); }

void setUpSlotInjectMechanisms() {
  slotMechanismsList().SetProducer([] { return slotInjectMechanismsFrom(schemas::ComponentV1beta1); });
}

}  // namespace vorlane::resolver
