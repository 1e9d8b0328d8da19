# The two commands of the README: `make run` starts TwinPurger, `make test` builds
# everything and runs every test. Both first install what is missing (tools/setup).
.PHONY: test run setup build clean

setup:
	@tools/setup

build: setup
	@tools/build

test: setup
	@tools/test-all

run: setup
	@echo "TwinPurger has no window yet: the main window arrives with its own change."

clean:
	rm -rf build

# Times a run against diff and rsync on generated trees and writes docs/benchmarks.md.
.PHONY: bench
bench: setup
	@bench/bench.sh
