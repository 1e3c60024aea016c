#include "pkg/validator/stringformat/stringformat.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"

namespace vorlane::validator::stringformat {

namespace {

// Every checker answers the reason a text is not valid, or the empty text.
using Checker = std::string (*)(std::string_view);

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetterDigitHyphen(Rune r) { return r < 0x80 && (isLetter(static_cast<unsigned char>(r)) || isDigit(static_cast<unsigned char>(r)) || r == '-'); }
bool isUnreserved(unsigned char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(unsigned char c) { return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos; }

// Runs f over the characters of s (an undecodable byte reads as the replacement character) until
// it answers a reason.
template <class F>
std::string forEachRune(std::string_view s, F&& f) {
  while (!s.empty()) {
    utf8::Decoded d = utf8::DecodeRune(s);
    std::string reason = f(d.rune);
    if (!reason.empty()) return reason;
    s.remove_prefix(d.size > 0 ? d.size : 1);
  }
  return "";
}

int twoDigits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// --- date and date-time ---

std::string fullDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return "a date is written YYYY-MM-DD";
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(static_cast<unsigned char>(s[i]))) return "a date is written YYYY-MM-DD";
  }
  const int year = twoDigits(s, 0) * 100 + twoDigits(s, 2);
  const int month = twoDigits(s, 5);
  const int day = twoDigits(s, 8);
  if (month < 1 || month > 12) return Sprintf("month %s is not between 01 and 12", s.substr(5, 2));
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[static_cast<size_t>(month - 1)];
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (month == 2 && leap) days = 29;
  if (day < 1 || day > days) {
    return Sprintf("day %s does not exist in month %s of year %s, which has %d days", s.substr(8, 2), s.substr(5, 2),
                   s.substr(0, 4), days);
  }
  return "";
}

std::string checkDate(std::string_view s) { return fullDate(s); }

std::string checkDateTime(std::string_view s) {
  constexpr std::string_view kGeneral =
      "a date-time is written YYYY-MM-DDTHH:MM:SS, with optional fractional seconds, then Z or an offset such as +01:00";
  if (s.size() < 20) return std::string(kGeneral);
  if (std::string reason = fullDate(s.substr(0, 10)); !reason.empty()) return reason;
  if ((s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return std::string(kGeneral);
  for (size_t i : {11, 12, 14, 15, 17, 18}) {
    if (!isDigit(static_cast<unsigned char>(s[i]))) return std::string(kGeneral);
  }
  const int hour = twoDigits(s, 11), minute = twoDigits(s, 14), second = twoDigits(s, 17);
  if (hour > 23) return Sprintf("hour %s is not between 00 and 23", s.substr(11, 2));
  if (minute > 59) return Sprintf("minute %s is not between 00 and 59", s.substr(14, 2));
  if (second > 60) return Sprintf("second %s is not between 00 and 60", s.substr(17, 2));
  size_t pos = 19;
  if (s[pos] == '.') {
    ++pos;
    if (pos >= s.size() || !isDigit(static_cast<unsigned char>(s[pos]))) {
      return "a fractional second carries at least one digit after the point";
    }
    while (pos < s.size() && isDigit(static_cast<unsigned char>(s[pos]))) ++pos;
  }
  const std::string_view zone = s.substr(pos);
  int offset = 0;
  if (zone != "Z" && zone != "z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !isDigit(static_cast<unsigned char>(zone[1])) ||
        !isDigit(static_cast<unsigned char>(zone[2])) || zone[3] != ':' || !isDigit(static_cast<unsigned char>(zone[4])) ||
        !isDigit(static_cast<unsigned char>(zone[5]))) {
      return "a date-time ends in Z or an offset such as +01:00";
    }
    const int oh = twoDigits(zone, 1), om = twoDigits(zone, 4);
    if (oh > 23) return Sprintf("offset hour %s is not between 00 and 23", zone.substr(1, 2));
    if (om > 59) return Sprintf("offset minute %s is not between 00 and 59", zone.substr(4, 2));
    offset = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
  }
  if (second == 60) {
    const int utc = ((hour * 60 + minute - offset) % 1440 + 1440) % 1440;
    if (utc != 1439) return "a leap second (second 60) falls only at 23:59 UTC";
  }
  return "";
}

// --- addresses ---

std::string dottedQuad(std::string_view s) {
  const std::vector<std::string> parts = strings::Split(s, ".");
  if (parts.size() != 4) return "an IPv4 address is four decimal numbers separated by dots";
  for (const std::string& p : parts) {
    bool digits = !p.empty() && p.size() <= 3;
    for (char c : p) digits = digits && isDigit(static_cast<unsigned char>(c));
    if (!digits) return Sprintf("%q is not a decimal number of one to three digits", p);
    if (std::stoi(p) > 255) return Sprintf("%s is greater than 255", p);
  }
  return "";
}

std::string checkIPv4(std::string_view s) { return dottedQuad(s); }

std::string hexGroup(std::string_view g) {
  bool ok = !g.empty() && g.size() <= 4;
  for (char c : g) ok = ok && isHex(static_cast<unsigned char>(c));
  if (!ok) return Sprintf("group %q is not one to four hexadecimal digits", g);
  return "";
}

std::string checkIPv6(std::string_view s) {
  if (s.empty()) return "an IPv6 address is not empty";
  if (s.find_first_of("%/") != std::string_view::npos) return "an IPv6 address carries no zone (%) and no prefix length (/)";
  int expected = 8;
  if (s.find('.') != std::string_view::npos) {
    const size_t last = s.rfind(':');
    if (last == std::string_view::npos) return "an IPv6 address is groups of hexadecimal digits separated by colons";
    if (std::string reason = dottedQuad(s.substr(last + 1)); !reason.empty()) {
      return "the IPv4 address ending it is not valid: " + reason;
    }
    expected = 6;
    s = (last > 0 && s[last - 1] == ':') ? s.substr(0, last + 1) : s.substr(0, last);
  }
  if (s.find(":::") != std::string_view::npos) return "an IPv6 address has at most two colons in a row";
  const size_t gap = s.find("::");
  if (gap != std::string_view::npos && s.find("::", gap + 1) != std::string_view::npos) {
    return "\"::\" may appear only once in an IPv6 address";
  }
  if (gap != std::string_view::npos) {
    int written = 0;
    for (std::string_view side : {s.substr(0, gap), s.substr(gap + 2)}) {
      if (side.empty()) continue;
      for (const std::string& g : strings::Split(side, ":")) {
        if (std::string reason = hexGroup(g); !reason.empty()) return reason;
        ++written;
      }
    }
    if (written > expected - 1) return Sprintf("an IPv6 address using \"::\" writes at most %d other groups", expected - 1);
    return "";
  }
  const std::vector<std::string> groups = strings::Split(s, ":");
  if (static_cast<int>(groups.size()) != expected) {
    return Sprintf("an IPv6 address without \"::\" writes exactly %d groups; this one writes %d", expected, groups.size());
  }
  for (const std::string& g : groups) {
    if (std::string reason = hexGroup(g); !reason.empty()) return reason;
  }
  return "";
}

std::string checkUUID(std::string_view s) {
  bool ok = s.size() == 36;
  for (size_t i = 0; ok && i < s.size(); ++i) {
    ok = (i == 8 || i == 13 || i == 18 || i == 23) ? s[i] == '-' : isHex(static_cast<unsigned char>(s[i]));
  }
  if (!ok) return "a UUID is 32 hexadecimal digits in groups of 8-4-4-4-12 separated by hyphens";
  return "";
}

// --- host names and mail ---

std::string hostnameLabel(std::string_view label) {
  if (label.empty()) return "a host name has no empty label: it does not begin or end with a dot, or carry two in a row";
  if (label.size() > 63) return Sprintf("label %q is longer than %d characters", label, 63);
  std::string reason = forEachRune(label, [&](Rune r) -> std::string {
    if (!isLetterDigitHyphen(r)) return Sprintf("label %q carries %s; a label is ASCII letters, digits and hyphens", label, strconv::QuoteRune(r));
    return "";
  });
  if (!reason.empty()) return reason;
  if (label.front() == '-' || label.back() == '-') return Sprintf("label %q begins or ends with a hyphen", label);
  return "";
}

std::string checkHostname(std::string_view s) {
  if (s.empty()) return "a host name is not empty";
  if (s.size() > 253) return Sprintf("a host name is at most %d characters; this one is %d", 253, s.size());
  for (const std::string& label : strings::Split(s, ".")) {
    if (std::string reason = hostnameLabel(label); !reason.empty()) return reason;
  }
  return "";
}

bool isAtext(Rune r) {
  if (r >= 0x80) return false;
  const auto c = static_cast<unsigned char>(r);
  return isLetter(c) || isDigit(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::string_view kMailboxShape = "a mailbox is a local part, then @, then a domain";

// The local part read off the front: the rest of the text (from the "@" on), or a reason.
std::pair<std::string_view, std::string> mailboxLocalPart(std::string_view s) {
  if (s.empty()) return {{}, "a mailbox is not empty"};
  if (s.front() == '"') {
    for (size_t i = 1; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < 32 || b >= 127) {
        static constexpr char kHex[] = "0123456789abcdef";
        return {{}, std::string("a quoted local part cannot carry byte 0x") + kHex[b >> 4] + kHex[b & 15] + " unescaped"};
      }
      if (b == '"') return {s.substr(i + 1), ""};
      if (b == '\\') {
        if (i + 1 >= s.size() || static_cast<unsigned char>(s[i + 1]) < 32 || static_cast<unsigned char>(s[i + 1]) > 126) {
          return {{}, "a backslash in a quoted local part escapes one printable ASCII character"};
        }
        ++i;
      }
    }
    return {{}, "a quoted local part is closed by a double quote"};
  }
  const size_t at = s.find('@');
  if (at == std::string_view::npos) return {{}, std::string(kMailboxShape)};
  for (const std::string& atom : strings::Split(s.substr(0, at), ".")) {
    if (atom.empty()) {
      return {{}, "the local part has no empty atom: it does not begin or end with a dot, or carry two in a row"};
    }
    std::string reason = forEachRune(atom, [](Rune r) -> std::string {
      if (!isAtext(r)) return Sprintf("the local part cannot carry %s outside quotes", strconv::QuoteRune(r));
      return "";
    });
    if (!reason.empty()) return {{}, reason};
  }
  return {s.substr(at), ""};
}

std::string mailDomain(std::string_view domain) {
  for (const std::string& label : strings::Split(domain, ".")) {
    if (label.empty()) return "the domain has no empty label: it does not begin or end with a dot, or carry two in a row";
    std::string reason = forEachRune(label, [&](Rune r) -> std::string {
      if (!isLetterDigitHyphen(r)) {
        return Sprintf("domain label %q carries %s; a label is ASCII letters, digits and hyphens", label, strconv::QuoteRune(r));
      }
      return "";
    });
    if (!reason.empty()) return reason;
    if (label.front() == '-' || label.back() == '-') return Sprintf("domain label %q begins or ends with a hyphen", label);
  }
  return "";
}

std::string addressLiteral(std::string_view domain) {
  if (domain.size() < 2 || domain.back() != ']') return "an address literal is closed by ]";
  const std::string_view inner = domain.substr(1, domain.size() - 2);
  const size_t colon = inner.find(':');
  if (colon == std::string_view::npos) {
    if (std::string reason = dottedQuad(inner); !reason.empty()) return "the IPv4 address literal is not valid: " + reason;
    return "";
  }
  const std::string_view tag = inner.substr(0, colon), content = inner.substr(colon + 1);
  if (strings::EqualFold(tag, "IPv6")) {
    if (std::string reason = checkIPv6(content); !reason.empty()) return "the IPv6 address literal is not valid: " + reason;
    return "";
  }
  bool tagOK = !tag.empty() && (isLetter(static_cast<unsigned char>(tag.back())) || isDigit(static_cast<unsigned char>(tag.back())));
  for (char c : tag) tagOK = tagOK && isLetterDigitHyphen(static_cast<unsigned char>(c));
  if (!tagOK) return Sprintf("address literal tag %q is not letters, digits and hyphens ending in a letter or digit", tag);
  if (content.empty()) return "a tagged address literal carries content after the colon";
  return forEachRune(content, [](Rune r) -> std::string {
    if (r < '!' || r > '~' || r == '[' || r == '\\' || r == ']') return Sprintf("an address literal cannot carry %s", strconv::QuoteRune(r));
    return "";
  });
}

std::string checkEmail(std::string_view s) {
  auto [rest, reason] = mailboxLocalPart(s);
  if (!reason.empty()) return reason;
  if (rest.empty() || rest.front() != '@') return std::string(kMailboxShape);
  const std::string_view domain = rest.substr(1);
  if (domain.empty()) return "a mailbox names a domain after the @";
  return domain.front() == '[' ? addressLiteral(domain) : mailDomain(domain);
}

// --- URIs ---

std::string uriCharsOf(std::string_view s, std::string_view extra, std::string_view name) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '%') {
      if (i + 2 >= s.size() || !isHex(static_cast<unsigned char>(s[i + 1])) || !isHex(static_cast<unsigned char>(s[i + 2]))) {
        return Sprintf("%s carries a %% that does not open a two-digit hexadecimal escape", name);
      }
      i += 2;
      continue;
    }
    if (b >= 0x80) return Sprintf("%s carries a character outside ASCII, which a URI percent-encodes", name);
    if (isUnreserved(b) || isSubDelim(b) || extra.find(static_cast<char>(b)) != std::string_view::npos) continue;
    return Sprintf("%s cannot carry %s unencoded", name, strconv::QuoteRune(b));
  }
  return "";
}

std::string uriIPLiteral(std::string_view lit) {
  if (!lit.empty() && (lit.front() == 'v' || lit.front() == 'V')) {
    const std::string_view rest = lit.substr(1);
    const size_t dot = rest.find('.');
    const std::string_view version = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    const std::string_view address = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    bool ok = dot != std::string_view::npos && !version.empty() && !address.empty();
    for (char c : version) ok = ok && isHex(static_cast<unsigned char>(c));
    if (!ok) return "a future-version address literal is v, a hexadecimal version, a dot, then its address";
    return forEachRune(address, [](Rune r) -> std::string {
      const bool allowed = r < 0x80 && (isUnreserved(static_cast<unsigned char>(r)) || isSubDelim(static_cast<unsigned char>(r)) || r == ':');
      if (!allowed) return Sprintf("a future-version address literal cannot carry %s", strconv::QuoteRune(r));
      return "";
    });
  }
  if (std::string reason = checkIPv6(lit); !reason.empty()) return "the bracketed host is not a valid IPv6 address: " + reason;
  return "";
}

std::string uriAuthority(std::string_view authority) {
  std::string_view hostport = authority;
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (std::string reason = uriCharsOf(authority.substr(0, at), ":", "the user information"); !reason.empty()) return reason;
    hostport = authority.substr(at + 1);
  }
  std::string_view port;
  bool hasPort = false;
  if (!hostport.empty() && hostport.front() == '[') {
    const size_t close = hostport.find(']');
    if (close == std::string_view::npos) return "a bracketed host is closed by ]";
    const std::string_view after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return "a bracketed host is followed only by a port";
      hasPort = true;
      port = after.substr(1);
    }
    if (std::string reason = uriIPLiteral(hostport.substr(1, close - 1)); !reason.empty()) return reason;
  } else {
    const size_t colon = hostport.find(':');
    const std::string_view host = hostport.substr(0, colon);
    if (colon != std::string_view::npos) {
      hasPort = true;
      port = hostport.substr(colon + 1);
    }
    if (std::string reason = uriCharsOf(host, "", "the host"); !reason.empty()) return reason;
  }
  if (hasPort) {
    for (char c : port) {
      if (!isDigit(static_cast<unsigned char>(c))) return Sprintf("port %q is not made of digits", port);
    }
  }
  return "";
}

std::string checkURI(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return "a URI begins with a scheme followed by a colon, such as https:";
  const std::string_view scheme = s.substr(0, colon);
  if (!isLetter(static_cast<unsigned char>(scheme.front()))) return Sprintf("scheme %q does not begin with a letter", scheme);
  for (char c : scheme.substr(1)) {
    const auto b = static_cast<unsigned char>(c);
    if (!isLetter(b) && !isDigit(b) && b != '+' && b != '-' && b != '.') {
      return Sprintf("scheme %q carries %s; a scheme is letters, digits, +, - and .", scheme, strconv::QuoteRune(b));
    }
  }
  std::string_view rest = s.substr(colon + 1);
  std::string_view fragment, query;
  bool hasFragment = false, hasQuery = false;
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    hasFragment = true;
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    hasQuery = true;
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view path = rest;
  if (strings::HasPrefix(rest, "//")) {
    const std::string_view afterSlashes = rest.substr(2);
    const size_t slash = afterSlashes.find('/');
    if (std::string reason = uriAuthority(afterSlashes.substr(0, slash)); !reason.empty()) return reason;
    path = slash == std::string_view::npos ? std::string_view() : afterSlashes.substr(slash);
  }
  if (std::string reason = uriCharsOf(path, ":@/", "the path"); !reason.empty()) return reason;
  if (hasQuery) {
    if (std::string reason = uriCharsOf(query, ":@/?", "the query"); !reason.empty()) return reason;
  }
  if (hasFragment) {
    if (std::string reason = uriCharsOf(fragment, ":@/?", "the fragment"); !reason.empty()) return reason;
  }
  return "";
}

// The table, in the order of lookup and of the list in CheckName's message.
constexpr std::array<std::pair<std::string_view, Checker>, 8> kCheckers = {{
    {"email", checkEmail},
    {"uri", checkURI},
    {"hostname", checkHostname},
    {"ipv4", checkIPv4},
    {"ipv6", checkIPv6},
    {"uuid", checkUUID},
    {"date-time", checkDateTime},
    {"date", checkDate},
}};

Checker find(std::string_view name) {
  for (const auto& [n, c] : kCheckers) {
    if (n == name) return c;
  }
  return nullptr;
}

}  // namespace

Error Check(std::string_view name, std::string_view value) {
  Checker c = find(name);
  if (c == nullptr) return CheckName(name);
  std::string reason = c(value);
  if (reason.empty()) return nullptr;
  return Errorf("%q is not a valid %s: %s", value, name, reason);
}

Error CheckName(std::string_view name) {
  if (find(name) != nullptr) return nullptr;
  std::string names;
  for (const auto& [n, c] : kCheckers) {
    if (!names.empty()) names += ", ";
    names += n;
  }
  return Errorf("format %q is not supported; the supported formats are %s", name, names);
}

}  // namespace vorlane::validator::stringformat
