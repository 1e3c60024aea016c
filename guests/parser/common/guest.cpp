#include "guests/parser/common/guest.h"

#include <utility>

#include "guests/kit/kit.h"
#include "guests/kit/records.h"
#include "pkg/abi/describe.h"
#include "pkg/abi/records.h"

#ifndef VORLANE_VERSION
#error "VORLANE_VERSION names the version the guests are built at"
#endif

namespace vorlane::parser {

int32_t Describe(std::string_view format, std::string_view description) {
  abi::PluginDescriptor d;
  d.ABIVersion = std::string(abi::kABIVersion);
  d.PluginType = "parser";
  d.Capabilities = {"parse:" + std::string(format)};
  abi::PluginExport parse;
  parse.Name = "parse";
  d.Exports = {parse};
  d.Description = std::string(description);
  d.Metadata = abi::PluginDescriptorMeta{.Version = VORLANE_VERSION};
  return kit::WriteOutputJSON(d);
}

int32_t Parse(std::string_view format, bool withDocuments, ParseFunc parse) {
  abi::ParseInput in;
  {
    kit::Bytes raw = kit::Input();
    if (Error err = abi::DecodeCBORStrict(raw, in)) {
      (void)kit::detail::failWith("read input", err);
      return kit::kFailed;
    }
  }
  if (in.Format != format) return kit::WriteOutput(WrongFormat(format, in.Format));
  auto options = ReadOptions(in.Options.Text, withDocuments);
  if (!options) {
    abi::ParseOutput out;
    out.Tree.Text = "null";
    out.Error = options.error().Text();
    return kit::WriteOutput(out);
  }
  abi::ParseOutput out;
  {
    Bytes bytes = std::move(in.Bytes);
    out = parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *options);
  }
  auto encoded = abi::EncodeCBOR(out);
  out = abi::ParseOutput{};
  if (!encoded) {
    (void)kit::detail::failWith("write output", encoded.error());
    return kit::kFailed;
  }
  return kit::Output(*encoded) ? 0 : kit::kFailed;
}

}  // namespace vorlane::parser
