#include "platform/http/mime.h"

#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/unicode.h"

namespace vorlane::http {

const Error& ErrInvalidMediaParameter() {
  static const Error e = New("mime: invalid media parameter");
  return e;
}

namespace {

bool isTSpecial(char c) { return std::string_view(R"(()<>@,;:\"/[]?=)").find(c) != std::string_view::npos; }
bool isTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && !isTSpecial(c);
}

std::string_view trimLeftSpace(std::string_view s) { return strings::TrimLeftFunc(s, unicode::IsSpace); }

// (token, rest); an empty token when none starts v.
std::pair<std::string_view, std::string_view> consumeToken(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && isTokenChar(v[i])) i++;
  return {v.substr(0, i), v.substr(i)};
}

// A token or a quoted string; ("", v) when neither is there.
std::pair<std::string, std::string_view> consumeValue(std::string_view v) {
  if (v.empty()) return {"", v};
  if (v[0] != '"') {
    auto [tok, rest] = consumeToken(v);
    return {std::string(tok), rest};
  }
  std::string buf;
  for (size_t i = 1; i < v.size(); i++) {
    char r = v[i];
    if (r == '"') return {buf, v.substr(i + 1)};
    // A backslash before anything but a special is taken literally, as browsers send file paths.
    if (r == '\\' && i + 1 < v.size() && isTSpecial(v[i + 1])) {
      buf.push_back(v[i + 1]);
      i++;
      continue;
    }
    if (r == '\r' || r == '\n') return {"", v};
    buf.push_back(r);
  }
  return {"", v};
}

struct Param {
  std::string key, value;
  std::string_view rest;
};

Param consumeMediaParam(std::string_view v) {
  std::string_view rest = trimLeftSpace(v);
  if (!rest.starts_with(';')) return {"", "", v};
  rest = trimLeftSpace(rest.substr(1));
  auto [tok, r1] = consumeToken(rest);
  std::string param = strings::ToLower(tok);
  if (param.empty()) return {"", "", v};
  rest = trimLeftSpace(r1);
  if (!rest.starts_with('=')) return {"", "", v};
  rest = trimLeftSpace(rest.substr(1));
  auto [value, rest2] = consumeValue(rest);
  if (value.empty() && rest2 == rest) return {"", "", v};
  return {param, value, rest2};
}


Result<std::string> percentHexUnescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '%') {
      out.push_back(s[i++]);
      continue;
    }
    if (i + 2 >= s.size() || hex::DigitValue(static_cast<unsigned char>(s[i + 1])) < 0 || hex::DigitValue(static_cast<unsigned char>(s[i + 2])) < 0) {
      return std::unexpected(New("mime: bogus characters after %: " + strconv::Quote(s.substr(i, 3))));
    }
    out.push_back(static_cast<char>(hex::DigitValue(static_cast<unsigned char>(s[i + 1])) << 4 | hex::DigitValue(static_cast<unsigned char>(s[i + 2]))));
    i += 3;
  }
  return out;
}

std::optional<std::string> decode2231Enc(std::string_view v) {
  auto parts = strings::SplitN(v, "'", 3);
  if (parts.size() != 3) return std::nullopt;
  std::string charset = strings::ToLower(parts[0]);
  if (charset.empty() || (charset != "us-ascii" && charset != "utf-8")) return std::nullopt;
  auto dec = percentHexUnescape(parts[2]);
  if (!dec) return std::nullopt;
  return *dec;
}

Error checkMediaTypeDisposition(std::string_view s) {
  auto [typ, rest] = consumeToken(s);
  if (typ.empty()) return New("mime: no media type");
  if (rest.empty()) return Error();
  if (!rest.starts_with('/')) return New("mime: expected slash after first token");
  auto [sub, rest2] = consumeToken(rest.substr(1));
  if (sub.empty()) return New("mime: expected token after slash");
  if (!rest2.empty()) return New("mime: unexpected content after media subtype");
  return Error();
}

}  // namespace

MediaTypeResult ParseMediaType(std::string_view v) {
  MediaTypeResult out;
  std::string_view base = v.substr(0, v.find(';'));
  std::string type(strings::TrimSpace(strings::ToLower(base)));
  if (Error e = checkMediaTypeDisposition(type)) {
    out.err = e;
    return out;
  }
  out.value.Type = type;
  std::map<std::string, std::string>& params = out.value.Params;
  std::map<std::string, std::map<std::string, std::string>> continuation;
  v.remove_prefix(base.size());
  while (!v.empty()) {
    v = trimLeftSpace(v);
    if (v.empty()) break;
    Param p = consumeMediaParam(v);
    if (p.key.empty()) {
      if (strings::TrimSpace(p.rest) == ";") break;  // a trailing semicolon is no error
      out.value.Params.clear();
      out.err = ErrInvalidMediaParameter();
      return out;
    }
    std::map<std::string, std::string>* pmap = &params;
    if (size_t star = p.key.find('*'); star != std::string::npos) pmap = &continuation[p.key.substr(0, star)];
    if (pmap->count(p.key) > 0) {
      out.value = MediaType{};
      out.err = New("mime: duplicate parameter name");
      return out;
    }
    (*pmap)[p.key] = p.value;
    v = p.rest;
  }
  for (const auto& [key, pieces] : continuation) {
    if (auto it = pieces.find(key + "*"); it != pieces.end()) {
      if (auto dec = decode2231Enc(it->second)) params[key] = *dec;
      continue;
    }
    std::string buf;
    bool valid = false;
    for (int n = 0;; n++) {
      std::string simple = key + "*" + std::to_string(n);
      if (auto it = pieces.find(simple); it != pieces.end()) {
        valid = true;
        buf += it->second;
        continue;
      }
      auto it = pieces.find(simple + "*");
      if (it == pieces.end()) break;
      valid = true;
      if (n == 0) {
        if (auto dec = decode2231Enc(it->second)) buf += *dec;
      } else {
        auto dec = percentHexUnescape(it->second);
        if (dec) buf += *dec;
      }
    }
    if (valid) params[key] = buf;
  }
  return out;
}

}  // namespace vorlane::http
