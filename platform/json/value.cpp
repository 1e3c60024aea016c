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
  Value value;
  std::string key;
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

Result<Value> Value::Parse(std::string_view text, int maxDepth) {
  ReaderOptions opt;
  opt.NumbersAsText = true;
  opt.MaxDepth = maxDepth;
  Reader r(text, opt);
  std::vector<Frame> stack;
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
        stack.push_back(Frame{MakeObject(), {}, nullptr});
        continue;
      case TokenKind::kBeginArray:
        stack.push_back(Frame{MakeArray(), {}, nullptr});
        continue;
      case TokenKind::kEndObject:
      case TokenKind::kEndArray:
        v = std::move(stack.back().value);
        stack.pop_back();
        break;
      case TokenKind::kString:
        if (t->IsKey) {
          Frame& f = stack.back();
          Object& obj = std::get<Object>(f.value.v_);
          bool dup = false;
          if (f.keys) {
            dup = !f.keys->emplace(t->Text).second;
          } else {
            for (const Member& m : obj) {
              if (m.Key == t->Text) {
                dup = true;
                break;
              }
            }
            if (!dup && obj.size() >= kLinearKeyScan) {
              f.keys = std::make_unique<std::unordered_set<std::string>>();
              for (const Member& m : obj) f.keys->insert(m.Key);
              f.keys->emplace(t->Text);
            }
          }
          if (dup) return std::unexpected(Error::Make<DuplicateKeyError>(std::string(t->Text), t->Offset));
          f.key.assign(t->Text);
          continue;
        }
        v.v_ = std::string(t->Text);
        break;
      case TokenKind::kNumber: v.v_ = NumberLiteral{std::string(t->Text)}; break;
      case TokenKind::kTrue: v.v_ = true; break;
      case TokenKind::kFalse: v.v_ = false; break;
      case TokenKind::kNull: break;
    }
    if (stack.empty()) {
      result = std::move(v);
      break;
    }
    Frame& f = stack.back();
    if (f.value.kind() == Kind::kArray) {
      std::get<Array>(f.value.v_).push_back(std::move(v));
    } else {
      std::get<Object>(f.value.v_).push_back(Member{std::move(f.key), std::move(v)});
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
