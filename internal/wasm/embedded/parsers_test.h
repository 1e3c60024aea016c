#pragma once

// Tests only: a carried parser run as the parser socket runs it, with its entity's limits: the
// request in canonical CBOR, load and describe through the caching loader, the parse export, the
// strict reply, the guest's error raised, the severities checked.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wasm/embedded/embedded.h"
#include "internal/wasm/gate.h"
#include "internal/wasm/guestoutput.h"
#include "internal/wasm/host.h"
#include "internal/wasm/loader.h"
#include "pkg/abi/codec.h"
#include "pkg/abi/parse.h"
#include "pkg/types/plugin.h"
#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/json/writer.h"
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

// The start of a reference script's input line: the case's bytes in base64 and the guest's tree
// as a JSON string, null when it halted. The caller closes the object.
inline std::string referenceLineStart(std::string_view input, const abi::ParseOutput& out) {
  std::string line = "{\"input\":\"" + base64::StdEncoding.EncodeToString(input) + "\",\"tree\":";
  if (halts(out) > 0) {
    line += "null";
  } else {
    json::AppendString(line, out.Tree.Text, false);
  }
  return line;
}

// A reference's verdict per case ("same", "both refuse", or what differed), counted; a listed
// departure must still depart.
struct verdictTally {
  int same = 0;
  int refused = 0;
  std::vector<std::string> failures;
};

template <class Case>
verdictTally tallyVerdicts(const std::vector<Case>& cases, const std::vector<std::string>& got,
                           const std::map<std::string, std::string>& departures) {
  verdictTally t;
  for (size_t i = 0; i < cases.size() && i < got.size(); ++i) {
    if (departures.contains(cases[i].name)) {
      EXPECT_NE(got[i], "same") << cases[i].name << " no longer departs";
    } else if (got[i] == "same") {
      ++t.same;
    } else if (got[i] == "both refuse") {
      ++t.refused;
    } else {
      t.failures.push_back(cases[i].name + ": " + got[i]);
    }
  }
  return t;
}

}  // namespace vorlane::wasm::embedded::testing
