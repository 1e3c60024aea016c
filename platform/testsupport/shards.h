#pragma once

// ctest runs a test binary a shard at a time (GoogleTest's GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX). A test that runs the binary again for one case of its own must not pass the
// shard on, or the child runs a share of that one case: nothing, and passes.

namespace vorlane::testsupport {

// Once GoogleTest has chosen this shard's cases, takes the shard variables out of the environment,
// so the processes the tests start run unsharded. Call after InitGoogleTest.
void KeepShardsFromChildren();

}  // namespace vorlane::testsupport
