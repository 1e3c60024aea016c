#include "internal/startup/startup.h"

#include <mutex>

#include "internal/cliplugin/cliplugin.h"
#include "internal/gotmpl/gotmpl.h"
#include "internal/pluginabi/pluginabi.h"
#include "internal/registryops/enumerate.h"
#include "internal/plugincondition/plugincondition.h"
#include "internal/sourceref/sourceref.h"
#include "internal/sourcewalk/sourcewalk.h"
#include "internal/wasm/embedded/embedded.h"
#include "internal/wasm/host.h"
#include "internal/windowshost/windowshost.h"
#include "pkg/compactform/compactform.h"
#include "pkg/deprecation/deprecation.h"
#include "pkg/docscache/docscache.h"
#include "pkg/egress/egress.h"
#include "pkg/externalinputs/externalinputs.h"
#include "pkg/entitykind/entitykind.h"
#include "pkg/errors/errors.h"
#include "pkg/importer/importer.h"
#include "pkg/labels/labels.h"
#include "pkg/lockfile/lockfile.h"
#include "pkg/oci/oci.h"
#include "pkg/pathscope/pathscope.h"
#include "pkg/pathsegment/pathsegment.h"
#include "pkg/readscope/readscope.h"
#include "pkg/refcycle/refcycle.h"
#include "pkg/signing/signing.h"
#include "pkg/sourcekind/sourcekind.h"
#include "pkg/types/orderedmap.h"
#include "pkg/validator/envelope/envelope.h"
#include "pkg/validator/jsonschema/validator.h"
#include "pkg/validator/merger/merger.h"
#include "pkg/registryhost/registryhost.h"
#include "pkg/registrytrust/registrytrust.h"
#include "pkg/sourcekind/sourcekind.h"
#include "pkg/types/orderedmap.h"
#include "pkg/workspaceconfig/sockets.h"
#include "pkg/writescope/writescope.h"
#include "pkg/yamlpos/yamlpos.h"
#include "pkg/resolver/conditions.h"
#include "pkg/pluginstrust/pluginstrust.h"
#include "pkg/recipepin/recipepin.h"

namespace vorlane::startup {

namespace {

// The one ordered list: a package comes after every package whose tables it reads.
void runAll() {
  errors::Init();  // the condition registry's own tables, before any registration
  yamlpos::Init();
  types::Init();
  refcycle::Init();
  compactform::Init();  // after refcycle, whose reference-cycle it raises
  pluginabi::Init();
  plugincondition::Init();
  deprecation::Init();
  windowshost::Init();  // before every package that asks whether it runs on Windows
  wasm::Init();         // after pluginabi and plugincondition, whose conditions it reads
  wasm::embedded::Init();
  cliplugin::Init();
  pathsegment::Init();
  labels::Init();
  pathscope::Init();
  writescope::Init();
  readscope::Init();
  sourceref::Init();
  sourcekind::Init();
  entitykind::Init();
  sourcewalk::Init();
  gotmpl::Init();
  validator::jsonschema::Init();  // after gotmpl: its predicate functions hold the strict index
  validator::envelope::Init();    // after pluginabi, whose retired-abi-version it raises
  validator::merger::Init();
  importer::Init();
  signing::Init();
  registryhost::Init();
  workspaceconfig::Init();  // reads the plug-in type registry
  lockfile::Init();
  oci::Init();
  egress::Init();
  registrytrust::Init();
  externalinputs::Init();
  docscache::Init();
  resolver::Init();
  pluginstrust::Init();
  recipepin::Init();
  registryops::Init();
}

}  // namespace

void Run() {
  static std::once_flag once;
  std::call_once(once, runAll);
}

}  // namespace vorlane::startup
