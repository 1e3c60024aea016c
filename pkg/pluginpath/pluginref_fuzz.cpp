// Plug-in reference texts of any bytes: classification, the form check under both policies, the
// refusal when no entity answers, and the module file name all end without a fault; every
// refusal names its condition, and the file name reads back to the name parts it encodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/startup/startup.h"
#include "pkg/pluginpath/forms.h"
#include "pkg/types/conditions.h"
#include "platform/base/strings.h"

using namespace vorlane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reference(reinterpret_cast<const char*>(data), size);
  const pluginpath::ReferenceClass cls = pluginpath::ClassifyReference(reference);
  if (pluginpath::AcceptReferenceForm(reference, pluginpath::SurfacePolicy::kAnyForm)) std::abort();
  const Error form = pluginpath::AcceptReferenceForm(reference, pluginpath::SurfacePolicy::kEntityOnly);
  if (static_cast<bool>(form) != (cls != pluginpath::ReferenceClass::kEntityURI)) std::abort();
  if (form && !Is(form, pluginpath::ErrPluginEntityNotFound())) std::abort();
  for (auto policy : {pluginpath::SurfacePolicy::kEntityOnly, pluginpath::SurfacePolicy::kAnyForm}) {
    const Error err = pluginpath::UnresolvedEntity(reference, policy);
    if (!err) std::abort();
    if (!Is(err, pluginpath::ErrPluginEntityNotFound()) && !Is(err, types::ErrMalformedVersionPin())) std::abort();
  }
  if (pluginpath::scopedEntityURI(reference) && cls != pluginpath::ReferenceClass::kEntityURI) std::abort();

  const std::vector<std::string> parts = pluginpath::pluginLeafParts(reference);
  const std::string leaf = pluginpath::pluginLeaf(reference);
  if (parts.empty() || !leaf.ends_with(".wasm")) std::abort();
  const namesegment::Encoding& enc = pluginpath::moduleNameEncoding();
  std::vector<std::string> segments =
      strings::Split(std::string_view(leaf).substr(0, leaf.size() - 5), enc.SegmentSeparator());
  if (segments.size() != parts.size()) std::abort();
  for (size_t i = 0; i < parts.size(); ++i) {
    auto back = enc.ReadSegment(segments[i]);
    if (!back || *back != parts[i]) std::abort();
  }
  return 0;
}
