// The string formats the evaluator can assert when asked to (format is an annotation otherwise).
// A format it does not know accepts every value.

#include <cctype>
#include <string>

#include "platform/base/utf8.h"
#include "platform/jsonschema/compiled.h"
#include "platform/jsonschema/uri.h"

namespace vorlane::jsonschema {

namespace {

bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool date(std::string_view s) {
  int y, m, d;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, m) || !digits(s, 8, 2, d)) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  return d <= days[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

// HH:MM:SS[.frac](Z|+HH:MM|-HH:MM); a leap second only at 23:59:60 in UTC.
bool time(std::string_view s) {
  int h, m, sec;
  if (s.size() < 9 || s[2] != ':' || s[5] != ':') return false;
  if (!digits(s, 0, 2, h) || !digits(s, 3, 2, m) || !digits(s, 6, 2, sec)) return false;
  size_t i = 8;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == start) return false;
  }
  if (i >= s.size()) return false;
  int oh = 0, om = 0, sign = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    if (i + 1 != s.size()) return false;
  } else if (s[i] == '+' || s[i] == '-') {
    sign = s[i] == '+' ? 1 : -1;
    if (s.size() != i + 6 || s[i + 3] != ':' || !digits(s, i + 1, 2, oh) || !digits(s, i + 4, 2, om)) return false;
    if (oh > 23 || om > 59) return false;
  } else {
    return false;
  }
  if (h > 23 || m > 59 || sec > 60) return false;
  if (sec == 60) {
    int utc = (h * 60 + m - sign * (oh * 60 + om)) % (24 * 60);
    if (utc < 0) utc += 24 * 60;
    if (utc != 23 * 60 + 59) return false;
  }
  return true;
}

bool dateTime(std::string_view s) {
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't')) return false;
  return date(s.substr(0, 10)) && time(s.substr(11));
}

bool duration(std::string_view s) {
  if (s.size() < 2 || s[0] != 'P') return false;
  size_t i = 1;
  bool inTime = false, any = false, weeks = false, other = false;
  const std::string_view dateUnits = "YMD", timeUnits = "HMS";
  size_t lastUnit = 0;
  while (i < s.size()) {
    if (s[i] == 'T') {
      if (inTime) return false;
      inTime = true;
      lastUnit = 0;
      ++i;
      if (i == s.size()) return false;
      continue;
    }
    const size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == start || i == s.size()) return false;
    const char u = s[i++];
    if (!inTime && u == 'W') {
      weeks = true;
      any = true;
      continue;
    }
    const std::string_view units = inTime ? timeUnits : dateUnits;
    const size_t pos = units.find(u);
    // Units follow each other without a gap: P1Y2M, not P1Y2D.
    if (pos == std::string_view::npos || (lastUnit != 0 && pos != lastUnit)) return false;
    lastUnit = pos + 1;
    any = other = true;
  }
  return any && !(weeks && other);
}

bool ipv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    const size_t start = i;
    int v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 10 + (s[i] - '0');
      if (v > 255) return false;
      ++i;
    }
    if (i == start || i - start > 3 || (i - start > 1 && s[start] == '0')) return false;
    ++parts;
    if (i == s.size()) break;
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
  return parts == 4;
}

bool ipv6(std::string_view s) {
  if (s.empty()) return false;
  int groups = 0;
  bool compressed = false;
  size_t i = 0;
  if (s.substr(0, 2) == "::") {
    compressed = true;
    i = 2;
    if (i == s.size()) return true;
  } else if (s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j < s.size() && s[j] == '.') {
      // A dotted IPv4 tail counts as two groups.
      if (!ipv4(s.substr(i))) return false;
      groups += 2;
      i = s.size();
      break;
    }
    if (j == i || j - i > 4) return false;
    ++groups;
    if (j == s.size()) {
      i = j;
      break;
    }
    if (s[j] != ':') return false;
    if (j + 1 < s.size() && s[j + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      i = j + 2;
      if (i == s.size()) break;
      continue;
    }
    i = j + 1;
    if (i == s.size()) return false;
  }
  return compressed ? groups < 8 : groups == 8;
}

bool hostname(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  size_t i = 0;
  while (true) {
    size_t e = s.find('.', i);
    if (e == std::string_view::npos) e = s.size();
    std::string_view label = s.substr(i, e - i);
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    // "--" in the third and fourth places is kept for punycode labels.
    if (label.size() >= 4 && label.substr(2, 2) == "--" && (label[0] != 'x' && label[0] != 'X')) return false;
    if (e == s.size()) break;
    i = e + 1;
    if (i == s.size()) return false;
  }
  return true;
}

bool email(std::string_view s) {
  const size_t at = s.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == s.size()) return false;
  std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
  if (local.size() >= 2 && local.front() == '"' && local.back() == '"') {
    // A quoted local part: anything printable but unescaped quotes.
  } else {
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    for (char c : local) {
      if (std::isalnum(static_cast<unsigned char>(c))) continue;
      if (std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) == std::string_view::npos) return false;
    }
  }
  if (domain.front() == '[' && domain.back() == ']') {
    std::string_view lit = domain.substr(1, domain.size() - 2);
    if (lit.substr(0, 5) == "IPv6:") return ipv6(lit.substr(5));
    return ipv4(lit);
  }
  return hostname(domain);
}

bool uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

bool jsonPointer(std::string_view s) {
  if (s.empty()) return true;
  if (s[0] != '/') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~' && (i + 1 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1'))) return false;
  }
  return true;
}

bool relativeJSONPointer(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == 0 || (i > 1 && s[0] == '0')) return false;
  std::string_view rest = s.substr(i);
  if (rest == "#") return true;
  // An index adjustment (+n or -n) may follow the prefix.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    size_t j = 1;
    while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
    if (j == 1 || (j > 2 && rest[1] == '0')) return false;
    rest = rest.substr(j);
  }
  return jsonPointer(rest);
}

bool uriChars(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size()) return false;
      if (!std::isxdigit(static_cast<unsigned char>(s[i + 1])) || !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) return false;
      i += 2;
      continue;
    }
    if (c <= 0x20 || c >= 0x7f) return false;
    if (std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

// A URI reference by RFC 3986: one fragment, a valid authority (one user part, a bracketed IP
// literal or a plain host, a numeric port), brackets nowhere else, and no colon in the first
// segment of a relative path.
bool uriParts(std::string_view s, bool needScheme) {
  if (!uriChars(s)) return false;
  const size_t h = s.find('#');
  if (h != std::string_view::npos) {
    if (s.find('#', h + 1) != std::string_view::npos) return false;
    s = s.substr(0, h);
  }
  bool scheme = false;
  if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
    if (i < s.size() && s[i] == ':') {
      scheme = true;
      s = s.substr(i + 1);
    }
  }
  if (needScheme && !scheme) return false;
  std::string_view rest = s;
  if (rest.substr(0, 2) == "//") {
    std::string_view auth = rest.substr(2);
    const size_t e = auth.find_first_of("/?");
    rest = e == std::string_view::npos ? std::string_view() : auth.substr(e);
    auth = auth.substr(0, e);
    const size_t at = auth.find('@');
    if (at != std::string_view::npos) {
      if (auth.find('@', at + 1) != std::string_view::npos) return false;
      if (auth.substr(0, at).find_first_of("[]") != std::string_view::npos) return false;
      auth = auth.substr(at + 1);
    }
    std::string_view port;
    if (!auth.empty() && auth[0] == '[') {
      const size_t close = auth.find(']');
      if (close == std::string_view::npos) return false;
      std::string_view lit = auth.substr(1, close - 1);
      if (lit.empty() || (lit[0] != 'v' && lit[0] != 'V' && !ipv6(lit))) return false;
      std::string_view after = auth.substr(close + 1);
      if (!after.empty() && after[0] != ':') return false;
      if (!after.empty()) port = after.substr(1);
    } else {
      if (auth.find_first_of("[]") != std::string_view::npos) return false;
      const size_t colon = auth.rfind(':');
      if (colon != std::string_view::npos) port = auth.substr(colon + 1);
    }
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
  } else if (!scheme) {
    const std::string_view first = rest.substr(0, rest.find_first_of("/?"));
    if (first.find(':') != std::string_view::npos) return false;
  }
  return rest.find_first_of("[]") == std::string_view::npos;
}

bool uriReference(std::string_view s) { return uriParts(s, false); }
bool uri(std::string_view s) { return uriParts(s, true); }

bool regexFormat(std::string_view s) { return CompilePattern(s).has_value(); }

}  // namespace

bool CheckFormat(std::string_view f, std::string_view s) {
  if (f == "date-time") return dateTime(s);
  if (f == "date") return date(s);
  if (f == "time") return time(s);
  if (f == "duration") return duration(s);
  if (f == "ipv4") return ipv4(s);
  if (f == "ipv6") return ipv6(s);
  if (f == "hostname") return hostname(s);
  if (f == "email") return email(s);
  if (f == "uuid") return uuid(s);
  if (f == "json-pointer") return jsonPointer(s);
  if (f == "relative-json-pointer") return relativeJSONPointer(s);
  if (f == "uri") return uri(s);
  if (f == "uri-reference") return uriReference(s);
  if (f == "regex") return regexFormat(s);
  return true;
}

}  // namespace vorlane::jsonschema
