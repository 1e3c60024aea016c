#pragma once

// Writing node trees back as YAML text, byte for byte as gopkg.in/yaml.v3's Encoder writes the
// same tree: comments, key order, scalar styles, anchors and explicit tags are kept; a scalar whose
// style cannot carry its text (or would read back with another tag) is quoted; lines are never
// folded.

#include <span>
#include <string>

#include "platform/base/error.h"
#include "platform/yaml/node.h"

namespace vorlane::yaml {

inline constexpr int kDefaultIndent = 4;

namespace detail {
inline namespace emitting {  // emitter.h
class Emitter;
}
}  // namespace detail

// Writes a stream of documents: the first without a start marker, every later one after "---".
// A node that is not a document is written as one. The first failure sticks: every later call
// returns it.
class Encoder {
 public:
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Spaces per level: 0 means kDefaultIndent; any other value outside 2..9 falls back to 2 (the
  // reference's behaviour). Takes effect when the first document is written. A negative value is
  // refused by the next Encode.
  void SetIndent(int spaces);

  Error Encode(const Node& node);

  // Ends the stream and hands over the text. A stream with no document is an error, as in the
  // reference ("yaml: expected STREAM-START").
  Result<std::string> Close();

 private:
  Error fail(Error err);

  int indent_ = 0;
  bool started_ = false;
  bool closed_ = false;
  Error failed_;
  std::unique_ptr<detail::Emitter> emitter_;
};

// One node (a document, or any node written as a document) at the given indentation.
Result<std::string> Encode(const Node& node, int indent = kDefaultIndent);

// Several documents as one stream.
Result<std::string> EncodeStream(std::span<const NodePtr> documents, int indent = kDefaultIndent);

}  // namespace vorlane::yaml
