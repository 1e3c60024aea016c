#pragma once

// Reversible escaping of any text (valid UTF-8 or not) into one segment that uses only the
// characters of an alphabet the caller chooses. Each encoding is built once at start-up with its
// own alphabet and escape opener; every encoding is injective, and a segment reads back only when
// it is exactly the canonical form of some name.
//
// Escapes (opener shown as +): +zd "." +zh "-" +zs "/" +zu "_", +zxHHHHHH a code point,
// +zbHH one byte that is not valid UTF-8, and +ze as the whole segment for the empty name.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace vorlane::namesegment {

using RunePredicate = std::function<bool(Rune)>;
using SegmentPredicate = std::function<bool(std::string_view)>;

class Encoding;
using Option = std::function<void(Encoding&)>;

// A predicate for the last character of a segment: a refused last character is escaped.
Option AdmitsLast(RunePredicate predicate);
// A predicate on a whole encoded segment that must never be produced as it stands: its first
// character is then written as an escape.
Option Reserved(SegmentPredicate predicate);

class Encoding {
 public:
  // The canonical segment for name; never fails.
  std::string Segment(std::string_view name) const;
  // The name a segment stands for, or nothing when the segment is not exactly what Segment
  // produces for some name.
  std::optional<std::string> ReadSegment(std::string_view segment) const;
  // The Segment of each name, joined with the separator; the empty text for no names.
  std::string Name(std::span<const std::string> names) const;
  std::string Name(std::initializer_list<std::string_view> names) const;
  const std::string& SegmentSeparator() const { return separator_; }

 private:
  friend Encoding NewEncoding(Rune opener, RunePredicate alphabet, std::vector<Option> options);
  friend Option AdmitsLast(RunePredicate predicate);
  friend Option Reserved(SegmentPredicate predicate);

  bool admitsAt(Rune r, bool last) const;
  bool keepsAuthoredOpener(std::string_view rest) const;
  void appendEscape(std::string& out, Rune r) const;

  RunePredicate admits_;
  RunePredicate admitsFirst_;
  RunePredicate admitsLast_;
  SegmentPredicate reserved_;
  char opener_ = 0;
  std::string separator_;
  std::string absent_;
};

// Builds an encoding; options apply in the order given. A malformed encoding (no alphabet, an
// opener that is not ASCII or that the alphabet admits, an alphabet that cannot hold the escapes)
// stops the program, since encodings are built at start-up.
Encoding NewEncoding(Rune opener, RunePredicate alphabet, std::vector<Option> options = {});

}  // namespace vorlane::namesegment
