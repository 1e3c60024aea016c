#include "pkg/types/orderedmap.h"

namespace vorlane::types {

namespace detail {

Error depthExceeded() {
  return Errorf("%w: it is read at most %d levels deep", ErrOrderedMapDecodeDepthExceeded(), kMaxDecodeDepth);
}

Result<Any> decodeJSONAny(std::string_view raw, int depth) {
  if (depth > kMaxDecodeDepth) return std::unexpected(depthExceeded());
  std::string_view text = strings::TrimSpace(raw);
  if (text.empty()) return std::unexpected(New("a JSON value is empty"));
  switch (text.front()) {
    case '"':
    case 't':
    case 'f':
    case 'n': {
      json::Reader r(text);
      auto tok = r.Next();
      if (!tok) return std::unexpected(tok.error());
      switch (tok->Kind) {
        case json::TokenKind::kString: return Any(std::string(tok->Text));
        case json::TokenKind::kTrue: return Any(true);
        case json::TokenKind::kFalse: return Any(false);
        default: return Any();
      }
    }
    case '[': {
      json::ReaderOptions opts;
      opts.NumbersAsText = true;
      json::Reader r(text, opts);
      if (auto open = r.Next(); !open) return std::unexpected(open.error());
      // Cut every element first so that the list is sized once.
      std::vector<std::string_view> elems;
      while (r.More()) {
        auto el = r.RawValue();
        if (!el) return std::unexpected(el.error());
        elems.push_back(*el);
      }
      if (auto close = r.Next(); !close) return std::unexpected(close.error());
      List list;
      list.reserve(elems.size());
      for (std::string_view el : elems) {
        auto v = decodeJSONAny(el, depth + 1);
        if (!v) return v;
        list.push_back(std::move(*v));
      }
      return Any(std::move(list));
    }
    case '{': {
      MapRef m = NewOrderedMap<Any>();
      if (Error err = m->unmarshalJSONWithDepth(text, depth)) return std::unexpected(err);
      return Any(std::move(m));
    }
    default: {
      json::ReaderOptions opts;
      opts.NumbersAsText = true;
      json::Reader r(text, opts);
      auto tok = r.Next();
      if (!tok) return std::unexpected(Errorf("reading a JSON number: %w", tok.error()));
      if (tok->Kind != json::TokenKind::kNumber) {
        return std::unexpected(Errorf("reading a JSON number: %w", New(Sprintf("found %v", *tok))));
      }
      return Any(NumberText{std::string(tok->Text)});
    }
  }
}

namespace {

void append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

// A point in time as Go writes a time.Time: RFC 3339 with the fraction's trailing zeros cut.
std::string formatTimestamp(const Timestamp& t) {
  std::string out;
  append2(out, t.year / 100);
  append2(out, t.year % 100);
  out.push_back('-');
  append2(out, t.month);
  out.push_back('-');
  append2(out, t.day);
  out.push_back('T');
  append2(out, t.hour);
  out.push_back(':');
  append2(out, t.minute);
  out.push_back(':');
  append2(out, t.second);
  if (t.nanosecond != 0) {
    std::string frac = Sprintf("%09d", t.nanosecond);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (t.offsetSeconds == 0) {
    out.push_back('Z');
  } else {
    int off = t.offsetSeconds;
    out.push_back(off < 0 ? '-' : '+');
    if (off < 0) off = -off;
    append2(out, off / 3600);
    out.push_back(':');
    append2(out, off / 60 % 60);
  }
  return out;
}

Error appendJSONAny(std::string& out, const Any& v) {
  return std::visit(
      [&](const auto& x) -> Error {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          json::AppendInt(out, x);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          json::AppendUint(out, x);
        } else if constexpr (std::is_same_v<T, double>) {
          return json::AppendFloat(out, x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          json::AppendString(out, x, true);
        } else if constexpr (std::is_same_v<T, Timestamp>) {
          json::AppendString(out, formatTimestamp(x), true);
        } else if constexpr (std::is_same_v<T, NumberText>) {
          out += x.Text;
        } else if constexpr (std::is_same_v<T, List>) {
          out.push_back('[');
          for (size_t i = 0; i < x.size(); ++i) {
            if (i > 0) out.push_back(',');
            if (Error err = appendJSONAny(out, x[i])) return err;
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, MapRef>) {
          if (!x) {
            out += "null";
          } else {
            auto text = x->MarshalJSON();
            if (!text) return text.error();
            out += *text;
          }
        } else {
          static_assert(std::is_same_v<T, PlainMap>);
          out.push_back('{');
          bool first = true;
          for (const auto& [k, e] : x) {
            if (!first) out.push_back(',');
            first = false;
            json::AppendString(out, k, true);
            out.push_back(':');
            if (Error err = appendJSONAny(out, e)) return err;
          }
          out.push_back('}');
        }
        return nullptr;
      },
      v.Value());
}

}  // namespace detail

Result<std::string> MarshalJSONAny(const Any& v) {
  std::string out;
  if (Error err = detail::appendJSONAny(out, v)) return std::unexpected(err);
  return out;
}

}  // namespace vorlane::types
