// The eight operations of every plug-in record, instantiated once here: users of the records
// link these instead of instantiating them again, and the guests' build compiles them all.

#include "pkg/abi/records.h"

namespace vorlane::abi {
VORLANE_ABI_RECORDS(VORLANE_ABI_INSTANTIATE)
}  // namespace vorlane::abi
