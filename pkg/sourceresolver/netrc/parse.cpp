#include <optional>
#include <string>

#include "pkg/sourceresolver/netrc/netrc.h"
#include "pkg/sourceresolver/netrc/netrc_internal.h"

namespace vorlane::sourceresolver::netrc {

namespace {

bool netrcSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct word {
  std::string text;
  int line = 0;
};

class lexer {
 public:
  lexer(std::string_view name, std::string_view text) : name_(name), text_(text) {}

  Error fault(int line, std::string text) const {
    return unreadable({"file " + std::string(name_), "line " + std::to_string(line), std::move(text)});
  }

  // The next word; nothing at the end of the text.
  Result<std::optional<word>> next() {
    while (pos_ < text_.size() && netrcSpace(text_[pos_])) {
      if (text_[pos_] == '\n') line_++;
      pos_++;
    }
    if (pos_ == text_.size()) return std::optional<word>();
    word w{"", line_};
    if (text_[pos_] != '"') {
      const size_t start = pos_;
      while (pos_ < text_.size() && !netrcSpace(text_[pos_])) pos_++;
      w.text.assign(text_.substr(start, pos_ - start));
      return w;
    }
    pos_++;
    while (true) {
      if (pos_ == text_.size() || text_[pos_] == '\n') {
        return std::unexpected(fault(w.line, "a quoted word is not closed on the line it opens"));
      }
      const char c = text_[pos_];
      if (c == '"') {
        pos_++;
        return w;
      }
      if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '\n') {
        const char e = text_[pos_ + 1];
        w.text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        pos_ += 2;
        continue;
      }
      w.text += c;
      pos_++;
    }
  }

  // Up to, not including, the next line feed.
  void skipRestOfLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n') pos_++;
  }

  // A macro body: the lines after the current one up to the first empty or blank line.
  void skipMacroBody() {
    skipRestOfLine();
    if (pos_ == text_.size()) return;
    pos_++;
    line_++;
    while (pos_ < text_.size()) {
      size_t end = text_.find('\n', pos_);
      if (end == std::string_view::npos) end = text_.size();
      bool blank = true;
      for (size_t i = pos_; i < end; i++) blank = blank && netrcSpace(text_[i]);
      if (blank) return;
      pos_ = end;
      if (pos_ < text_.size()) {
        pos_++;
        line_++;
      }
    }
  }

 private:
  std::string_view name_;
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

bool takesValue(std::string_view kw) {
  return kw == "machine" || kw == "login" || kw == "password" || kw == "account" || kw == "macdef";
}

}  // namespace

Result<File> parse(std::string_view name, std::string_view text) {
  lexer lx(name, text);
  std::vector<entry> entries;
  while (true) {
    auto w = lx.next();
    if (!w) return std::unexpected(w.error());
    if (!*w) return File(std::move(entries));
    const std::string kw = (*w)->text;
    const int line = (*w)->line;
    if (kw.starts_with('#')) {
      lx.skipRestOfLine();
      continue;
    }
    if (kw == "default") {
      entries.push_back({.isDefault = true});
      continue;
    }
    if (!takesValue(kw)) {
      return std::unexpected(
          lx.fault(line, "a word stands where a keyword is expected (machine, default, login, password, account or macdef)"));
    }
    auto value = lx.next();
    if (!value) return std::unexpected(value.error());
    if (!*value) return std::unexpected(lx.fault(line, "the keyword " + kw + " is not followed by its value"));
    if (kw == "macdef") {
      lx.skipMacroBody();
      continue;
    }
    if (kw == "machine") {
      entries.push_back({.machine = (*value)->text});
      continue;
    }
    if (entries.empty()) {
      return std::unexpected(
          lx.fault(line, "the keyword " + kw + " stands before any machine or default entry it could belong to"));
    }
    if (kw == "login") entries.back().login = (*value)->text;
    if (kw == "password") entries.back().password = (*value)->text;
  }
}

}  // namespace vorlane::sourceresolver::netrc
