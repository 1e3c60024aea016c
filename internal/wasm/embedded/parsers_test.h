#pragma once

// Tests only: a carried parser run as the parser socket runs it, with its entity's limits: the
// request in canonical CBOR, load and describe through the caching loader, the parse export, the
// strict reply, the guest's error raised, the severities checked.

#include <string>
#include <string_view>

#include "internal/wasm/embedded/embedded.h"
#include "internal/wasm/gate.h"
#include "internal/wasm/guestoutput.h"
#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/parse.h"
#include "pkg/types/plugin.h"
#include "platform/base/fmt.h"
#include "platform/os/context.h"
#include "platform/record/yaml.h"

namespace vorlane::wasm::embedded::testing {

inline Result<abi::ParseOutput> runParser(std::string_view name, std::string_view format, std::string_view bytes,
                                          std::string_view options = {}) {
  const std::string uri = "parser/" + std::string(name);
  auto module = Lookup(uri);
  auto entityText = LookupEntity(uri);
  if (!module || !entityText) return std::unexpected(New("not carried: " + uri));
  types::Plugin entity;
  if (Error err = record::UnmarshalYAML(std::string(entityText->begin(), entityText->end()), entity)) {
    return std::unexpected(err);
  }
  PluginSpec spec;
  spec.Name = uri;
  spec.PluginType = "parser";
  spec.Bytes = std::move(*module);
  spec.MaxMemoryPages = entity.Spec.Runtime->MaxMemoryPages;
  spec.TimeoutMs = entity.Spec.Runtime->TimeoutMs;
  abi::ParseInput in;
  in.Format = std::string(format);
  in.Bytes = Bytes(bytes.begin(), bytes.end());
  in.Options.Text = std::string(options);
  auto request = abi::EncodeCBOR(in);
  if (!request) return std::unexpected(Errorf("encode parse input for %q: %w", format, request.error()));
  const os::Context ctx = os::Background();
  Loader loader = NewCachingLoaderFromContext(ctx, nullptr);
  auto described = loader.LoadAndDescribe(ctx, spec);
  if (!described) return std::unexpected(Errorf("load parser %q: %w", uri, described.error()));
  Plugin& plugin = *described->Loaded;
  auto reply = InvokeExport(ctx, plugin, ParseExport(), *request, described->Record);
  abi::ParseOutput out;
  Error err;
  if (!reply) {
    err = Errorf("call %q on parser %q: %w", "parse", uri, reply.error());
  } else if (Error decode = DecodeGuestOutputCBOR("parse", *reply, out)) {
    err = Errorf("parser %q: %w", uri, decode);
  } else if (!out.Error.empty()) {
    err = Errorf("parser %q: %w", uri, GuestReturnedError(uri, "parse", out.Error, "", ""));
  } else {
    err = GuestDiagnosticSeverities(uri, "parse", out.Diagnostics);
  }
  (void)plugin.Close(ctx);
  if (err) return std::unexpected(err);
  return out;
}

// The halts of a reply.
inline int halts(const abi::ParseOutput& out) {
  int n = 0;
  for (const auto& d : out.Diagnostics) n += d.Severity == "halt";
  return n;
}

}  // namespace vorlane::wasm::embedded::testing
