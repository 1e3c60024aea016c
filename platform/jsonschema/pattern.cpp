// Patterns are written for ECMA-262 and compiled as RE2: the few ECMA spellings RE2 reads
// differently are rewritten first (long Unicode property names, the Unicode white space of \s,
// \cX control escapes, the empty classes [] and [^]).

#include <map>
#include <string>

#include "platform/jsonschema/compiled.h"

namespace vorlane::jsonschema {

namespace {

const std::map<std::string, std::string, std::less<>>& propertyNames() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"Letter", "L"},           {"Cased_Letter", "L"},      {"Uppercase_Letter", "Lu"},
      {"Lowercase_Letter", "Ll"}, {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"},
      {"Other_Letter", "Lo"},    {"Mark", "M"},              {"Combining_Mark", "M"},
      {"Nonspacing_Mark", "Mn"}, {"Spacing_Mark", "Mc"},     {"Enclosing_Mark", "Me"},
      {"Number", "N"},           {"Decimal_Number", "Nd"},   {"digit", "Nd"},
      {"Letter_Number", "Nl"},   {"Other_Number", "No"},     {"Punctuation", "P"},
      {"punct", "P"},            {"Connector_Punctuation", "Pc"}, {"Dash_Punctuation", "Pd"},
      {"Open_Punctuation", "Ps"}, {"Close_Punctuation", "Pe"}, {"Initial_Punctuation", "Pi"},
      {"Final_Punctuation", "Pf"}, {"Other_Punctuation", "Po"}, {"Symbol", "S"},
      {"Math_Symbol", "Sm"},     {"Currency_Symbol", "Sc"},  {"Modifier_Symbol", "Sk"},
      {"Other_Symbol", "So"},    {"Separator", "Z"},         {"Space_Separator", "Zs"},
      {"Line_Separator", "Zl"},  {"Paragraph_Separator", "Zp"}, {"Other", "C"},
      {"Control", "Cc"},         {"cntrl", "Cc"},            {"Format", "Cf"},
      {"Surrogate", "Cs"},       {"Private_Use", "Co"},      {"Unassigned", "Cn"},
  };
  return *m;
}

constexpr std::string_view kSpace =
    "\\t\\n\\x0b\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}";

}  // namespace

std::string TranslatePattern(std::string_view p) {
  std::string out;
  bool inClass = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      if ((e == 'p' || e == 'P') && i + 2 < p.size() && p[i + 2] == '{') {
        const size_t close = p.find('}', i + 3);
        if (close != std::string_view::npos) {
          std::string_view name = p.substr(i + 3, close - i - 3);
          if (auto eq = name.find('='); eq != std::string_view::npos) name = name.substr(eq + 1);
          auto it = propertyNames().find(name);
          out += '\\';
          out += e;
          out += '{';
          out += it != propertyNames().end() ? std::string_view(it->second) : name;
          out += '}';
          i = close;
          continue;
        }
      }
      if (e == 's') {
        out += inClass ? std::string(kSpace) : "[" + std::string(kSpace) + "]";
        ++i;
        continue;
      }
      if (e == 'S' && !inClass) {
        out += "[^" + std::string(kSpace) + "]";
        ++i;
        continue;
      }
      if (e == 'c' && i + 2 < p.size() && std::isalpha(static_cast<unsigned char>(p[i + 2]))) {
        static const char* hex = "0123456789abcdef";
        const int code = (p[i + 2] & 0x1f);
        out += "\\x";
        out += hex[code >> 4];
        out += hex[code & 15];
        i += 2;
        continue;
      }
      out += c;
      out += e;
      ++i;
      continue;
    }
    if (!inClass && c == '[') {
      if (p.substr(i, 2) == "[]") {
        out += "[^\\x00-\\x{10ffff}]";
        ++i;
        continue;
      }
      if (p.substr(i, 3) == "[^]") {
        out += "[\\x00-\\x{10ffff}]";
        i += 2;
        continue;
      }
      inClass = true;
      out += c;
      // A leading "]" or "^]" is a member, as RE2 reads it too.
      if (i + 1 < p.size() && p[i + 1] == '^') {
        out += '^';
        ++i;
      }
      continue;
    }
    if (inClass && c == ']') inClass = false;
    out += c;
  }
  return out;
}

Result<regex::Regexp> CompilePattern(std::string_view pattern) { return regex::Regexp::Compile(TranslatePattern(pattern)); }

}  // namespace vorlane::jsonschema
