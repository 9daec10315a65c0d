# make run: build the demo (optimised) in build/ and start it.
# make test: build everything with the sanitizers in build/test and run every test.
# make bench: build optimised and print every performance figure as one table (QUICK=1
# leaves out the hour-long recording whose memory is measured).
QUICK ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build build-test bench deps deps-test deps-bench clean format format-check

run: build
	./build/retrace

test: build-test
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

build-test: deps-test
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_SANITIZE=ON -DRETRACE_TESTS=ON
	cmake --build build/test -j $(JOBS)

bench: build deps-bench
	QUICK=$(QUICK) bench/table.sh build

deps:
	@./tools/install-deps

deps-test:
	@./tools/install-deps test

deps-bench:
	@./tools/install-deps bench

clean:
	rm -rf build

# The whole tree in the project's one style (.clang-format); CI fails on any difference.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
