#pragma once

// The mechanism names a slot's inject allow-list may hold, read once from the embedded Component
// schema: the only process-wide state of the resolve-stage rules. Start-up installs the producer;
// the first use computes the list, and every use after it, on any thread, sees the same list.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::resolver {

// A list computed at most once, by the producer it was given, on its first use.
class OnceList {
 public:
  // Before any use; a later call is ignored.
  void SetProducer(std::function<std::vector<std::string>()> producer);
  // The list; empty when no producer was set.
  const std::vector<std::string>& Get();

 private:
  std::once_flag once_;
  std::mutex producerMu_;
  std::function<std::vector<std::string>()> producer_;  // guarded by producerMu_ until the first Get
  std::vector<std::string> value_;                      // written once, under once_
};

// The enum of properties.spec.properties.featuresSchema.additionalProperties.properties.inject.items
// in a Component schema text; empty when the text does not have that shape.
std::vector<std::string> slotInjectMechanismsFrom(std::string_view componentSchema);

// "env", "file", "arg" with the embedded schema.
const std::vector<std::string>& slotInjectMechanisms();

// Installs the producer over the embedded schema; called by start-up.
void setUpSlotInjectMechanisms();

}  // namespace vorlane::resolver
