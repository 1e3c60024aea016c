// The registry of facts, generated from views.def.

#include <cctype>

#include "internal/compiler/constraint/views_internal.h"
#include "platform/base/error.h"

namespace vorlane::compiler::constraint {

namespace {

template <class View>
const View& registryViewAs(const DocumentView& view, std::string_view name) {
  const auto* v = dynamic_cast<const View*>(&view);
  if (v == nullptr) Fatal("constraint: the registry asked a fact of a view that is not a " + std::string(name));
  return *v;
}

// One row as the preprocessor spells it; a plain table, so the registry costs no giant function.
struct registryRow {
  std::string_view layer, fact, arguments, result, kind, readFrom, meaning;
  void (*call)(const DocumentView&);
};

#define VORLANE_CF_REGISTRY_EMPTY(pair) VORLANE_CF_REGISTRY_EMPTY_ pair
#define VORLANE_CF_REGISTRY_EMPTY_(name, type) type()
#define FACT(layer, name, args, result, kind, from, meaning)                                  \
  VORLANE_CF_PLAIN void registryCall##name(const DocumentView& view) {                                         \
    (void)registryViewAs<layer##View>(view, #layer "View")                                    \
        .name(VORLANE_CF_JOIN(VORLANE_CF_REGISTRY_EMPTY, args));                              \
  }
#include "internal/compiler/constraint/views.def"
#undef FACT

constexpr registryRow kRegistryRows[] = {
#define FACT(layer, name, args, result, kind, from, meaning) \
  {#layer, #name, #args, #result, #kind, from, meaning, &registryCall##name},
#include "internal/compiler/constraint/views.def"
#undef FACT
};

// "((a, T), (b, U))" as the pairs it lists.
std::vector<factArgument> registryArguments(std::string_view text) {
  std::vector<factArgument> out;
  auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
  };
  for (size_t open = text.find('(', 1); open != std::string_view::npos; open = text.find('(', open + 1)) {
    size_t close = text.find(')', open);
    std::string_view pair = text.substr(open + 1, close - open - 1);
    size_t comma = pair.find(',');
    out.push_back(factArgument{trim(pair.substr(0, comma)), trim(pair.substr(comma + 1))});
    open = close;
  }
  return out;
}

}  // namespace

std::vector<factEntry> factRegistry() {
  std::vector<factEntry> out;
  for (const registryRow& row : kRegistryRows) {
    // Only the document and catalog facts are ever refused.
    std::string refusal = row.layer == "Document" || row.layer == "Catalog"
                              ? factRefusal(row.fact, row.kind, row.readFrom)
                              : std::string();
    out.push_back(factEntry{std::string(row.layer) + "View", row.layer, row.fact, registryArguments(row.arguments),
                            row.result, row.kind, row.readFrom, row.meaning, factKebabName(row.fact),
                            std::move(refusal), row.call});
  }
  return out;
}

}  // namespace vorlane::compiler::constraint
