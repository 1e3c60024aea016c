// The request-and-reply host functions: external inputs, and packing, reading and parsing the
// plug-in's acquired source. Every outcome is a reply; a failure also leaves one warning.

#include "internal/wasm/hostfuncs.h"
#include "internal/wasm/host.h"
#include "internal/wasm/plugin_internal.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/hostfuncerror.h"
#include "pkg/abi/parse.h"
#include "pkg/abi/sourceaccess.h"
#include "pkg/pathscope/hostpath.h"
#include "pkg/pathscope/pathscope.h"
#include "platform/base/fmt.h"
#include "platform/os/fs.h"
#include "platform/os/log.h"
#include "platform/os/path.h"

namespace vorlane::wasm {
namespace {

// The reply texts of one host function where it differs from the others.
struct replyTexts {
  std::string_view name;
  std::string_view successEncode;
  std::string_view errorEncode;
};
constexpr replyTexts kPackTexts{"vorlane_pack_source", "plugin %q: vorlane_pack_source: response encode failed: %v",
                                "plugin %q: vorlane_pack_source: error envelope encode failed: %v"};
constexpr replyTexts kReadTexts{"vorlane_read_source_file",
                                "plugin %q: vorlane_read_source_file: response encode failed: %v",
                                "plugin %q: vorlane_read_source_file: error envelope encode failed: %v"};
constexpr replyTexts kParseTexts{"vorlane_parse_source", "plugin %q: vorlane_parse_source: response encode failed: %v",
                                 "plugin %q: vorlane_parse_source: error envelope encode failed: %v"};

// Encodes the reply and puts its block's offset into slot 0 (0 when it cannot be delivered).
template <class R>
void replyWith(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack, const R& reply,
               std::string_view encodeFailure) {
  auto encoded = abi::EncodeCBOR(reply);
  if (!encoded) {
    os::Logf(encodeFailure, p.Name(), encoded.error());
    stack[0] = 0;
    return;
  }
  stack[0] = writeEnvelopeBytes(p, current, *encoded);
}

template <class R>
void replyFailure(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack, const replyTexts& texts,
                  std::string message, std::string_view code) {
  appendWarning(p, Sprintf("plugin %s: %s", p.Name(), message));
  R reply;
  reply.Error = std::move(message);
  reply.HostfuncErrorCode = std::string(code);
  replyWith(p, current, stack, reply, texts.errorEncode);
}

std::string errText(const Error& err) { return err.Text(); }

struct packFailure {
  std::string message;
  std::string code;
};

Result<Bytes> readWhole(const std::string& path) { return os::ReadFile(path); }

}  // namespace

// ---- paths under the source root ----

resolvedPath resolveUnderSourceRoot(const Plugin& p, std::string_view path) {
  std::string rel = path.empty() ? std::string(".") : std::string(path);
  rel = pathscope::host::FromSlash(rel);
  auto joined = pathscope::Resolve(stateOf(p).sourceRoot, rel);
  if (!joined) {
    return {"", std::string(abi::kSourceEscape), Errorf("selection %q escapes the source root", path)};
  }
  pathscope::Containment c = pathscope::ResolvesInside(stateOf(p).sourceRoot, *joined);
  if (!c.Inside && !c.Link.empty()) {
    return {"", std::string(abi::kSourceEscape),
            Errorf("selection %q escapes the source root: the link %s leads to %s", path, c.Link, c.LeadsTo)};
  }
  return {*joined, "", nullptr};
}

namespace {
const sourcewalk::Scope& scopeOf(const Plugin& p) {
  static const sourcewalk::Scope* none = new sourcewalk::Scope();
  return stateOf(p).sourceScope ? *stateOf(p).sourceScope : *none;
}
}  // namespace

Error sourceFileReadable(const Plugin& p, std::string_view platformPath, std::string_view guestPath) {
  if (Error err = sourcewalk::RefuseLink(platformPath, guestPath)) return err;
  if (scopeOf(p).Excluded(platformPath, false)) {
    return Errorf(
        "%q is not among the source's files: the ignore rules recorded for the entity leave it out, so a publication "
        "of the entity does not carry it",
        guestPath);
  }
  return nullptr;
}

namespace {

std::string slashJoin(std::string_view a, std::string_view b) { return os::path::Join({a, b}); }

Result<abi::SourceProjection> packSelection(const Plugin& p, const std::string& op, const std::string& path,
                                            packFailure& fail) {
  auto refuse = [&](std::string message, std::string_view code) -> Result<abi::SourceProjection> {
    fail = {std::move(message), std::string(code)};
    return std::unexpected(Error());
  };
  resolvedPath r = resolveUnderSourceRoot(p, path);
  if (r.err) return refuse(errText(r.err), r.code);
  const std::string& resolved = r.path;
  abi::SourceProjection out;
  if (op == abi::kPackFile) {
    if (Error err = sourceFileReadable(p, resolved, path)) {
      return refuse(Sprintf("vorlane_pack_source: %v", err), abi::kSourceReadFailed);
    }
    auto bytes = readWhole(resolved);
    if (!bytes) return refuse(Sprintf("vorlane_pack_source: reading %q failed: %v", path, bytes.error()), abi::kSourceReadFailed);
    out.Files.push_back({pathscope::host::Base(resolved), std::move(*bytes)});
    return out;
  }
  if (op == abi::kPackDir) {
    if (Error err = sourcewalk::RefuseLink(resolved, slashJoin(path, "."))) {
      return refuse(Sprintf("vorlane_pack_source: %v", err), abi::kSourceReadFailed);
    }
    auto entries = os::ReadDir(resolved);
    if (!entries) {
      return refuse(Sprintf("vorlane_pack_source: listing %q failed: %v", path, entries.error()), abi::kSourceReadFailed);
    }
    for (const os::DirEntry& e : *entries) {
      const std::string full = pathscope::host::Join({resolved, e.Name});
      if (e.Type == os::FileType::kSymlink) {
        if (Error err = sourceFileReadable(p, full, slashJoin(path, e.Name))) {
          return refuse(Sprintf("vorlane_pack_source: %v", err), abi::kSourceReadFailed);
        }
        continue;  // no longer a link since the listing
      }
      if (e.IsDir() || scopeOf(p).Excluded(full, false)) continue;
      auto bytes = readWhole(full);
      if (!bytes) {
        return refuse(Sprintf("vorlane_pack_source: reading %q failed: %v", e.Name, bytes.error()), abi::kSourceReadFailed);
      }
      out.Files.push_back({e.Name, std::move(*bytes)});
    }
    return out;
  }
  if (op == abi::kPackTree) {
    auto entries = scopeOf(p).Entries(resolved, [&](std::string_view rel) { return slashJoin(path, rel); });
    if (!entries) {
      return refuse(Sprintf("vorlane_pack_source: walking %q failed: %v", path, entries.error()), abi::kSourceReadFailed);
    }
    for (const sourcewalk::Entry& e : *entries) {
      if (e.IsDir) continue;
      auto bytes = readWhole(pathscope::host::Join({resolved, pathscope::host::FromSlash(e.Path)}));
      if (!bytes) {
        return refuse(Sprintf("vorlane_pack_source: walking %q failed: %v", path, bytes.error()), abi::kSourceReadFailed);
      }
      out.Files.push_back({e.Path, std::move(*bytes)});
    }
    return out;
  }
  return refuse(Sprintf("vorlane_pack_source: unknown selection op %q", op), abi::kUnknownSelectionOp);
}

}  // namespace

// ---- the four handlers ----

void handleVorlaneFetchExternalInput(const os::Context& ctx, Plugin& p, wasmrt::CurrentPlugin& current,
                                     std::span<uint64_t> stack) {
  static constexpr replyTexts kFetch{"vorlane_fetch_external_input",
                                     "plugin %q: vorlane_fetch_external_input: envelope encode failed: %v",
                                     "plugin %q: vorlane_fetch_external_input: envelope encode failed: %v"};
  auto fail = [&](std::string message, std::string_view code) {
    replyFailure<abi::FetchExternalInputResponse>(p, current, stack, kFetch, std::move(message), code);
  };
  auto url = current.ReadString(stack[0]);
  if (!url) {
    os::Logf("plugin %q: vorlane_fetch_external_input: memory read failed: %v", p.Name(), url.error());
    return fail(Sprintf("vorlane_fetch_external_input: reading the URL from plugin memory failed: %v", url.error()),
                abi::kFetchRequestUnreadable);
  }
  if (!stateOf(p).externalInputs) {
    return fail(Sprintf("external inputs are not available in this context: cannot fetch %q", *url),
                abi::kFetchInputUnavailable);
  }
  auto content = stateOf(p).externalInputs->Fetch(ctx, *url, p.Name());
  if (!content) return fail(content.error().Text(), abi::kFetchFailed);
  abi::FetchExternalInputResponse reply;
  reply.Content = std::move(*content);
  auto encoded = abi::EncodeCBOR(reply);
  if (!encoded) {
    os::Logf(kFetch.successEncode, p.Name(), encoded.error());
    stack[0] = 0;
    return;
  }
  auto offset = current.WriteBytes(*encoded);
  if (!offset) {
    os::Logf("plugin %q: vorlane_fetch_external_input: memory write failed: %v", p.Name(), offset.error());
    stack[0] = 0;
    return;
  }
  stack[0] = *offset;
}

void handleVorlanePackSource(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack) {
  auto fail = [&](std::string message, std::string_view code) {
    replyFailure<abi::SourcePackResponse>(p, current, stack, kPackTexts, std::move(message), code);
  };
  auto block = current.ReadBytes(stack[0]);
  if (!block) {
    os::Logf("plugin %q: vorlane_pack_source: memory read failed: %v", p.Name(), block.error());
    return fail(Sprintf("vorlane_pack_source: reading the request from plugin memory failed: %v", block.error()),
                abi::kRequestUnreadable);
  }
  abi::SourcePackRequest req;
  if (Error err = abi::DecodeCBOR(*block, req)) {
    return fail(Sprintf("vorlane_pack_source: decoding the request failed: %v", err), abi::kRequestUndecodable);
  }
  if (stateOf(p).sourceRoot.empty()) {
    return fail("vorlane_pack_source: no acquired source is available in this context", abi::kSourceRootUnavailable);
  }
  packFailure failure;
  auto projection = packSelection(p, req.Op, req.Path, failure);
  if (!projection) return fail(std::move(failure.message), failure.code);
  abi::SourcePackResponse reply;
  reply.SourceProjection = std::move(*projection);
  replyWith(p, current, stack, reply, kPackTexts.successEncode);
}

void handleVorlaneReadSourceFile(Plugin& p, wasmrt::CurrentPlugin& current, std::span<uint64_t> stack) {
  auto fail = [&](std::string message, std::string_view code) {
    replyFailure<abi::SourceFileResponse>(p, current, stack, kReadTexts, std::move(message), code);
  };
  auto block = current.ReadBytes(stack[0]);
  if (!block) {
    os::Logf("plugin %q: vorlane_read_source_file: memory read failed: %v", p.Name(), block.error());
    return fail(Sprintf("vorlane_read_source_file: reading the request from plugin memory failed: %v", block.error()),
                abi::kRequestUnreadable);
  }
  abi::SourceFileRequest req;
  if (Error err = abi::DecodeCBOR(*block, req)) {
    return fail(Sprintf("vorlane_read_source_file: decoding the request failed: %v", err), abi::kRequestUndecodable);
  }
  if (stateOf(p).sourceRoot.empty()) {
    return fail("vorlane_read_source_file: no acquired source is available in this context",
                abi::kSourceRootUnavailable);
  }
  resolvedPath r = resolveUnderSourceRoot(p, req.Path);
  if (r.err) return fail(r.err.Text(), r.code);
  if (Error err = sourceFileReadable(p, r.path, req.Path)) {
    return fail("vorlane_read_source_file: " + err.Text(), abi::kSourceReadFailed);
  }
  auto bytes = readWhole(r.path);
  if (!bytes) {
    return fail(Sprintf("vorlane_read_source_file: reading %q failed: %v", req.Path, bytes.error()),
                abi::kSourceReadFailed);
  }
  abi::SourceFileResponse reply;
  reply.Content = std::move(*bytes);
  replyWith(p, current, stack, reply, kReadTexts.successEncode);
}

void handleVorlaneParseSource(const os::Context& ctx, Plugin& p, wasmrt::CurrentPlugin& current,
                              std::span<uint64_t> stack) {
  auto fail = [&](std::string message, std::string_view code) {
    replyFailure<abi::ParseSourceResponse>(p, current, stack, kParseTexts, std::move(message), code);
  };
  auto block = current.ReadBytes(stack[0]);
  if (!block) {
    os::Logf("plugin %q: vorlane_parse_source: memory read failed: %v", p.Name(), block.error());
    return fail(Sprintf("vorlane_parse_source: reading the request from plugin memory failed: %v", block.error()),
                abi::kRequestUnreadable);
  }
  abi::ParseInput req;
  if (Error err = abi::DecodeCBOR(*block, req)) {
    return fail(Sprintf("vorlane_parse_source: decoding the request failed: %v", err), abi::kRequestUndecodable);
  }
  const int depth = producerConsumptionDepthFromContext(ctx);
  if (depth >= 1) {
    return fail(Sprintf("vorlane_parse_source: %v", Error(ErrProducerConsumptionReentry())),
                abi::kProducerConsumptionReentry);
  }
  if (!stateOf(p).sourceParser) {
    return fail("vorlane_parse_source: no source parser is available in this context", abi::kNoSourceParser);
  }
  auto tree = stateOf(p).sourceParser(contextWithProducerConsumptionDepth(ctx, depth + 1), req.Format, req.Bytes, req.Options);
  if (!tree) {
    const CodedHostError* coded = As<CodedHostError>(tree.error());
    return fail(tree.error().Text(), coded ? std::string_view(coded->Code) : abi::kParseFailed);
  }
  abi::ParseSourceResponse reply;
  reply.Tree = std::move(*tree);
  replyWith(p, current, stack, reply, kParseTexts.successEncode);
}

}  // namespace vorlane::wasm
