#include "pkg/selector/selector.h"

#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::selector {

namespace {

constexpr std::string_view kEmptyReason =
    "requirements are separated by single commas, so a leading, trailing or doubled comma leaves an empty one";
constexpr std::string_view kBareNotReason =
    "\"!\" is followed by no label key; \"!key\" tests that the label key is absent";

std::string describeRune(Rune r) {
  if (r == '\t') return "a tab";
  if (r == '\n' || r == '\r') return "a line break";
  if (r == ' ') return "a space";
  if (unicode::IsSpace(r)) return Sprintf("the whitespace character %U", r);
  return Sprintf("%q", utf8::EncodeRune(r));
}

// Empty when key is a valid label key here.
std::string keyDefect(std::string_view key) {
  if (key.empty()) return "the requirement names no label key before its operator";
  for (size_t i = 0; i < key.size();) {
    utf8::Decoded d = utf8::DecodeRune(key.substr(i));
    Rune r = d.rune;
    if (unicode::IsSpace(r) || r == '=' || r == '!' || r == '(' || r == ')' || r == ',') {
      return Sprintf("the label key %q carries %s, and a key carries no whitespace and none of = ! ( ) or a comma",
                     key, describeRune(r));
    }
    i += size_t(d.size);
  }
  return "";
}

std::string notAbsenceKey(std::string_view rest, const std::string& defect) {
  std::string reason = "\"!\" must be followed by a label key alone; " + defect;
  strings::CutResult cut = strings::Cut(rest, "=");
  if (cut.found) {
    std::string_view key = strings::TrimSpace(cut.before);
    if (keyDefect(key).empty()) {
      reason += Sprintf("; to exclude a value, write %q",
                        std::string(key) + "!=" + std::string(strings::TrimSpace(cut.after)));
    }
  }
  return reason;
}

std::string withSetHint(std::string_view piece, const std::string& defect) {
  for (std::string_view sep : {std::string_view(" notin "), std::string_view(" in ")}) {
    strings::CutResult cut = strings::Cut(piece, sep);
    if (!cut.found) continue;
    std::string_view key = strings::TrimSpace(cut.before);
    if (!keyDefect(key).empty()) continue;
    return defect + Sprintf("; a set is written in parentheses, as in %q",
                            std::string(key) + std::string(sep) + "(" + std::string(strings::TrimSpace(cut.after)) + ")");
  }
  return defect;
}

struct Parsed {
  Requirement requirement;
  std::string reason;  // empty on success
};

Parsed setOperator(std::string_view key, std::string_view word, std::string_view setText) {
  if (std::string defect = keyDefect(key); !defect.empty()) return {{}, defect};
  std::string_view set = strings::TrimSpace(setText);
  if (set.empty() || set.front() != '(' || set.back() != ')' || set.size() < 2) {
    return {{}, Sprintf("expected (values) after %s for key %q, got %q", word, key, set)};
  }
  Requirement r{std::string(key), std::string(word), {}};
  for (const std::string& item : strings::Split(set.substr(1, set.size() - 2), ",")) {
    std::string_view v = strings::TrimSpace(item);
    if (!v.empty()) r.Values.emplace_back(v);
  }
  return {std::move(r), ""};
}

Parsed valueOperator(std::string_view piece, size_t at, std::string_view op) {
  std::string_view key = strings::TrimSpace(piece.substr(0, at));
  if (std::string defect = keyDefect(key); !defect.empty()) return {{}, defect};
  return {{std::string(key), std::string(op), {std::string(strings::TrimSpace(piece.substr(at + op.size())))}}, ""};
}

Parsed parseRequirement(std::string_view piece) {
  if (piece.front() == '!') {
    std::string_view rest = strings::TrimSpace(piece.substr(1));
    if (rest.empty()) return {{}, std::string(kBareNotReason)};
    std::string defect = keyDefect(rest);
    if (defect.empty()) return {{std::string(rest), "doesnotexist", {}}, ""};
    return {{}, notAbsenceKey(rest, defect)};
  }
  if (auto at = piece.find(" in ("); at != std::string_view::npos) {
    return setOperator(strings::TrimSpace(piece.substr(0, at)), "in", piece.substr(at + 4));
  }
  if (auto at = piece.find(" notin ("); at != std::string_view::npos) {
    return setOperator(strings::TrimSpace(piece.substr(0, at)), "notin", piece.substr(at + 7));
  }
  if (auto at = piece.find("!="); at != std::string_view::npos) return valueOperator(piece, at, "!=");
  if (auto at = piece.find('='); at != std::string_view::npos) return valueOperator(piece, at, "=");
  std::string defect = keyDefect(piece);
  if (defect.empty()) return {{std::string(piece), "exists", {}}, ""};
  return {{}, withSetHint(piece, defect)};
}

// The pieces between commas outside parentheses; the depth may go below zero and stays there.
std::vector<std::string_view> splitRequirements(std::string_view s) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    else if (s[i] == ')') --depth;
    else if (s[i] == ',' && depth == 0) {
      pieces.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(s.substr(start));
  return pieces;
}

bool matchRequirement(const Requirement& r, const Labels& labels) {
  const std::string* value = labels.Find(r.Key);
  auto among = [&] {
    for (const std::string& v : r.Values) {
      if (*value == v) return true;
    }
    return false;
  };
  if (r.Operator == "=") return value != nullptr && *value == r.Values.at(0);
  if (r.Operator == "!=") return value == nullptr || *value != r.Values.at(0);
  if (r.Operator == "in") return value != nullptr && among();
  if (r.Operator == "notin") return value == nullptr || !among();
  if (r.Operator == "exists") return value != nullptr;
  if (r.Operator == "doesnotexist") return value == nullptr;
  return false;
}

}  // namespace

std::string SyntaxError::Text() const {
  if (Requirement.empty()) return Sprintf("selector: requirement %d is empty: %s", Position, Reason);
  return Sprintf("selector: requirement %d, %q: %s", Position, Requirement, Reason);
}

Result<std::vector<Requirement>> Parse(std::string_view selector) {
  std::vector<Requirement> out;
  std::string_view s = strings::TrimSpace(selector);
  if (s.empty()) return out;
  int position = 0;
  for (std::string_view raw : splitRequirements(s)) {
    ++position;
    std::string_view piece = strings::TrimSpace(raw);
    if (piece.empty()) return std::unexpected(Error(std::make_shared<SyntaxError>(position, "", std::string(kEmptyReason))));
    Parsed p = parseRequirement(piece);
    if (!p.reason.empty()) {
      return std::unexpected(Error(std::make_shared<SyntaxError>(position, std::string(piece), std::move(p.reason))));
    }
    out.push_back(std::move(p.requirement));
  }
  return out;
}

Result<bool> MatchString(std::string_view selector, const Labels& labels) {
  auto requirements = Parse(selector);
  if (!requirements) return std::unexpected(requirements.error());
  for (const Requirement& r : *requirements) {
    if (!matchRequirement(r, labels)) return false;
  }
  return true;
}

bool MatchLabels(const Labels& wanted, const Labels& labels) {
  for (const std::string& key : wanted.KeyList()) {
    const std::string* have = labels.Find(key);
    if (have == nullptr || *have != *wanted.Find(key)) return false;
  }
  return true;
}

Result<bool> MatchAnyOf(const std::vector<types::SelectorTerm>& terms, const Labels& labels) {
  if (terms.empty()) return true;
  for (const types::SelectorTerm& term : terms) {
    if (term.IsMap()) {
      if (MatchLabels(term.Labels, labels)) return true;
      continue;
    }
    auto matched = MatchString(term.Selector, labels);
    if (!matched) return std::unexpected(matched.error());
    if (*matched) return true;
  }
  return false;
}

Result<bool> MatchApplicability(std::string_view selector, const std::vector<types::SelectorTerm>& terms,
                                const Labels& labels) {
  auto own = MatchString(selector, labels);
  auto any = MatchAnyOf(terms, labels);
  if (!own) return std::unexpected(own.error());
  if (!any) return std::unexpected(any.error());
  return *own && *any;
}

}  // namespace vorlane::selector
