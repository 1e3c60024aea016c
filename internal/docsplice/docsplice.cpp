#include "internal/docsplice/docsplice.h"

namespace vorlane::docsplice {

std::optional<std::string> Region(std::string_view page, std::string_view name) {
  const std::string begin = "<!-- BEGIN GENERATED: " + std::string(name) + " -->";
  const std::string end = "<!-- END GENERATED: " + std::string(name) + " -->";
  const size_t b = page.find(begin);
  if (b == std::string_view::npos) return std::nullopt;
  const size_t from = b + begin.size();
  const size_t e = page.find(end, from);
  if (e == std::string_view::npos) return std::nullopt;
  std::string_view content = page.substr(from, e - from);
  while (!content.empty() && content.front() == '\n') content.remove_prefix(1);
  while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
  return std::string(content);
}

}  // namespace vorlane::docsplice
