#include "platform/json/value.h"

#include <memory>
#include <unordered_set>

#include "platform/json/errors.h"
#include "platform/json/writer.h"

namespace vorlane::json {

namespace {

// Objects up to this size look for a repeated key by a plain scan; bigger ones keep a set.
constexpr size_t kLinearKeyScan = 16;

struct Frame {
  bool object;
  size_t start;  // where the container's items or members begin on their stack
  std::unique_ptr<std::unordered_set<std::string>> keys;
};

}  // namespace

Value Value::Bool(bool b) {
  Value v;
  v.v_ = b;
  return v;
}

Result<Value> Value::Number(std::string_view literal) {
  ReaderOptions opt;
  opt.NumbersAsText = true;
  Reader r(literal, opt);
  auto t = r.Next();
  if (!t || t->Kind != TokenKind::kNumber || t->Raw.size() != literal.size()) {
    return std::unexpected(Errorf("json: invalid number literal %q", std::string(literal)));
  }
  Value v;
  v.v_ = NumberLiteral{std::string(literal)};
  return v;
}

Value Value::Int(int64_t i) {
  Value v;
  std::string s;
  AppendInt(s, i);
  v.v_ = NumberLiteral{std::move(s)};
  return v;
}

Result<Value> Value::Float(double f) {
  std::string s;
  if (Error err = AppendFloat(s, f)) return std::unexpected(err);
  Value v;
  v.v_ = NumberLiteral{std::move(s)};
  return v;
}

Value Value::String(std::string s) {
  Value v;
  v.v_ = std::move(s);
  return v;
}

Value Value::MakeArray(Array items) {
  Value v;
  v.v_ = std::move(items);
  return v;
}

Value Value::MakeObject() {
  Value v;
  v.v_ = Object{};
  return v;
}

bool Value::BoolValue() const {
  if (kind() != Kind::kBool) Fatal("json: BoolValue of a value that is not a bool");
  return std::get<bool>(v_);
}

const std::string& Value::NumberText() const {
  if (kind() != Kind::kNumber) Fatal("json: NumberText of a value that is not a number");
  return std::get<NumberLiteral>(v_).text;
}

const std::string& Value::StringValue() const {
  if (kind() != Kind::kString) Fatal("json: StringValue of a value that is not a string");
  return std::get<std::string>(v_);
}

const Value::Array& Value::Items() const {
  if (kind() != Kind::kArray) Fatal("json: Items of a value that is not an array");
  return std::get<Array>(v_);
}

Value::Array& Value::Items() {
  if (kind() != Kind::kArray) Fatal("json: Items of a value that is not an array");
  return std::get<Array>(v_);
}

const Value::Object& Value::Members() const {
  if (kind() != Kind::kObject) Fatal("json: Members of a value that is not an object");
  return std::get<Object>(v_);
}

Value::Object& Value::Members() {
  if (kind() != Kind::kObject) Fatal("json: Members of a value that is not an object");
  return std::get<Object>(v_);
}

const Value* Value::Find(std::string_view key) const {
  if (kind() != Kind::kObject) return nullptr;
  for (const Member& m : std::get<Object>(v_)) {
    if (m.Key == key) return &m.Val;
  }
  return nullptr;
}

Error Value::Add(std::string key, Value v) {
  Object& obj = Members();
  if (Find(key) != nullptr) return Error::Make<DuplicateKeyError>(std::move(key), -1);
  obj.push_back(Member{std::move(key), std::move(v)});
  return nullptr;
}

void Value::Put(std::string key, Value v) {
  if (Error err = Add(std::move(key), std::move(v))) Fatal("json: Put: " + err.Text());
}

Result<Value> Value::Parse(std::string_view text, int maxDepth) {
  ReaderOptions opt;
  opt.NumbersAsText = true;
  opt.MaxDepth = maxDepth;
  Reader r(text, opt);
  // Items and members of the open containers wait on two shared stacks and move into a vector of
  // exactly their size when their container closes: one allocation per container.
  std::vector<Frame> frames;
  std::vector<Value> items;
  std::vector<Member> members;
  Value result;
  auto endError = [&] { return Error::Make<SyntaxError>("unexpected end of JSON input", static_cast<int64_t>(text.size())); };
  for (;;) {
    auto t = r.Next();
    if (!t) {
      if (t.error() == ErrEndOfInput()) return std::unexpected(endError());
      return std::unexpected(t.error());
    }
    Value v;
    switch (t->Kind) {
      case TokenKind::kBeginObject:
        frames.push_back(Frame{true, members.size(), nullptr});
        continue;
      case TokenKind::kBeginArray:
        frames.push_back(Frame{false, items.size(), nullptr});
        continue;
      case TokenKind::kEndObject: {
        const size_t from = frames.back().start;
        Object obj;
        obj.reserve(members.size() - from);
        for (size_t i = from; i < members.size(); ++i) obj.push_back(std::move(members[i]));
        members.resize(from);
        v.v_ = std::move(obj);
        frames.pop_back();
        break;
      }
      case TokenKind::kEndArray: {
        const size_t from = frames.back().start;
        Array arr;
        arr.reserve(items.size() - from);
        for (size_t i = from; i < items.size(); ++i) arr.push_back(std::move(items[i]));
        items.resize(from);
        v.v_ = std::move(arr);
        frames.pop_back();
        break;
      }
      case TokenKind::kString:
        if (t->IsKey) {
          Frame& f = frames.back();
          const size_t count = members.size() - f.start;
          bool dup = false;
          if (f.keys) {
            dup = !f.keys->emplace(t->Text).second;
          } else {
            for (size_t i = f.start; i < members.size(); ++i) {
              if (members[i].Key == t->Text) {
                dup = true;
                break;
              }
            }
            if (!dup && count >= kLinearKeyScan) {
              f.keys = std::make_unique<std::unordered_set<std::string>>();
              for (size_t i = f.start; i < members.size(); ++i) f.keys->insert(members[i].Key);
              f.keys->emplace(t->Text);
            }
          }
          if (dup) return std::unexpected(Error::Make<DuplicateKeyError>(std::string(t->Text), t->Offset));
          members.push_back(Member{std::string(t->Text), Value()});
          continue;
        }
        v.v_ = std::string(t->Text);
        break;
      case TokenKind::kNumber: v.v_ = NumberLiteral{std::string(t->Text)}; break;
      case TokenKind::kTrue: v.v_ = true; break;
      case TokenKind::kFalse: v.v_ = false; break;
      case TokenKind::kNull: break;
    }
    if (frames.empty()) {
      result = std::move(v);
      break;
    }
    if (frames.back().object) {
      members.back().Val = std::move(v);
    } else {
      items.push_back(std::move(v));
    }
  }
  if (r.Peek()) return std::unexpected(Error::Make<SyntaxError>("unexpected data after top-level value", r.Offset()));
  return result;
}

void Value::AppendJSON(std::string& out, bool escapeHTML) const {
  switch (kind()) {
    case Kind::kNull: out += "null"; return;
    case Kind::kBool: out += std::get<bool>(v_) ? "true" : "false"; return;
    case Kind::kNumber: out += std::get<NumberLiteral>(v_).text; return;
    case Kind::kString: AppendString(out, std::get<std::string>(v_), escapeHTML); return;
    case Kind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : std::get<Array>(v_)) {
        if (!first) out.push_back(',');
        first = false;
        item.AppendJSON(out, escapeHTML);
      }
      out.push_back(']');
      return;
    }
    case Kind::kObject: {
      out.push_back('{');
      bool first = true;
      for (const Member& m : std::get<Object>(v_)) {
        if (!first) out.push_back(',');
        first = false;
        AppendString(out, m.Key, escapeHTML);
        out.push_back(':');
        m.Val.AppendJSON(out, escapeHTML);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string Value::JSON() const {
  std::string out;
  AppendJSON(out);
  return out;
}

std::string Value::Indented() const {
  std::string compact;
  AppendJSON(compact, false);
  std::string out = IndentCompact(compact, "", "  ");
  out += '\n';
  return out;
}

Error Value::UnmarshalJSON(std::string_view text) {
  auto v = Parse(text);
  if (!v) return v.error();
  *this = std::move(*v);
  return nullptr;
}

bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

}  // namespace vorlane::json
