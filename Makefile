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
	@tools/run

clean:
	rm -rf build
