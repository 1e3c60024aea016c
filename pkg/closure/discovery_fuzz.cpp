// Fuzz target for the two scans of library discovery. The input is read as a YAML document and
// discovered on the schema axis, every library's bodies being that same document; and its lines
// are template texts discovered on the mapping axis, every library's bodies being those same
// lines. So every library the input names leads back to all the others, at every version it
// names: discovery must end through its examined map, and a discovery that succeeds leaves the
// closure in canonical order with every library resolved.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/startup/startup.h"
#include "pkg/closure/augment.h"
#include "pkg/closure/walkstate.h"
#include "platform/base/strings.h"
#include "platform/yaml/parse.h"

using namespace vorlane;

namespace {

// Every request found at the version it names, a bare name at "0".
class fuzzLookup : public closure::Lookup {
 public:
  Result<closure::Resolution> ResolveAggregate(const os::Context&, std::string_view) override { return closure::Resolution{}; }
  Result<closure::Resolution> ResolveCatalogEntity(const os::Context&, std::string_view, std::string_view) override {
    return closure::Resolution{};
  }
  Result<closure::Resolution> ResolvePlugin(const os::Context&, std::string_view, std::string_view) override {
    return closure::Resolution{};
  }
  Result<closure::LibraryResolution> ResolveLibrary(const os::Context&, const closure::LibraryAxis&,
                                                    std::string_view request) override {
    closure::LibraryResolution r;
    const size_t colon = request.find(':');
    r.ResolvedVersion = colon == std::string_view::npos ? "0" : std::string(request.substr(colon + 1));
    r.Digest = "sha256:" + std::string(request);
    return r;
  }
};

void checkSettled(const closure::Closure& c, const closure::LibraryAxis& axis) {
  closure::Closure sorted = c;
  closure::canonicaliseClosure(sorted);
  if (!(sorted == c)) std::abort();
  for (const closure::ResolvedLibrary& lib : axis.Libraries(c)) {
    if (lib.ResolvedVersion.empty() || lib.Consumers.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startup::Run();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzLookup lookup;
  if (Result<yaml::NodePtr> doc = yaml::Parse(input)) {
    std::shared_ptr<const yaml::Node> body = *doc;
    closure::LibraryBodyFunc bodies = [body](const closure::ResolvedLibrary&) -> Result<closure::SchemaBodies> {
      return closure::SchemaBodies{{body}, true};
    };
    closure::Closure c;
    if (!c.DiscoverSchemaLibraries(os::Background(), lookup, {{"fuzz", "component", body.get()}}, bodies)) {
      checkSettled(c, closure::LibraryAxisNamed("SchemaLibraries"));
    }
  }
  std::vector<std::string> lines = strings::Split(input, "\n");
  if (lines.size() > 64) lines.resize(64);
  std::vector<closure::TemplateConsumer> consumers;
  for (size_t i = 0; i < lines.size(); ++i) {
    consumers.push_back({"r" + std::to_string(i % 3), "recipe", lines[i], i % 5 == 4 ? lines[i] : ""});
  }
  closure::TemplateBodyFunc bodies = [&lines](const closure::ResolvedLibrary&) -> Result<closure::TemplateBodies> {
    return closure::TemplateBodies{lines, true};
  };
  closure::Closure t;
  if (!t.DiscoverMappingLibraries(os::Background(), lookup, consumers, bodies)) {
    checkSettled(t, closure::LibraryAxisNamed("MappingLibraries"));
  }
  return 0;
}
