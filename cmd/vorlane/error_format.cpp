#include "cmd/vorlane/error_format.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "cmd/vorlane/error_trust.h"
#include "internal/compilerops/compilerops.h"
#include "pkg/errors/condition.h"
#include "pkg/resolver/errors.h"
#include "pkg/validator/validator.h"

namespace vorlane::shell {

namespace {

constexpr std::string_view kIndentUnit = "  ";

std::string indentOf(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += kIndentUnit;
  return out;
}

const errors::CompilerError* compilerErrorFrame(const Error& err) {
  return err ? dynamic_cast<const errors::CompilerError*>(err.Node()) : nullptr;
}

std::string indented(const std::string& text, int depth, std::string_view firstLead) {
  std::string out;
  std::string pad = indentOf(depth);
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view piece(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
    out += '\n';
    out += pad;
    if (first) out += firstLead;
    out += piece;
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The dispatch, one rule per row in the order they are tried; a rule answers nothing when it does
// not apply. The rules for catalog-skip refusals and for the compile stages' typed failures take
// their places in this list when those failures exist: the skip rule before the CompilerError
// rule, the four conversions between it and the trust rule.
using dispatchRule = std::function<std::optional<std::string>(const Error& err, int depth)>;

std::optional<std::string> ruleAbsent(const Error& err, int) {
  if (!err) return std::string();
  return std::nullopt;
}

std::optional<std::string> ruleJoined(const Error& err, int depth) {
  compilerops::Frame lead = compilerops::LeadingFrame(err);
  if (lead.Kind != compilerops::kJoinedFrame) return std::nullopt;
  std::vector<std::string> blocks;
  for (const Error& member : compilerops::JoinedErrors(lead.Err)) {
    std::string text = formatCompilerErrorAt(member, depth);
    if (!text.empty()) blocks.push_back(std::move(text));
  }
  if (blocks.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += "\n---\n";
    out += blocks[i];
  }
  return out;
}

std::optional<std::string> ruleCompilerError(const Error& err, int depth) {
  const errors::CompilerError* ce = As<errors::CompilerError>(err);
  if (ce == nullptr) return std::nullopt;
  return renderCompilerErrorChain(ce, headShortCode(err, depth));
}

// A located finding of the resolve stage renders as its CompilerError form.
std::optional<std::string> ruleResolverError(const Error& err, int depth) {
  const resolver::ResolverError* finding = As<resolver::ResolverError>(err);
  if (finding == nullptr) return std::nullopt;
  return formatCompilerErrorAt(finding->ToCompilerError(), depth);
}

// A catalog-entity check's failure renders as its CompilerError form.
std::optional<std::string> ruleValidationError(const Error& err, int depth) {
  const validator::ValidationError* failure = As<validator::ValidationError>(err);
  if (failure == nullptr) return std::nullopt;
  return formatCompilerErrorAt(failure->ToCompilerError(), depth);
}

std::optional<std::string> ruleTrust(const Error& err, int depth) {
  std::optional<errors::CompilerErrorRef> envelope = trustFailureEnvelope(err);
  if (!envelope) return std::nullopt;
  return renderCompilerErrorChain(envelope->get(), headShortCode(err, depth));
}

std::optional<std::string> rulePlain(const Error& err, int depth) {
  std::string code = headShortCode(err, depth);
  if (code.empty()) return err.Text();
  errors::CompilerErrorRef envelope = conditionOnlyEnvelope(err.Text());
  return renderCompilerError(envelope.get(), code);
}

const std::vector<dispatchRule>& dispatchRules() {
  static const std::vector<dispatchRule> rules = {ruleAbsent,          ruleJoined, ruleCompilerError, ruleResolverError,
                                                  ruleValidationError, ruleTrust,  rulePlain};
  return rules;
}

}  // namespace

std::string formatCompilerError(const Error& err) { return formatCompilerErrorAt(err, 0); }

std::string formatCompilerErrorAt(const Error& err, int depth) {
  for (const dispatchRule& rule : dispatchRules()) {
    if (std::optional<std::string> text = rule(err, depth)) return *std::move(text);
  }
  return err.Text();
}

std::string renderCompilerError(const errors::CompilerError* ce, const std::string& code) {
  if (ce == nullptr) return "";
  std::string out;
  std::vector<std::string> head;
  if (!ce->Category().Empty()) head.push_back(ce->Category().String());
  if (!code.empty()) head.push_back(code);
  if (!head.empty()) {
    out += "[";
    for (size_t i = 0; i < head.size(); ++i) {
      if (i > 0) out += " ";
      out += head[i];
    }
    out += "]";
  }
  if (std::string loc = ce->Source().String(); !loc.empty()) {
    if (!out.empty()) out += " ";
    out += loc;
  }
  if (!ce->Message().empty()) {
    if (!out.empty()) {
      out += "\n";
      out += kIndentUnit;
    }
    out += ce->Message();
  }
  if (!ce->Expression().empty()) out += "\n  expression: " + ce->Expression();
  if (!ce->Context().empty()) {
    out += "\n  active pillars:";
    // std::map keeps its keys in ascending byte order already.
    for (const auto& [key, value] : ce->Context()) out += "\n    " + key;
  }
  return out;
}

std::string renderCompilerErrorChain(const errors::CompilerError* ce, const std::string& code) {
  if (ce == nullptr) return "";
  std::string out = renderCompilerError(ce, code);
  int level = 0;
  const errors::CompilerError* prev = ce;
  Error next = prev->Unwrap().one();
  while (next) {
    if (next.Node()->Unwrap().kind() == Unwrapped::Kind::kMany) {
      std::vector<std::string> kept;
      for (const Error& member : compilerops::JoinedErrors(next)) {
        std::string text = formatCompilerErrorAt(member, 1);
        if (!text.empty()) kept.push_back(std::move(text));
      }
      if (kept.empty()) break;
      std::string pad = indentOf(level + 1);
      out += "\n" + pad + "caused by (" + std::to_string(kept.size()) + "):";
      for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += "\n" + pad + "---";
        out += indentBlock(kept[i], level + 2);
      }
      break;
    }
    if (const errors::CompilerError* frame = compilerErrorFrame(next)) {
      if (!frameRedundant(*prev, *frame)) {
        out += indentCausedBy(renderCompilerError(frame, ""), level + 1);
        ++level;
      }
      prev = frame;
      next = frame->Unwrap().one();
      continue;
    }
    Error inner = Unwrap(next);
    if (inner && hasRenderableFrame(inner)) {
      next = inner;
      continue;
    }
    std::string text = next.Text();
    if (!text.empty() && out.find(text) == std::string::npos) out += indentCausedBy(text, level + 1);
    break;
  }
  return out;
}

bool hasRenderableFrame(const Error& err) {
  for (Error cur = err; cur; cur = Unwrap(cur)) {
    compilerops::FrameKind kind = compilerops::ClassifyFrame(cur);
    if (kind == compilerops::kJoinedFrame || kind == compilerops::kCompilerErrorFrame) return true;
  }
  return false;
}

bool frameRedundant(const errors::CompilerError& prev, const errors::CompilerError& next) {
  return next.Expression().empty() && next.Context().empty() && next.Category() == prev.Category() &&
         next.Source().String() == prev.Source().String() &&
         prev.Message().find(next.Message()) != std::string::npos;
}

std::string indentBlock(const std::string& text, int depth) { return indented(text, depth, ""); }

std::string indentCausedBy(const std::string& text, int depth) { return indented(text, depth, "caused by: "); }

std::string headShortCode(const Error& err, int depth) {
  if (depth != 0) return "";
  return errors::QualifiedShortCodeOf(err);
}

errors::CompilerErrorRef conditionOnlyEnvelope(const std::string& text) {
  return errors::Unidentified(errors::Category(), text, {}, nullptr, {});
}

}  // namespace vorlane::shell
