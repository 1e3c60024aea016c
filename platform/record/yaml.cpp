#include "platform/record/yaml.h"

#include <bit>
#include <unordered_map>

#include "platform/base/base64.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"
#include "platform/record/repeatedkeys.h"

namespace vorlane::record {

std::string YAMLTypeError::Text() const { return "yaml: unmarshal errors:\n  " + strings::Join(Errors, "\n  "); }

namespace detail {

void yamlTypeMismatch(YAMLDecodeState& s, const yaml::Node& n, std::string_view tagIn, std::string_view type) {
  std::string tag = n.tag.empty() ? std::string(tagIn) : n.tag;
  std::string value;
  if (tag != yaml::kSeqTag && tag != yaml::kMapTag) {
    // Cut by bytes, as the reference does.
    value = n.value.size() > 10 ? " `" + n.value.substr(0, 7) + "...`" : " `" + n.value + "`";
  }
  s.terrors.push_back(Sprintf("line %d: cannot unmarshal %s%s into %s", n.line, yaml::ShortTagOf(tag), value, type));
}

bool yamlDuplicateKeys(YAMLDecodeState& s, const yaml::Node& n) {
  const std::vector<RepeatedKey> repeated = RepeatedKeys(n);
  for (const RepeatedKey& k : repeated) s.terrors.push_back(RepeatedKeyLine(k));
  return !repeated.empty();
}

bool yamlIsMerge(const yaml::Node& n) {
  return n.kind == yaml::Kind::kScalar && n.value == "<<" &&
         (n.tag.empty() || n.tag == "!" || yaml::ShortTagOf(n.tag) == yaml::kMergeTag);
}

namespace {

double allowedAliasRatio(int decodeCount) {
  constexpr int kLow = 400000, kHigh = 4000000;
  if (decodeCount <= kLow) return 0.99;
  if (decodeCount >= kHigh) return 0.10;
  return 0.99 - 0.89 * (double(decodeCount - kLow) / double(kHigh - kLow));
}

}  // namespace

bool yamlCountStep(YAMLDecodeState& s) {
  ++s.decodeCount;
  if (s.aliasDepth > 0) ++s.aliasCount;
  if (s.aliasCount > 100 && s.decodeCount > 1000 &&
      double(s.aliasCount) / double(s.decodeCount) > allowedAliasRatio(s.decodeCount)) {
    return s.fail(New("yaml: document contains excessive aliasing"));
  }
  return true;
}

bool yamlCountNode(YAMLDecodeState& s, const yaml::Node& n) {
  if (!yamlCountStep(s)) return false;
  if (s.aliasDepth > 0 && n.kind == yaml::Kind::kScalar) {
    s.aliasedBytes += n.value.size();
    if (s.aliasedBytes > kMaxAliasedBytes) {
      return s.fail(Errorf("yaml: document contains excessive aliasing: aliases expand to more than %d bytes",
                           kMaxAliasedBytes));
    }
  }
  return true;
}

std::optional<YAMLScalar> yamlResolveScalar(YAMLDecodeState& s, const yaml::Node& n) {
  if (n.IndicatedString()) return YAMLScalar{std::string(yaml::kStrTag), n.value};
  auto r = yaml::Resolve(n.tag, n.value);
  if (!r) {
    s.fail(r.error());
    return std::nullopt;
  }
  if (r->tag == yaml::kBinaryTag) {
    auto data = base64::StdEncoding.DecodeString(std::get<std::string>(r->value));
    if (!data) {
      s.fail(New("yaml: !!binary value contains invalid base64 data"));
      return std::nullopt;
    }
    return YAMLScalar{r->tag, std::string(data->begin(), data->end())};
  }
  return YAMLScalar{std::move(r->tag), std::move(r->value)};
}

std::optional<std::string> yamlKeyIdentity(YAMLDecodeState& s, const yaml::Node& n) {
  if (s.fatal || !yamlCountNode(s, n)) return std::nullopt;
  if (n.kind == yaml::Kind::kAlias) {
    if (n.alias == nullptr || s.aliases.contains(&n)) return std::nullopt;
    s.aliases.insert(&n);
    ++s.aliasDepth;
    auto id = yamlKeyIdentity(s, *n.alias);
    --s.aliasDepth;
    s.aliases.erase(&n);
    return id;
  }
  if (n.kind == yaml::Kind::kZero && n.IsZero()) return "n:";
  if (n.kind != yaml::Kind::kScalar) return std::nullopt;
  std::optional<YAMLScalar> r = yamlResolveScalar(s, n);
  if (!r) return std::nullopt;
  struct Visit {
    std::string operator()(std::monostate) const { return "n:"; }
    std::string operator()(bool b) const { return b ? "b:1" : "b:0"; }
    std::string operator()(int64_t i) const { return "i:" + std::to_string(i); }
    std::string operator()(uint64_t u) const { return "u:" + std::to_string(u); }
    std::string operator()(double f) const { return "f:" + std::to_string(std::bit_cast<uint64_t>(f == 0 ? 0.0 : f)); }
    std::string operator()(const yaml::Timestamp& t) const {
      return Sprintf("t:%d-%d-%d %d:%d:%d.%d %d", t.year, t.month, t.day, t.hour, t.minute, t.second, t.nanosecond,
                     t.offsetSeconds);
    }
    std::string operator()(const std::string& t) const { return "s:" + t; }
  };
  return std::visit(Visit{}, r->value);
}

void yamlMergeKeysOf(YAMLDecodeState& s, const yaml::Node& parent, std::set<std::string>& into) {
  for (size_t i = 0; i + 1 < parent.content.size() && !s.fatal; i += 2) {
    if (auto id = yamlKeyIdentity(s, *parent.content[i])) into.insert(std::move(*id));
  }
}

bool yamlCheckMergeValue(YAMLDecodeState& s, const yaml::Node& merge) {
  auto isMap = [](const yaml::Node& n) {
    if (n.kind == yaml::Kind::kAlias) return n.alias == nullptr || n.alias->kind == yaml::Kind::kMapping;
    return n.kind == yaml::Kind::kMapping;
  };
  bool ok = merge.kind == yaml::Kind::kMapping || merge.kind == yaml::Kind::kAlias ? isMap(merge)
                                                                                   : merge.kind == yaml::Kind::kSequence;
  if (ok && merge.kind == yaml::Kind::kSequence) {
    for (const auto& item : merge.content) ok = ok && isMap(*item);
  }
  if (!ok) return s.fail(New("yaml: map merge requires map or sequence of maps as the value"));
  return true;
}

int64_t yamlFloatToInt(double f) {
  // The processor's truncating conversion: out of range (and not a number) gives the lowest value.
  if (std::isnan(f) || f >= 9223372036854775808.0 || f < -9223372036854775808.0) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(f);
}

uint64_t yamlFloatToUint(double f) {
  // Below 2^63 through the signed conversion (so -1.5 becomes 2^64-1), above it offset by 2^63.
  if (f < 9223372036854775808.0) return static_cast<uint64_t>(yamlFloatToInt(f));
  return static_cast<uint64_t>(yamlFloatToInt(f - 9223372036854775808.0)) | (uint64_t(1) << 63);
}

float yamlNarrow(double f) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Half a unit in the last place above the largest float rounds to infinity.
  constexpr double kOverflow = kMax + 10141204801825835211973625643008.0;  // 2^103
  if (std::isfinite(f) && std::fabs(f) > kMax) {
    if (std::fabs(f) >= kOverflow) return f > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return f > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  return static_cast<float>(f);
}

Error yamlDecodeResult(YAMLDecodeState& s) {
  if (s.fatal) return s.fatal;
  if (!s.terrors.empty()) return Error::Make<YAMLTypeError>(std::move(s.terrors));
  return nullptr;
}

// ---- writing ----

yaml::NodePtr yamlScalarNode(std::string tag, std::string value, yaml::Style style) {
  auto n = std::make_shared<yaml::Node>();
  n->kind = yaml::Kind::kScalar;
  n->tag = std::move(tag);
  n->value = std::move(value);
  n->style = style;
  return n;
}

namespace {

bool isOldBool(std::string_view s) {
  for (std::string_view w : {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "n", "N", "no", "No", "NO", "off", "Off",
                             "OFF"}) {
    if (s == w) return true;
  }
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// YAML 1.1's sexagesimal floats ("1:30.5"), which other readers still take as numbers.
bool isBase60Float(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  if (i >= s.size() || !isDigit(s[i])) return false;
  if (s.find(':') == std::string_view::npos) return false;
  ++i;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    size_t start = i;
    while (i < s.size() && isDigit(s[i]) && i - start < 2) ++i;
    size_t len = i - start;
    if (len == 0) return false;
    if (len == 2 && s[start] > '5') {
      // "[0-5]?[0-9]": two digits need a first one up to 5; else only the last digit counts,
      // which leaves a digit behind that cannot follow.
      return false;
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

}  // namespace

yaml::NodePtr yamlTextNode(const std::string& text) {
  if (!utf8::ValidString(text)) {
    // Left untagged: the writer turns it into !!binary.
    return yamlScalarNode("", text);
  }
  yaml::Style style = yaml::Style::kNone;
  if (text.find('\n') != std::string::npos) {
    style = yaml::Style::kLiteral;
  } else if (yaml::ResolveTag(text) != yaml::kStrTag || isBase60Float(text) || isOldBool(text)) {
    style = yaml::Style::kDoubleQuoted;
  }
  return yamlScalarNode(std::string(yaml::kStrTag), text, style);
}

yaml::NodePtr yamlFloatNode(double f, int bitSize) {
  std::string s = strconv::FormatFloat(f, 'g', -1, bitSize);
  if (s == "+Inf") s = ".inf";
  else if (s == "-Inf") s = "-.inf";
  else if (s == "NaN") s = ".nan";
  std::string tag = yaml::ResolveTag(s);
  return yamlScalarNode(std::move(tag), std::move(s));
}

yaml::NodePtr yamlCollectionNode(yaml::Kind kind) {
  auto n = std::make_shared<yaml::Node>();
  n->kind = kind;
  n->tag = std::string(kind == yaml::Kind::kMapping ? yaml::kMapTag : yaml::kSeqTag);
  return n;
}

}  // namespace detail
}  // namespace vorlane::record
