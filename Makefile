# The two commands of the README: `make run` starts TwinPurger, `make test` builds
# everything and runs every test. Both first install what is missing (tools/setup).
.PHONY: test run setup build clean property dist pictures fuzz

setup:
	@tools/setup

build: setup
	@tools/build

test: setup
	@tools/test-all

run: setup
	@tools/run

# The release zip: build/dist/TwinPurger-<version>.zip.
dist: setup
	@tools/dist

# The README's pictures, from the real program under Wine: docs/*.png.
pictures: setup
	@tools/pictures

clean:
	rm -rf build

# The long run of the random tree-pair test: CASES tree pairs natively, WINE_CASES
# under Wine, each run with all eight option combinations: the fixed seeds of
# `make test`, then fresh ones, each printed. SEED=n replays from seed n (CASES of
# them, or one).
property: build
	@cd build/native/tests && cases=$${CASES:-$${SEED:+1}}; env TP_PROPERTY_CASES=$${cases:-2000} \
	    $${SEED:+TP_PROPERTY_SEED=$$SEED} ./engine_tests --gtest_filter='Property.*'
	@cd build/win32/tests && cases=$${WINE_CASES:-$${SEED:+1}}; env TP_PROPERTY_CASES=$${cases:-300} \
	    $${SEED:+TP_PROPERTY_SEED=$$SEED} ../../../tools/wine-run engine_tests.exe --gtest_filter='Property.*'

# The long fuzz run: each fuzz program FUZZ_SECONDS seconds (default 300); what it finds that
# adds coverage joins the corpus in tests/fuzz/corpus/.
fuzz: setup
	@tools/fuzz long $${FUZZ_SECONDS:-300}

# Times a run against diff and rsync on generated trees and writes docs/benchmarks.md.
.PHONY: bench
bench: setup
	@bench/bench.sh
