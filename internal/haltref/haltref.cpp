#include "internal/haltref/haltref.h"

#include <map>

#include "internal/docsplice/docsplice.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"

namespace vorlane::haltref {

namespace {

constexpr std::string_view kCodeForms =
    "A code is either the short code a diagnostic prints \u2014 the letter E and four digits, as in E0164 \u2014 or "
    "the descriptive code a structured diagnostic carries, which for that same condition is "
    "parameter-contract-violation.";
constexpr std::string_view kPublishedList = "vorlane-docs/language-reference/errors/sentinels.md";

struct heading {
  size_t line;
  int level;
  std::string text;
};

std::string unquoteCell(std::string_view cell) {
  cell = strings::TrimSpace(cell);
  cell = strings::Trim(cell, "`");
  return std::string(strings::TrimSpace(cell));
}

// A table row is a line with at least four bars, so the outer-barred | a | b | c | qualifies.
std::optional<std::vector<std::string>> tableRow(std::string_view line) {
  std::vector<std::string> parts = strings::Split(line, "|");
  if (parts.size() < 5) return std::nullopt;
  return parts;
}

bool fenceLine(std::string_view line) {
  std::string_view t = strings::TrimSpace(line);
  return strings::HasPrefix(t, "```") || strings::HasPrefix(t, "~~~");
}

std::optional<heading> headingAt(std::string_view line, size_t index) {
  int marks = 0;
  while (marks < static_cast<int>(line.size()) && line[marks] == '#') ++marks;
  if (marks < 1 || marks > 6 || static_cast<size_t>(marks) >= line.size()) return std::nullopt;
  if (line[marks] != ' ' && line[marks] != '\t') return std::nullopt;
  return heading{index, marks, std::string(strings::TrimSpace(line.substr(marks)))};
}

bool oneLineComment(std::string_view line) {
  std::string_view t = strings::TrimSpace(line);
  return strings::HasPrefix(t, "<!--") && strings::HasSuffix(t, "-->");
}

std::string readerFacing(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::vector<std::string_view> kept;
  for (size_t i = from; i < to; ++i) {
    std::string_view line = lines[i];
    if (oneLineComment(line)) continue;
    const bool blank = strings::TrimSpace(line).empty();
    if (blank && !kept.empty() && strings::TrimSpace(kept.back()).empty()) continue;
    kept.push_back(line);
  }
  std::string out = strings::Join(std::span<const std::string_view>(kept), "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Heading text to section; the first heading with a given text wins.
std::map<std::string, std::string> sectionsIn(std::string_view page) {
  std::vector<std::string> lines = strings::Split(page, "\n");
  std::vector<heading> headings;
  bool fenced = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (fenceLine(lines[i])) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    if (auto h = headingAt(lines[i], i)) headings.push_back(std::move(*h));
  }
  std::map<std::string, std::string> sections;
  for (size_t h = 0; h < headings.size(); ++h) {
    if (sections.contains(headings[h].text)) continue;
    size_t end = lines.size();
    for (size_t n = h + 1; n < headings.size(); ++n) {
      if (headings[n].level <= headings[h].level) {
        end = headings[n].line;
        break;
      }
    }
    sections.emplace(headings[h].text, readerFacing(lines, headings[h].line, end));
  }
  return sections;
}

std::vector<std::string> headingsFor(std::string_view region, std::string_view shortCode) {
  for (const std::string& line : strings::Split(region, "\n")) {
    auto row = tableRow(line);
    if (!row || !strings::EqualFold(unquoteCell((*row)[1]), shortCode)) continue;
    std::vector<std::string> out;
    for (const std::string& piece : strings::Split((*row)[3], ";")) {
      std::string_view t = strings::TrimSpace(piece);
      if (!t.empty()) out.emplace_back(t);
    }
    return out;
  }
  return {};
}

bool asciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isCodeAdjacent(char c) { return asciiAlnum(c); }

}  // namespace

std::string UnknownCodeError::Text() const {
  return Sprintf("no halting condition is registered under %q. %s Every condition is listed under both in %s", Code,
                 kCodeForms, kPublishedList);
}

std::string UnresolvedCodeError::Text() const {
  return Sprintf(
      "%q is not one of the halting conditions this binary declares, and the published reference \u2014 which may "
      "have been published for a different version \u2014 could not be read, so whether the code names a condition "
      "is undetermined. Either repair may be the one you need: correct the code, or get the documentation. %s",
      Code, kCodeForms);
}

std::string RetiredCodeError::Text() const {
  return Sprintf(
      "the short code %s is retired: nothing reports it now, and the number is never handed to a different "
      "condition, so a code quoted from an old report is never sent somewhere else. %s",
      ShortCode, Note);
}

std::string UndocumentedConditionError::Text() const {
  return Sprintf(
      "the halting-conditions page carries no entry for %s yet, so there is no walk-through of the authoring fix to "
      "show. The condition is listed with every other in %s",
      ShortCode, kPublishedList);
}

Result<errors::Condition> Resolve(std::string_view code) {
  const std::string t(strings::TrimSpace(code));
  const std::string u = strings::ToUpper(t);
  if (auto c = errors::ConditionByShortCode(u)) return *c;
  if (auto c = errors::ConditionByCode(t)) return *c;
  if (auto note = errors::RetiredShortCode(u)) {
    return std::unexpected(Error::Make<RetiredCodeError>(u, std::move(*note)));
  }
  return std::unexpected(Error::Make<UnknownCodeError>(std::string(code)));
}

Result<errors::Condition> ResolveIn(std::string_view sentinelsPage, std::string_view code) {
  auto region = docsplice::Region(sentinelsPage, kShortCodesRegion);
  if (!region) {
    return std::unexpected(Errorf(
        "%s carries no %q region, so there is no published correspondence to resolve a code against; the page is "
        "not the one this reads",
        kSentinelsPage, kShortCodesRegion));
  }
  const std::string t(strings::TrimSpace(code));
  const std::string u = strings::ToUpper(t);
  for (const std::string& line : strings::Split(*region, "\n")) {
    auto row = tableRow(line);
    if (!row) continue;
    std::string shortCode = unquoteCell((*row)[1]);
    std::string full = unquoteCell((*row)[2]);
    if (strings::EqualFold(shortCode, u) || full == t) {
      return errors::Condition{std::move(full), std::move(shortCode), unquoteCell((*row)[3])};
    }
  }
  return std::unexpected(Error::Make<UnknownCodeError>(std::string(code)));
}

Result<std::vector<Entry>> Entries(std::string_view fatalHaltsPage, std::string_view shortCode) {
  auto region = docsplice::Region(fatalHaltsPage, kHaltSentencesRegion);
  if (!region) {
    return std::unexpected(Errorf(
        "%s carries no %q region, so there is no correspondence to read a code against; the page is not the one "
        "this resolves entries from",
        kFatalHaltsPage, kHaltSentencesRegion));
  }
  std::vector<std::string> headings = headingsFor(*region, shortCode);
  if (headings.empty()) return std::unexpected(Error::Make<UndocumentedConditionError>(std::string(shortCode)));
  std::map<std::string, std::string> sections = sectionsIn(fatalHaltsPage);
  std::vector<Entry> out;
  for (std::string& h : headings) {
    auto it = sections.find(h);
    if (it == sections.end()) {
      return std::unexpected(Errorf(
          "%s pairs %s with the entry %q, and no heading on the page opens that entry; the region and the prose it "
          "names have parted company",
          kFatalHaltsPage, shortCode, h));
    }
    out.push_back(Entry{std::move(h), it->second});
  }
  return out;
}

std::optional<std::string> ShortCodeIn(std::string_view text) {
  for (size_t p = 0; p + 5 <= text.size(); ++p) {
    if (text[p] != 'E') continue;
    if (p > 0 && isCodeAdjacent(text[p - 1])) continue;
    bool digits = true;
    for (size_t i = 1; i < 5; ++i) digits = digits && text[p + i] >= '0' && text[p + i] <= '9';
    if (!digits) continue;
    if (p + 5 < text.size() && isCodeAdjacent(text[p + 5])) continue;
    return std::string(text.substr(p, 5));
  }
  return std::nullopt;
}

std::string PublishedURL(std::string_view baseAddress, std::string_view pagePath) {
  return std::string(baseAddress) + std::string(strings::TrimSuffix(pagePath, ".md")) + "/";
}

std::string ExplanationURL(std::string_view baseAddress) {
  return PublishedURL(baseAddress, kSentinelsPage) + "#" + std::string(kEveryConditionAnchor);
}

}  // namespace vorlane::haltref
