// The scanner's comments: the line comment after a token, and the comments before the next one.

#include "platform/yaml/scanner.h"

namespace vorlane::yaml::detail {

namespace {

// How far a line comment may be looked for after a token.
constexpr int kCommentLookahead = 512;

}  // namespace

bool Scanner::scanLineComment(Mark tokenMark) {
  if (newlines_ > 0) return true;
  Mark start;
  std::string text;
  for (int peek = 0; peek < kCommentLookahead; peek++) {
    if (isBlank(size_t(peek))) continue;
    if (at(size_t(peek)) == '#') {
      if (peek == 0 && pos_ > 0 && buf_[pos_ - 1] != ' ' && buf_[pos_ - 1] != '\t') {
        // Not separated from the token: no comment for YAML, one for the reference.
        defer("while scanning for the next token", mark_, "found character that cannot start any token");
      }
      size_t seen = mark_.index + size_t(peek);
      for (;;) {
        if (isBreakZ()) {
          if (mark_.index >= seen) break;
          skipLine();
        } else if (mark_.index >= seen) {
          if (text.empty()) start = mark_;
          read(text);
        } else {
          skip();
        }
      }
    }
    break;
  }
  if (!text.empty()) {
    Comment comment;
    comment.tokenMark = tokenMark;
    comment.startMark = start;
    comment.line = std::move(text);
    comments_.push_back(std::move(comment));
  }
  return true;
}

bool Scanner::scanComments(Mark scanMark) {
  const Token* token = &tokens_.back();
  if (token->type == TokenType::kFlowEntry && tokens_.size() > 1) token = &tokens_[tokens_.size() - 2];
  Mark tokenMark = token->start;
  TokenType tokenType = token->type;
  Mark start;
  int nextIndent = indent_ < 0 ? 0 : indent_;
  bool recentEmpty = false;
  bool firstEmpty = newlines_ <= 1;
  int line = mark_.line;
  int column = mark_.column;
  std::string text;

  // The line where a comment must start to still be a foot of the content before it.
  int footLine = -1;
  if (scanMark.line > 0) {
    footLine = mark_.line - newlines_ + 1;
    if (newlines_ == 0 && mark_.column > 1) footLine++;
  }

  // A comment ended by a dedented line stays with the prior token, even when it is itself dedented:
  // only the split at an empty line moves a dedented comment to the token after it.
  auto pushFoot = [&](size_t peek) {
    Comment comment;
    comment.scanMark = scanMark;
    comment.tokenMark = tokenMark;
    comment.startMark = start;
    comment.endMark = Mark{mark_.index + peek, line, column};
    comment.foot = std::move(text);
    comments_.push_back(std::move(comment));
    scanMark = Mark{mark_.index + peek, line, column};
    tokenMark = scanMark;
    text.clear();
  };

  size_t peek = 0;
  for (; peek < size_t(kCommentLookahead); peek++) {
    column++;
    if (isBlank(peek)) continue;
    unsigned char c = at(peek);
    bool closeFlow = flowLevel_ > 0 && (c == ']' || c == '}');
    if (closeFlow || isBreakZ(peek)) {
      if (closeFlow || !recentEmpty) {
        if (closeFlow || (firstEmpty && ((start.line == footLine && tokenType != TokenType::kValue) ||
                                         start.column - 1 < nextIndent))) {
          // The first part of the comment, before an empty line, is a foot of the prior token
          // rather than a head of the next one; and the last comment in a flow is a foot.
          if (!text.empty()) {
            if (start.column - 1 < nextIndent) tokenMark = start;
            Comment comment;
            comment.scanMark = scanMark;
            comment.tokenMark = tokenMark;
            comment.startMark = start;
            comment.endMark = Mark{mark_.index + peek, line, column};
            comment.foot = std::move(text);
            comments_.push_back(std::move(comment));
            scanMark = Mark{mark_.index + peek, line, column};
            tokenMark = scanMark;
            text.clear();
          }
        } else if (!text.empty() && at(peek) != 0) {
          text.push_back('\n');
        }
      }
      if (!isBreak(peek)) break;
      firstEmpty = false;
      recentEmpty = true;
      column = 0;
      line++;
      continue;
    }
    if (!text.empty() && (closeFlow || (column - 1 < nextIndent && column != start.column))) {
      // A comment at another indentation is a foot of the data before it.
      pushFoot(peek);
    }
    if (c != '#') break;
    if (text.empty()) {
      start = Mark{mark_.index + peek, line, column};
    } else {
      text.push_back('\n');
    }
    recentEmpty = false;
    // Consume through the comment line.
    size_t seen = mark_.index + peek;
    for (;;) {
      if (isBreakZ()) {
        if (mark_.index >= seen) break;
        skipLine();
      } else if (mark_.index >= seen) {
        read(text);
      } else {
        skip();
      }
    }
    // Like the lookahead from the comment's line break: the increment skips the break itself.
    peek = 0;
    column = 0;
    line = mark_.line;
    nextIndent = indent_ < 0 ? 0 : indent_;
  }
  if (!text.empty()) {
    Comment comment;
    comment.scanMark = scanMark;
    comment.tokenMark = start;
    comment.startMark = start;
    comment.endMark = Mark{mark_.index + peek - 1, line, column};
    comment.head = std::move(text);
    comments_.push_back(std::move(comment));
  }
  return true;
}

}  // namespace vorlane::yaml::detail
