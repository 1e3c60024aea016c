# The two entry points: `make demo` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_COMMON = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

.PHONY: setup configure build demo test tsan fuzz bench clean

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_COMMON) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/cmd/vorlane --help
	@$(BUILD)/cmd/vorlane version

test: build
	@scripts/unity-check.py $(BUILD) $(JOBS)
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600
	@$(MAKE) --no-print-directory tsan
	@$(MAKE) --no-print-directory fuzz

# The threaded tests (contexts, timers, worker group, HTTP client and server, progress,
# cancellation and one schema validator shared by many threads) again under ThreadSanitizer, in a
# small tree of their own that builds only those packages and their tests.
TSAN_PACKAGES = platform/os;platform/http;internal/opprogress;internal/waitbound;internal/requestcancel;pkg/validator/jsonschema
# The plug-in host's guest time cap: a watchdog beside every call.
TSAN_PACKAGES := $(TSAN_PACKAGES);internal/wasm
TSAN_TESTS = platform/vorlane_platform_os_test:'Context*:Timer*:Once*:Group*' \
  platform/vorlane_platform_http_test:'ClientTest.ConnectionsReused*:ClientTest.Cancellation*:ClientTest.LargeBody*:ServerTest.*' \
  vorlane_selected_test:'Opprogress*:Waitbound*:Requestcancel*:ValidatorConcurrency*'
TSAN_TESTS += platform/vorlane_platform_os_test:'ProcessLog*' vorlane_selected_test:'WasmGuestTimeCap*:WasmPanicRecovery*'
# Compile sharing: many loads of one module, the first-load gate and the shared compilation cache.
TSAN_TESTS += vorlane_selected_test:'WasmCompileSharing*'
# The compact-form compiler shared by many threads.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/compactform
TSAN_TESTS += vorlane_selected_test:'CompactformConcurrency*'
# The registry back-pressure gate shared by many requests, and the answer clock beside each one.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/oci;pkg/egress
TSAN_TESTS += vorlane_selected_test:'OciBusy*:EgressAnswerWait*'
# Sign-in shared by concurrent pulls: the first-contact gate, the token cache and its one fetch per key.
TSAN_PACKAGES := $(TSAN_PACKAGES);platform/ocidist
TSAN_TESTS += platform/vorlane_platform_ocidist_test:'OcidistBearer.*' vorlane_selected_test:'OciSignIn*'
# One lock across each external-input fetch with the decline recorder beside it, and many writers
# placing one cached documentation bundle.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/externalinputs;pkg/docscache
TSAN_TESTS += vorlane_selected_test:'ExternalinputsConcurrency*:DocscacheConcurrency*'
# Keyed and keyless signing on several threads at once, against the loopback signing services.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/signing
TSAN_TESTS += vorlane_selected_test:'SigningConcurrency*'
# The bounded parallel loop and the registry read memo: read-aheads and real reads of one key at once.
TSAN_TESTS += vorlane_selected_test:'OciEachAtOnce*:OciReadMemo*'
# The carried plug-ins: one module decompressed once for many threads' first lookups.
TSAN_PACKAGES := $(TSAN_PACKAGES);internal/wasm/embedded
TSAN_TESTS += vorlane_selected_test:'EmbeddedCarried.StartUp*'
# The envelope's validator cache: threads validating one kind at once build one validator.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/validator/envelope
TSAN_TESTS += vorlane_selected_test:'EnvelopeConcurrency*'
# The lazy workspace of a command's context: many callers, one resolution.
TSAN_PACKAGES := $(TSAN_PACKAGES);cmd/vorlane
TSAN_TESTS += vorlane_selected_test:'LazyWorkspace.Concurrent*'
# Pull verification eight at a time, sharing one live trust root among its workers.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/egress/livetrust;pkg/pullverify
TSAN_TESTS += vorlane_selected_test:'LiveTrust.ParallelCallers*:PullVerify.PullverifyConcurrency*:PullVerify.KeylessThroughTheLiveRoot*'
# The progress reporter: its ticker, beside-writers on several threads and wait ends under one lock.
TSAN_TESTS += vorlane_selected_test:'BuildProgressConcurrency*'
# The registry index walk: sixteen repositories read at once, emitted in order under one mutex.
TSAN_PACKAGES := $(TSAN_PACKAGES);internal/registryops
TSAN_TESTS += vorlane_selected_test:'RegistryUpdate.ManyRepositoriesComeOutInOrder:RegistryUpdate.TooBusyStopsTheWalkAndKeepsTheIndex'
# The same walk against the registry behind the fault proxy: the workers share the retrying read
# client, the back-pressure gate and the sign-in state.
TSAN_TESTS += vorlane_selected_test:'RegistryWalk.UnchangedRefreshAsksOnlyConditionally:RegistryWalk.RepositoryFailuresThroughTheRetries:RegistryWalk.TooBusyStopsTheWalkAndKeepsTheIndex'
# The slot mechanism list of the resolve-stage rules: concurrent first uses compute it once.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/resolver
TSAN_TESTS += vorlane_selected_test:'ResolverOnceList*:ResolverSlotMechanisms*'
# The netrc permission warning: decided once per path however many loads race.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/sourceresolver/netrc
TSAN_TESTS += vorlane_selected_test:'NetrcFiles.GroupReadableWarnsOncePerPathAcrossThreads'
# The unrecorded-plug-in reporter: one line per URI however many threads report it.
TSAN_PACKAGES := $(TSAN_PACKAGES);pkg/pluginpath
TSAN_TESTS += vorlane_selected_test:'PluginpathReporter*'
tsan: setup
	@cmake -S . -B build-tsan $(CMAKE_COMMON) -DVORLANE_SANITIZE=OFF -DVORLANE_WASM_CHECK=OFF \
	  -DVORLANE_TEST_PACKAGES="$(TSAN_PACKAGES)" \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target vorlane_platform_os_test vorlane_platform_http_test vorlane_platform_ocidist_test vorlane_selected_test
	@for t in $(TSAN_TESTS); do \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" setarch $$(uname -m) -R \
	    build-tsan/$${t%%:*} --gtest_brief=1 --gtest_filter="$${t#*:}" || exit 1; done

# libFuzzer targets, built with clang in a tree of their own (only the libraries they use) and run
# briefly, side by side (FUZZ_SECONDS each).
fuzz: setup
	@cmake -S . -B build-fuzz $(CMAKE_COMMON) -DCMAKE_CXX_COMPILER=clang++-19 -DVORLANE_FUZZ=ON \
	  -DVORLANE_TESTS=OFF -DVORLANE_SANITIZE=OFF -DVORLANE_WERROR=OFF -DVORLANE_WASM_CHECK=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	@scripts/fuzz-smoke.sh build-fuzz

bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_SANITIZE=OFF \
	  -DVORLANE_TESTS=OFF -DVORLANE_WASM_CHECK=OFF -DVORLANE_BENCH=ON -DVORLANE_WERROR=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*/bench_*; do [ -x "$$b" ] && echo "== $${b##*/}" && "$$b"; done; true

clean:
	rm -rf $(BUILD) build-tsan build-fuzz build-bench
