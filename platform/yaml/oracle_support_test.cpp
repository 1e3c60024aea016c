#include "platform/yaml/oracle_support_test.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "platform/testsupport/peer.h"
#include "platform/base/utf8.h"
#include "platform/json/value.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/parse.h"
#include "platform/yaml/parser.h"
#include "platform/yaml/reader.h"

namespace vorlane::yaml::testsupport {
namespace {

namespace fs = std::filesystem;

// --- the dump: the same bytes as the reference program writes ----------------------------------

void quote(std::string& out, const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::kZero: return "zero";
    case Kind::kDocument: return "document";
    case Kind::kSequence: return "sequence";
    case Kind::kMapping: return "mapping";
    case Kind::kScalar: return "scalar";
    case Kind::kAlias: return "alias";
  }
  return nullptr;
}

constexpr std::pair<Style, const char*> kStyleNames[] = {
    {Style::kTagged, "tagged"}, {Style::kDoubleQuoted, "double"}, {Style::kSingleQuoted, "single"},
    {Style::kLiteral, "literal"}, {Style::kFolded, "folded"},     {Style::kFlow, "flow"},
};

std::string styleText(Style s) {
  std::string out;
  uint32_t rest = static_cast<uint32_t>(s);
  for (auto [flag, name] : kStyleNames) {
    if (Has(s, flag)) {
      if (!out.empty()) out.push_back(' ');
      out += name;
      rest &= ~static_cast<uint32_t>(flag);
    }
  }
  if (rest != 0) {
    if (!out.empty()) out.push_back(' ');
    out += std::to_string(rest);
  }
  return out;
}

using Ids = std::unordered_map<const Node*, int>;

void number(const Node& n, Ids& ids) {
  if (ids.contains(&n)) return;
  int id = static_cast<int>(ids.size());
  ids[&n] = id;
  for (const NodePtr& c : n.content) number(*c, ids);
}

void dumpNode(std::string& out, const Node& n, const Ids& ids, int depth) {
  out.append(2 * depth, ' ');
  out += "{\"id\":" + std::to_string(ids.at(&n)) + ",\"kind\":";
  const char* kind = kindName(n.kind);
  quote(out, kind ? kind : std::to_string(static_cast<uint32_t>(n.kind)));
  out += ",\"style\":";
  quote(out, styleText(n.style));
  out += ",\"tag\":";
  quote(out, n.tag);
  out += ",\"value\":";
  quote(out, n.value);
  out += ",\"anchor\":";
  quote(out, n.anchor);
  out += ",\"alias\":";
  if (n.alias == nullptr) {
    out += "null";
  } else if (auto it = ids.find(n.alias); it != ids.end()) {
    out += std::to_string(it->second);
  } else {
    out += "-1";
  }
  out += ",\"headComment\":";
  quote(out, n.headComment);
  out += ",\"lineComment\":";
  quote(out, n.lineComment);
  out += ",\"footComment\":";
  quote(out, n.footComment);
  out += ",\"line\":" + std::to_string(n.line) + ",\"column\":" + std::to_string(n.column) + ",\"content\":[";
  if (!n.content.empty()) {
    out.push_back('\n');
    for (size_t i = 0; i < n.content.size(); ++i) {
      if (i > 0) out += ",\n";
      dumpNode(out, *n.content[i], ids, depth + 1);
    }
    out.push_back('\n');
    out.append(2 * depth, ' ');
  }
  out += "]}";
}

// --- a small reader for the dump's JSON -------------------------------------------------------

struct JValue {
  enum class Type { kNull, kNumber, kString, kArray, kObject } type = Type::kNull;
  long long number = 0;
  std::string text;
  std::vector<JValue> items;
  std::vector<std::pair<std::string, JValue>> members;

  const JValue* Member(const std::string& name) const {
    for (const auto& [k, v] : members) {
      if (k == name) return &v;
    }
    return nullptr;
  }
};

// A dump as the small tree the rebuilding walks; false when it is not JSON or holds a number that
// is not an integer.
bool readDump(const std::string& text, JValue& out) {
  Result<json::Value> parsed = json::Value::Parse(text);
  if (!parsed) return false;
  auto convert = [](auto& self, const json::Value& v, JValue& o) -> bool {
    switch (v.kind()) {
      case json::Value::Kind::kNull: o.type = JValue::Type::kNull; return true;
      case json::Value::Kind::kBool: return false;
      case json::Value::Kind::kNumber: {
        o.type = JValue::Type::kNumber;
        const std::string& t = v.NumberText();
        return std::from_chars(t.data(), t.data() + t.size(), o.number).ptr == t.data() + t.size();
      }
      case json::Value::Kind::kString:
        o.type = JValue::Type::kString;
        o.text = v.StringValue();
        return true;
      case json::Value::Kind::kArray:
        o.type = JValue::Type::kArray;
        for (const json::Value& item : v.Items()) {
          o.items.emplace_back();
          if (!self(self, item, o.items.back())) return false;
        }
        return true;
      case json::Value::Kind::kObject:
        o.type = JValue::Type::kObject;
        for (const json::Member& m : v.Members()) {
          o.members.emplace_back(m.Key, JValue{});
          if (!self(self, m.Val, o.members.back().second)) return false;
        }
        return true;
    }
    return false;
  };
  return convert(convert, *parsed, out);
}

std::string text(const JValue& o, const char* name) {
  const JValue* v = o.Member(name);
  return v ? v->text : std::string();
}
int num(const JValue& o, const char* name) {
  const JValue* v = o.Member(name);
  return v ? static_cast<int>(v->number) : 0;
}

bool build(const JValue& j, NodePtr& out, std::map<int, Node*>& byId, std::vector<std::pair<Node*, int>>& aliases) {
  if (j.type != JValue::Type::kObject) return false;
  auto n = std::make_shared<Node>();
  std::string kind = text(j, "kind");
  bool known = false;
  for (Kind k : {Kind::kZero, Kind::kDocument, Kind::kSequence, Kind::kMapping, Kind::kScalar, Kind::kAlias}) {
    if (kind == kindName(k)) {
      n->kind = k;
      known = true;
    }
  }
  if (!known) {
    uint32_t k = 0;
    if (std::from_chars(kind.data(), kind.data() + kind.size(), k).ptr != kind.data() + kind.size()) return false;
    n->kind = static_cast<Kind>(k);
  }
  std::istringstream styles(text(j, "style"));
  for (std::string part; styles >> part;) {
    bool found = false;
    for (auto [flag, name] : kStyleNames) {
      if (part == name) {
        n->style = n->style | flag;
        found = true;
      }
    }
    if (!found) return false;
  }
  n->tag = text(j, "tag");
  n->value = text(j, "value");
  n->anchor = text(j, "anchor");
  n->headComment = text(j, "headComment");
  n->lineComment = text(j, "lineComment");
  n->footComment = text(j, "footComment");
  n->line = num(j, "line");
  n->column = num(j, "column");
  if (const JValue* a = j.Member("alias"); a && a->type == JValue::Type::kNumber) {
    aliases.emplace_back(n.get(), static_cast<int>(a->number));
  }
  byId[num(j, "id")] = n.get();
  if (const JValue* c = j.Member("content")) {
    for (const JValue& item : c->items) {
      NodePtr child;
      if (!build(item, child, byId, aliases)) return false;
      n->content.push_back(std::move(child));
    }
  }
  out = std::move(n);
  return true;
}

}  // namespace

size_t OracleBatch::Add(const std::string& mode, int indent, const std::string& body) {
  input_ += mode + " " + std::to_string(indent) + " " + std::to_string(body.size()) + "\n" + body;
  return count_++;
}

bool OracleBatch::Run() {
  std::optional<std::string> out = vorlane::testsupport::RunWithInput(VORLANE_BINARY_DIR "/oracles/yaml", input_);
  if (!out) return false;
  answers_.clear();
  size_t pos = 0;
  while (pos < out->size()) {
    size_t nl = out->find('\n', pos);
    if (nl == std::string::npos) return false;
    size_t len = 0;
    if (std::from_chars(out->data() + pos, out->data() + nl, len).ptr != out->data() + nl) return false;
    answers_.push_back(out->substr(nl + 1, len));
    pos = nl + 1 + len;
  }
  return answers_.size() == count_;
}

std::string Dump(const std::vector<NodePtr>& documents, const std::string& error) {
  Ids ids;
  for (const NodePtr& d : documents) number(*d, ids);
  std::string out = "{\"documents\":[";
  for (size_t i = 0; i < documents.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('\n');
    dumpNode(out, *documents[i], ids, 1);
  }
  out += "\n],\"error\":";
  quote(out, error);
  out += "}\n";
  return out;
}

std::optional<std::vector<NodePtr>> LoadDump(const std::string& dump) {
  JValue root;
  if (!readDump(dump, root) || root.type != JValue::Type::kObject) return std::nullopt;
  const JValue* docs = root.Member("documents");
  if (docs == nullptr) return std::nullopt;
  std::map<int, Node*> byId;
  std::vector<std::pair<Node*, int>> aliases;
  std::vector<NodePtr> out;
  for (const JValue& d : docs->items) {
    NodePtr n;
    if (!build(d, n, byId, aliases)) return std::nullopt;
    out.push_back(std::move(n));
  }
  for (auto [node, id] : aliases) {
    auto it = byId.find(id);
    node->alias = it == byId.end() ? nullptr : it->second;
  }
  return out;
}

std::string DumpError(const std::string& dump) {
  JValue root;
  if (!readDump(dump, root)) return "bad dump";
  return text(root, "error");
}

std::vector<SuiteCase> SuiteCases() {
  std::vector<SuiteCase> cases;
  const fs::path root = fs::path(VORLANE_TESTDATA_DIR) / "yaml-test-suite";
  auto readCase = [&](const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (!fs::exists(dir / "in.yaml", ec)) return false;
    auto read = [](const fs::path& path) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    };
    cases.push_back({name, read(dir / "in.yaml"), fs::exists(dir / "error", ec), read(dir / "test.event")});
    return true;
  };
  std::error_code ec;
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.is_directory(ec)) dirs.push_back(entry.path());
  }
  std::sort(dirs.begin(), dirs.end());
  for (const fs::path& dir : dirs) {
    std::string name = dir.filename().string();
    if (name == "name" || name == "tags") continue;  // indexes of the cases, not cases
    if (readCase(dir, name)) continue;
    std::vector<fs::path> subs;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_directory(ec)) subs.push_back(entry.path());
    }
    std::sort(subs.begin(), subs.end());
    for (const fs::path& sub : subs) readCase(sub, name + "/" + sub.filename().string());
  }
  return cases;
}

namespace {

bool isBreakAt(std::string_view s, size_t i) {
  s.remove_prefix(std::min(i, s.size()));
  return s.starts_with('\n') || s.starts_with('\r') || s.starts_with("\xc2\x85") || s.starts_with("\xe2\x80\xa8") ||
         s.starts_with("\xe2\x80\xa9");
}

bool startsWithBreak(const Node& n) {
  if (n.kind == Kind::kScalar) return isBreakAt(n.value, 0);
  if (n.kind == Kind::kAlias) return false;
  return std::any_of(n.content.begin(), n.content.end(), [](const NodePtr& c) { return startsWithBreak(*c); });
}

}  // namespace

// Whether the line of text that ends at end is a block scalar's header with no comment: it ends in
// "|" or ">" with an optional indentation digit and chomping sign.
bool endsInBlockHeader(const std::string& text, size_t end) {
  size_t i = end;
  if (i > 0 && (text[i - 1] == '-' || text[i - 1] == '+')) --i;
  if (i > 0 && text[i - 1] >= '1' && text[i - 1] <= '9') --i;
  return i > 0 && (text[i - 1] == '|' || text[i - 1] == '>') && (i == 1 || text[i - 2] == ' ' || text[i - 2] == '\n');
}

bool ReferenceLosesLeadingBreak(const std::vector<NodePtr>& documents, const std::string& ours,
                                const std::string& theirs) {
  if (std::none_of(documents.begin(), documents.end(), [](const NodePtr& d) { return startsWithBreak(*d); })) {
    return false;
  }
  // Ours must be the reference's bytes with a line break added after some block headers that are
  // followed by a line break, and nothing else.
  size_t i = 0, j = 0;
  bool added = false;
  while (i < ours.size()) {
    if (ours[i] == '\n' && isBreakAt(ours, i + 1) && endsInBlockHeader(ours, i)) {
      ++i;
      added = true;
    } else if (j < theirs.size() && ours[i] == theirs[j]) {
      ++i, ++j;
    } else {
      return false;
    }
  }
  return added && j == theirs.size();
}

Comparison CompareWithReference(const std::string& input, const std::string& refDump, const std::string& refEncoding) {
  Result<std::vector<NodePtr>> docs = ParseStream(input);
  std::string refError = DumpError(refDump);
  if (!docs || !refError.empty()) {
    std::string ours = docs ? "(read without error)" : docs.error().Text();
    std::string theirs = refError.empty() ? "(read without error)" : refError;
    if (docs.has_value() != refError.empty()) return {"acceptance", ours, theirs};
    if (ours != theirs) return {"error", ours, theirs};
    // The failure is placed on the line the text names (the reference's parser counts from 0).
    if (const auto* e = As<SyntaxError>(docs.error()); e != nullptr && e->TextLine > 0) {
      const int want = e->TextLine + (e->ParserFailure ? 1 : 0);
      if (e->ReportedLine() != want) {
        return {"placement", "line " + std::to_string(e->ReportedLine()), "line " + std::to_string(want)};
      }
    }
    return {};
  }
  std::string dump = Dump(*docs, "");
  if (dump != refDump) return {"tree", dump, refDump};
  Result<std::string> enc = EncodeStream(*docs, kDefaultIndent);
  std::string ours = enc ? "ok\n" + *enc : "error\n" + enc.error().Text();
  if (ours != refEncoding && !ReferenceLosesLeadingBreak(*docs, ours, refEncoding)) {
    return {"encoding", ours, refEncoding};
  }
  return {};
}

std::string NotedReferenceProblem(const std::string& input) {
  std::string text;
  detail::ReaderError rerr;
  if (!detail::DecodeInput(input.empty() ? std::string_view("\n") : std::string_view(input), text, rerr)) return "";
  detail::Parser parser(std::move(text));
  detail::Event e;
  while (parser.Next(e) && e.type != detail::EventType::kStreamEnd && e.type != detail::EventType::kNone) {
  }
  return parser.referenceFailure().set ? parser.referenceFailure().problem : "";
}

std::string ProblemOf(const std::string& errorText) {
  std::string_view s = errorText;
  if (s.starts_with("yaml: ")) s.remove_prefix(6);
  if (s.starts_with("line ")) {
    size_t colon = s.find(": ");
    if (colon != std::string_view::npos) s.remove_prefix(colon + 2);
  }
  return std::string(s);
}

std::map<std::string, std::string> ReadList(const std::string& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(std::string(VORLANE_SOURCE_DIR) + "/platform/yaml/testdata/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    out[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  return out;
}

size_t MutationGen::place(const std::string& s) {
  size_t at = pick(s.size() + 1);
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

void MutationGen::edit(std::string& s) {
  static const char* const kMarks[] = {"{", "}", "[", "]", ",", ":", "-", "?", "&", "*", "!", "|", ">",
                                       "#", "%", "@", "`", "\t", "\xef\xbb\xbf", "\n", " ", ": ", "- "};
  // Line starts, for the edits that work on lines.
  std::vector<size_t> lines{0};
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '\n') lines.push_back(i + 1);
  }
  auto lineEnd = [&](size_t start) {
    size_t e = s.find('\n', start);
    return e == std::string::npos ? s.size() : e;
  };
  switch (pick(8)) {
    case 0:
    case 1:
    case 2: {  // insert an indicator, a tab, a byte order mark or a break
      s.insert(place(s), kMarks[pick(std::size(kMarks))]);
      return;
    }
    case 3: {  // delete one of them
      std::vector<size_t> at;
      for (size_t i = 0; i < s.size(); ++i) {
        if (std::string_view("{}[],:-?&*!|>#%@`\t\n").find(s[i]) != std::string_view::npos) at.push_back(i);
        if (s.compare(i, 3, "\xef\xbb\xbf") == 0) at.push_back(i);
      }
      if (at.empty()) return;
      size_t i = at[pick(at.size())];
      s.erase(i, s.compare(i, 3, "\xef\xbb\xbf") == 0 ? 3 : 1);
      return;
    }
    case 4: {  // dedent a comment line, or add one at a random indentation
      std::vector<size_t> comments;
      for (size_t start : lines) {
        size_t k = start;
        while (k < s.size() && s[k] == ' ') ++k;
        if (k > start && k < s.size() && s[k] == '#') comments.push_back(start);
      }
      if (!comments.empty() && pick(3) != 0) {
        size_t start = comments[pick(comments.size())];
        size_t spaces = 0;
        while (s[start + spaces] == ' ') ++spaces;
        s.erase(start, 1 + pick(spaces));
      } else {
        static const char* const kComments[] = {"# n", "#", "# a: b", "# - x", "#{{ c }}"};
        s.insert(lines[pick(lines.size())], std::string(pick(9), ' ') + kComments[pick(std::size(kComments))] + "\n");
      }
      return;
    }
    case 5: {  // wrap a line in a template action or comment
      size_t start = lines[pick(lines.size())], end = lineEnd(start);
      size_t k = start;
      while (k < end && s[k] == ' ') ++k;
      static const char* const kOpen[] = {"{{ ", "{{- ", "{{/* ", "{{- /* "};
      static const char* const kClose[] = {" }}", " -}}", " */}}", " */ -}}"};
      size_t w = pick(std::size(kOpen));
      s.insert(end, kClose[w]);
      s.insert(k, kOpen[w]);
      return;
    }
    case 6: {  // a template action line
      static const char* const kActions[] = {"{{- if .Values.enabled }}", "{{- end }}", "{{ end }}",
                                             "{{- include \"x.labels\" . | nindent 4 }}", "{{/* note */}}",
                                             "{{- toYaml .Values.extra | nindent 2 }}", "{{- with .Values.x }}"};
      s.insert(lines[pick(lines.size())], std::string(pick(5) * 2, ' ') + kActions[pick(std::size(kActions))] + "\n");
      return;
    }
    default: {  // a template action inside a line
      static const char* const kValues[] = {"{{ .Values.x }}", "\"{{ .Values.x }}\"", "{{ .Values.x | quote }}",
                                            "{{- .Values.x -}}", "{{/* c */}}"};
      s.insert(place(s), kValues[pick(std::size(kValues))]);
      return;
    }
  }
}

std::string MutationGen::Next() {
  std::string s = sources_[pick(sources_.size())];
  size_t edits = 1 + pick(3);
  for (size_t i = 0; i < edits; ++i) edit(s);
  return s;
}

}  // namespace vorlane::yaml::testsupport
