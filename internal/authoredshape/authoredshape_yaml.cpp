// Rewording the YAML reader's decode errors: its type-mismatch error ("yaml: unmarshal errors:"
// and one "line N: cannot unmarshal !!tag `text` into TYPE" line per mismatch) and its
// invalid-key error.

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "internal/authoredshape/authoredshape.h"
#include "internal/authoredshape/authoredshape_internal.h"
#include "platform/base/strings.h"
#include "platform/yaml/parse.h"

namespace vorlane::authoredshape {

using strings::Contains;
using strings::HasPrefix;
using strings::HasSuffix;
using strings::Join;
using strings::Split;
using strings::TrimPrefix;

namespace {

constexpr std::string_view kMismatchHeading = "yaml: unmarshal errors:\n";
constexpr std::string_view kMismatchIndent = "  ";
constexpr std::string_view kInvalidKeyPrefix = "yaml: invalid map key: ";

// One mismatch line, cut into the parts the sentence uses.
struct mismatchLine {
  std::string_view line;     // the decimal line number
  std::string_view tag;      // the written node's short tag
  std::string_view written;  // " `text`" with its blank and backticks, or empty
  std::string_view type;     // the expected type in the decoder's notation
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Matches a whole line of the form
//   line <digits>: cannot unmarshal !!<non-blank>[ `<no backtick>`] into <anything but a line feed>
// Each part has exactly one way to match (the tag stops at the first blank, the written text at
// its first closing backtick), so no backtracking is needed.
std::optional<mismatchLine> decodeMismatch(std::string_view s) {
  mismatchLine m;
  if (!HasPrefix(s, "line ")) return std::nullopt;
  s.remove_prefix(5);
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  m.line = s.substr(0, digits);
  s.remove_prefix(digits);
  if (!HasPrefix(s, ": cannot unmarshal !!")) return std::nullopt;
  s.remove_prefix(std::string_view(": cannot unmarshal ").size());
  size_t tagEnd = 2;
  while (tagEnd < s.size() && !isBlank(s[tagEnd])) ++tagEnd;
  if (tagEnd == 2) return std::nullopt;
  m.tag = s.substr(0, tagEnd);
  s.remove_prefix(tagEnd);
  if (HasPrefix(s, " `")) {
    const size_t close = s.find('`', 2);
    if (close == std::string_view::npos) return std::nullopt;
    m.written = s.substr(0, close + 1);
    s.remove_prefix(close + 1);
  }
  if (!HasPrefix(s, " into ")) return std::nullopt;
  s.remove_prefix(6);
  if (s.empty() || s.find('\n') != std::string_view::npos) return std::nullopt;
  m.type = s;
  return m;
}

// The mismatch lines of the YAML reader's type-mismatch error; nothing for any other error,
// including that error wrapped inside another.
std::optional<std::vector<std::string>> mismatchLines(const Error& err) {
  const ErrorNode* node = err.Node();
  if (node == nullptr || node->Unwrap().kind() != Unwrapped::Kind::kNone) return std::nullopt;
  const std::string text = node->Text();
  if (!HasPrefix(text, kMismatchHeading)) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string& line : Split(std::string_view(text).substr(kMismatchHeading.size()), "\n")) {
    if (HasPrefix(line, kMismatchIndent)) {
      lines.push_back(line.substr(kMismatchIndent.size()));
    } else if (!lines.empty()) {
      lines.back() += "\n" + line;  // a written text that spans lines stays with its mismatch
    } else {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

using fieldSiteLookup = std::function<std::optional<std::string>(std::string_view line, std::string_view tag)>;

Error describeYAMLDecodeError(const Error& err, const fieldSiteLookup& lookup) {
  auto lines = mismatchLines(err);
  if (!lines) return err;
  std::vector<std::string> sentences;
  for (const std::string& line : *lines) {
    auto m = decodeMismatch(line);
    if (!m) {
      sentences.push_back(line);
      continue;
    }
    std::string sentence = "line " + std::string(m->line);
    if (lookup) {
      if (auto path = lookup(m->line, m->tag)) sentence += " (" + *path + ")";
    }
    sentence += ": " + WrittenWhereExpected(ofYAMLTag(m->tag) + std::string(m->written), OfTypeName(m->type));
    sentences.push_back(std::move(sentence));
  }
  return describedDecodeError(Join(sentences, "; "));
}

// Field paths recorded per (line, short tag) of a value node, in document order.
using fieldSiteIndex = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

void recordFieldSite(const yaml::Node& node, const std::string& path, fieldSiteIndex& index) {
  if (node.kind == yaml::Kind::kAlias) return;
  index[{std::to_string(node.line), node.ShortTag()}].push_back(path);
}

std::string joinKey(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

void collectFieldSites(const yaml::Node& node, const std::string& path, fieldSiteIndex& index) {
  switch (node.kind) {
    case yaml::Kind::kDocument:
      for (const auto& child : node.content) {
        if (child) collectFieldSites(*child, path, index);
      }
      break;
    case yaml::Kind::kSequence:
      for (size_t i = 0; i < node.content.size(); ++i) {
        if (!node.content[i]) continue;
        const std::string itemPath = path + "[" + std::to_string(i) + "]";
        recordFieldSite(*node.content[i], itemPath, index);
        collectFieldSites(*node.content[i], itemPath, index);
      }
      break;
    case yaml::Kind::kMapping:
      for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
        const auto& key = node.content[i];
        const auto& value = node.content[i + 1];
        if (!key || !value) continue;
        const std::string valuePath = joinKey(path, key->value);
        recordFieldSite(*value, valuePath, index);
        collectFieldSites(*value, valuePath, index);
      }
      break;
    default:
      break;
  }
}

std::string describeNonTextKey(const yaml::Node& node, const std::string& path) {
  switch (node.kind) {
    case yaml::Kind::kDocument:
      for (const auto& child : node.content) {
        if (!child) continue;
        if (std::string found = describeNonTextKey(*child, path); !found.empty()) return found;
      }
      break;
    case yaml::Kind::kSequence:
      for (size_t i = 0; i < node.content.size(); ++i) {
        if (!node.content[i]) continue;
        std::string found = describeNonTextKey(*node.content[i], path + "[" + std::to_string(i) + "]");
        if (!found.empty()) return found;
      }
      break;
    case yaml::Kind::kMapping:
      for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
        const yaml::Node* key = node.content[i].get();
        const yaml::Node* value = node.content[i + 1].get();
        if (key == nullptr || value == nullptr) continue;
        if (key->kind == yaml::Kind::kSequence || key->kind == yaml::Kind::kMapping) {
          std::string text = "line " + std::to_string(key->line);
          if (!path.empty()) text += " (" + path + ")";
          return text + ": reading a key: " + WrittenWhereExpected(OfYAMLNode(key), "text");
        }
        if (std::string found = describeNonTextKey(*value, joinKey(path, key->value)); !found.empty()) return found;
      }
      break;
    default:
      break;
  }
  return "";
}

}  // namespace

Error DescribeYAMLDecodeError(const Error& err) { return describeYAMLDecodeError(err, nullptr); }

Error DescribeYAMLDecodeErrorIn(const Error& err, std::string_view document) {
  if (!err) return err;
  const bool invalidKey = HasPrefix(err.Text(), kInvalidKeyPrefix);
  const bool mismatch = mismatchLines(err).has_value();
  if (!invalidKey && !mismatch) return err;

  auto root = yaml::Parse(document);
  if (!root || *root == nullptr) return describeYAMLDecodeError(err, nullptr);

  if (mismatch) {
    fieldSiteIndex index;
    collectFieldSites(**root, "", index);
    return describeYAMLDecodeError(err, [&index](std::string_view line, std::string_view tag) -> std::optional<std::string> {
      auto it = index.find({std::string(line), std::string(tag)});
      if (it == index.end() || it->second.size() != 1) return std::nullopt;
      return it->second.front();
    });
  }
  std::string text = describeNonTextKey(**root, "");
  if (text.empty()) return err;
  return describedDecodeError(std::move(text));
}

}  // namespace vorlane::authoredshape
