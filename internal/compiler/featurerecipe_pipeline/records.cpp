// The eight operations of every step record, instantiated once here.

#include "internal/compiler/featurerecipe_pipeline/records.h"

namespace vorlane::abi {
VORLANE_FRP_RECORDS(VORLANE_ABI_INSTANTIATE)
}  // namespace vorlane::abi
