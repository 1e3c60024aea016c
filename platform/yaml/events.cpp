#include "platform/yaml/events.h"

#include "platform/yaml/parse.h"
#include "platform/yaml/parser.h"
#include "platform/yaml/reader.h"

namespace vorlane::yaml {

namespace {

using detail::Event;
using detail::EventType;
using detail::ScalarStyle;

void appendEscaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
}

void appendProperties(std::string& out, const Event& e) {
  if (!e.anchor.empty()) {
    out += " &";
    out += e.anchor;
  }
  if (!e.tag.empty()) {
    out += " <";
    out += e.tag;
    out += ">";
  }
}

Error failure(const detail::ScanError& e) { return detail::SyntaxErrorOf(e); }

}  // namespace

Error AppendEventLines(std::string_view input, std::string& out) {
  std::string text;
  detail::ReaderError rerr;
  if (!detail::DecodeInput(input, text, rerr)) return Error::Make<SyntaxError>(rerr.problem, 0, 0, 0);
  detail::Parser parser(std::move(text));
  Event e;
  for (;;) {
    if (!parser.Next(e)) return failure(parser.error());
    switch (e.type) {
      case EventType::kStreamStart: out += "+STR\n"; break;
      case EventType::kStreamEnd: out += "-STR\n"; return nullptr;
      case EventType::kDocumentStart: out += e.implicit ? "+DOC\n" : "+DOC ---\n"; break;
      case EventType::kDocumentEnd: out += e.implicit ? "-DOC\n" : "-DOC ...\n"; break;
      case EventType::kMappingStart:
        out += e.flow ? "+MAP {}" : "+MAP";
        appendProperties(out, e);
        out += "\n";
        break;
      case EventType::kMappingEnd: out += "-MAP\n"; break;
      case EventType::kSequenceStart:
        out += e.flow ? "+SEQ []" : "+SEQ";
        appendProperties(out, e);
        out += "\n";
        break;
      case EventType::kSequenceEnd: out += "-SEQ\n"; break;
      case EventType::kAlias:
        out += "=ALI *";
        out += e.anchor;
        out += "\n";
        break;
      case EventType::kScalar: {
        out += "=VAL";
        appendProperties(out, e);
        switch (e.style) {
          case ScalarStyle::kSingleQuoted: out += " '"; break;
          case ScalarStyle::kDoubleQuoted: out += " \""; break;
          case ScalarStyle::kLiteral: out += " |"; break;
          case ScalarStyle::kFolded: out += " >"; break;
          default: out += " :"; break;
        }
        appendEscaped(out, e.value);
        out += "\n";
        break;
      }
      default: break;
    }
  }
}

}  // namespace vorlane::yaml
