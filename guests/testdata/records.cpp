// Test guest: plug-in records through the kit, in canonical CBOR and in JSON.
#include "guests/testdata/records.h"

#include <string>

#include "guests/kit/records.h"
#include "pkg/abi/records.h"

using namespace vorlane;
using namespace vorlane::kit;

// A parser of the format "lines": the tree is the list of the input's lines, each line's span is
// recorded under its JSON Pointer, and an empty line is warned about. Another format is a parse
// that does not complete.
VORLANE_EXPORT(parse) {
  auto in = ReadInput<abi::ParseInput>();
  if (!in) return kFailed;
  abi::ParseOutput out;
  if (in->Format != "lines") {
    out.Error = Sprintf("no parser for format %q", in->Format);
    return WriteOutput(out);
  }
  std::string tree = "[";
  const Bytes& b = in->Bytes;
  size_t start = 0;
  for (int64_t line = 1; start <= b.size(); ++line) {
    size_t end = start;
    while (end < b.size() && b[end] != '\n') ++end;
    const auto length = static_cast<int64_t>(end - start);
    abi::SourceSpan span{static_cast<int64_t>(start), static_cast<int64_t>(end), line, 1, line, 1 + length};
    if (line > 1) tree += ',';
    abi::writeJSONString(tree, std::string_view(reinterpret_cast<const char*>(b.data()) + start, end - start));
    out.Spans.push_back({Sprintf("/%d", line - 1), span});
    if (length == 0) {
      abi::Diagnostic d;
      d.Severity = "warn";
      d.Message = Sprintf("line %d is empty", line);
      d.Code = "empty-line";
      d.Location = abi::Location{.Span = abi::Span{span.StartOffset, span.EndOffset, span.StartLine,
                                                   span.StartColumn, span.EndLine, span.EndColumn},
                                 .Line = line};
      out.Diagnostics.push_back(std::move(d));
    }
    start = end + 1;
  }
  tree += ']';
  out.Tree.Text = std::move(tree);
  return WriteOutput(out);
}

// The same diagnostic in the other form.
VORLANE_EXPORT(diagnostic_to_json) {
  auto in = ReadInput<abi::Diagnostic>();
  return in ? WriteOutputJSON(*in) : kFailed;
}

VORLANE_EXPORT(diagnostic_from_json) {
  auto in = ReadInputJSON<abi::Diagnostic>();
  return in ? WriteOutput(*in) : kFailed;
}

// Scores as JSON numbers; a NaN or infinite one cannot be written.
VORLANE_EXPORT(decision_to_json) {
  auto in = ReadInput<abi::ImportDecision>();
  return in ? WriteOutputJSON(*in) : kFailed;
}

// Read and written again: the open value goes through the free-form decoder and writer.
VORLANE_EXPORT(open_record) {
  auto in = ReadInput<guesttest::OpenRecord>();
  return in ? WriteOutput(*in) : kFailed;
}
