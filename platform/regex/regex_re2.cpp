// The host's engine: RE2, set up to read patterns as Go's regexp does (UTF-8, Perl classes and
// word boundaries, leftmost-first, errors returned rather than logged).

#include <re2/re2.h>

#include "platform/base/utf8.h"
#include "platform/regex/regex.h"

namespace vorlane::regex {

namespace {

// Go's words for each fault RE2 reports.
std::string goCode(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape: return "invalid escape sequence";
    case RE2::ErrorBadCharClass: return "invalid character class";
    case RE2::ErrorBadCharRange: return "invalid character class range";
    case RE2::ErrorMissingBracket: return "missing closing ]";
    case RE2::ErrorMissingParen: return "missing closing )";
    case RE2::ErrorUnexpectedParen: return "unexpected )";
    case RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument: return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize: return "invalid repeat count";
    case RE2::ErrorRepeatOp: return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp: return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8: return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture: return "invalid named capture";
    case RE2::ErrorPatternTooLarge: return "expression too large";
    default: return "regexp/syntax: internal error";
  }
}

class Re2Engine final : public Engine {
 public:
  explicit Re2Engine(std::unique_ptr<RE2> re) : re_(std::move(re)) {}

  bool Exec(std::string_view text, size_t pos, std::vector<ptrdiff_t>& caps) const override {
    // RE2 cannot tell an empty group from one that took no part when the text has no storage.
    static constexpr char kEmpty[1] = {0};
    re2::StringPiece whole(text.data() != nullptr ? text.data() : kEmpty, text.size());
    int n = static_cast<int>(caps.size() / 2);
    std::vector<re2::StringPiece> sub(n);
    if (!re_->Match(whole, pos, whole.size(), RE2::UNANCHORED, sub.data(), n)) return false;
    for (int i = 0; i < n; ++i) {
      if (sub[i].data() == nullptr) {
        caps[2 * i] = caps[2 * i + 1] = -1;
      } else {
        caps[2 * i] = sub[i].data() - whole.data();
        caps[2 * i + 1] = caps[2 * i] + static_cast<ptrdiff_t>(sub[i].size());
      }
    }
    return true;
  }

  int NumSubexp() const override { return re_->NumberOfCapturingGroups(); }

  std::vector<std::string> SubexpNames() const override {
    std::vector<std::string> names(NumSubexp() + 1);
    for (const auto& [index, name] : re_->CapturingGroupNames()) names[index] = name;
    return names;
  }

 private:
  std::unique_ptr<RE2> re_;
};

}  // namespace

Result<std::shared_ptr<const Engine>> CompileEngine(std::string_view expr) {
  RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_encoding(RE2::Options::EncodingUTF8);
  opts.set_perl_classes(true);
  opts.set_word_boundary(true);
  opts.set_longest_match(false);
  auto re = std::make_unique<RE2>(re2::StringPiece(expr.data(), expr.size()), opts);
  if (!re->ok()) {
    std::string arg = re->error_arg();
    if (re->error_code() == RE2::ErrorBadUTF8) {
      // Go names the pattern from its first invalid byte on; RE2 names nothing.
      for (size_t i = 0; i < expr.size();) {
        auto d = utf8::DecodeRune(expr.substr(i));
        if (d.rune == utf8::kRuneError && d.size == 1) {
          arg = std::string(expr.substr(i));
          break;
        }
        i += d.size;
      }
    }
    return std::unexpected(Error::Make<SyntaxError>(goCode(re->error_code()), std::move(arg)));
  }
  return std::shared_ptr<const Engine>(std::make_shared<Re2Engine>(std::move(re)));
}

bool EngineAvailable() { return true; }

}  // namespace vorlane::regex
