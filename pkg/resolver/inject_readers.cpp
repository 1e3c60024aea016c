#include "pkg/resolver/inject_readers.h"

namespace vorlane::resolver {

types::OrderedMap<types::Any> InjectMechanismPayloads(const types::InjectBlock* block) {
  types::OrderedMap<types::Any> payloads;
  if (block == nullptr) return payloads;
  if (!block->Env.IsAbsent()) payloads.Set("env", block->Env);
  if (!block->File.IsAbsent()) payloads.Set("file", block->File);
  if (!block->Arg.IsAbsent()) payloads.Set("arg", block->Arg);
  for (const std::string& name : block->Additional.KeyList()) payloads.Set(name, *block->Additional.Find(name));
  return payloads;
}

std::vector<std::string> InjectMechanismNames(const types::InjectBlock* block) {
  return InjectMechanismPayloads(block).Keys();
}

void appendInjectDeliveryKeys(std::map<std::string, std::vector<std::string>>& keys, const std::string& mechanism,
                              const types::Any& payload) {
  const types::List* list = payload.As<types::List>();
  if (list == nullptr) return;
  for (const types::Any& element : *list) {
    types::VerboseInjectEntry entry = types::DecodeVerboseInjectEntry(element);
    if (entry.Read) keys[mechanism].push_back(entry.In);
  }
}

}  // namespace vorlane::resolver
