#pragma once

// The lexer of template text (internal to the parser): items with their byte positions and lines.

#include <string>
#include <string_view>
#include <vector>

#include "platform/template/node.h"

namespace vorlane::tmpl::detail {

enum class ItemType : uint8_t {
  kError,
  kBool,
  kChar,
  kCharConstant,
  kComment,
  kComplex,
  kAssign,
  kDeclare,
  kEOF,
  kField,
  kIdentifier,
  kLeftDelim,
  kLeftParen,
  kNumber,
  kPipe,
  kRawString,
  kRightDelim,
  kRightParen,
  kSpace,
  kString,
  kText,
  kVariable,
  kKeyword,  // marks the keywords below
  kBlock,
  kBreak,
  kContinue,
  kDot,
  kDefine,
  kElse,
  kEnd,
  kIf,
  kNil,
  kRange,
  kTemplate,
  kWith,
};

struct Item {
  ItemType typ = ItemType::kEOF;
  Pos pos = 0;
  std::string_view val;  // borrows the input, or the error text
  int line = 1;
  std::string String() const;
};

// Every item of input, ending with an EOF or an error item. Error texts live in errors.
std::vector<Item> Lex(std::string_view input, std::string_view left, std::string_view right,
                      std::vector<std::string>& errors);

}  // namespace vorlane::tmpl::detail
