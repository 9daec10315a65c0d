# make run: build the demo (optimised) in build/ and start it.
# make test: build everything with the sanitizers in build/test, the web page and the Debian
# package, and run every test, the page's in a real browser.
# make web: the demo as a web page in build/web; make serve-web serves it on this machine,
# each file compressed.
# make soak: an hour's recording (optimised) whose figures and flat memory are checked.
# make bench: build optimised and print every performance figure as one table (QUICK=1
# leaves out the hour-long recording whose memory is measured).
# make fuzz: build the fuzz targets with clang in build/fuzz and run each for SECONDS
# seconds, all at once; any finding fails it (fuzz/run says where its input is).
# make lint: clang-tidy, with the checks of .clang-tidy, over every file the tree compiles
# for the demo, the tools, the tests and the benchmarks; any finding fails it.
# make install: the optimised build installed under PREFIX (/usr/local), below DESTDIR if
# one is given.
# make deb: the Debian package, build/retrace_VERSION_ARCH.deb, with the web page.
QUICK ?= 0
PREFIX ?= /usr/local
SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build build-test bench soak fuzz web serve-web install deb deps deps-test deps-bench \
	deps-web deps-fuzz clean format format-check lint

run: build
	./build/retrace

test: build-test web deb
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
		-DRETRACE_WEB_PAGE=$(CURDIR)/build/web
	cmake --build build -j $(JOBS)

build-test: deps-test
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_SANITIZE=ON -DRETRACE_TESTS=ON \
		-DRETRACE_WEB_PAGE=$(CURDIR)/build/web -DRETRACE_PACKAGE_DIR=$(CURDIR)/build
	cmake --build build/test -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install build

# Built apart, for /usr and with the flags Debian builds its own packages with (hardening
# among them); cpack leaves the package beside its tree, and it is moved up to build/.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps web
	cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DRETRACE_BENCH=OFF \
		-DRETRACE_WEB_PAGE=$(CURDIR)/build/web \
		"-DCMAKE_CXX_FLAGS=$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build build/deb -j $(JOBS)
	rm -f build/deb/retrace_*.deb
	cd build/deb && cpack
	mv build/deb/retrace_*.deb build/

bench: build deps-bench web deps-test
	QUICK=$(QUICK) bench/table.sh build build/web

soak: build
	tests/host/soak_test.sh build/retrace-tool

fuzz: deps-fuzz
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	fuzz/run build/fuzz $(SECONDS)

# clang's own view of the tree: configured with clang, so that every flag is one it knows;
# nothing is built (no header is generated).
lint: deps deps-test
	cmake -S . -B build/lint -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DRETRACE_TESTS=ON
	run-clang-tidy-14 -p build/lint -quiet -j $(JOBS) '^$(CURDIR)/(src|tests|tools|bench)/'

# Debian's emscripten: its linker wants node's modules from Debian's path, and its default
# emulator for the build's generators passes node a flag that node 20 refuses; without
# fetch, its loader reads the generators' wasm from a file, as node must.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
WEB_PORT ?= 8000

web: deps-web
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release \
		-DRETRACE_WEB_DIR=$(CURDIR)/build/web -DRETRACE_ZLIB_SOURCE=$(CURDIR)/build/deps/zlib \
		"-DCMAKE_CROSSCOMPILING_EMULATOR=$$(command -v node);--no-experimental-fetch"
	$(EMSCRIPTEN_ENV) cmake --build build/wasm -j $(JOBS)

# Each file sent as its gzip copy, as a real server should (src/host/web/serve_web.py).
serve-web: web
	python3 -u src/host/web/serve_web.py build/web $(WEB_PORT)

deps:
	@./tools/install-deps

deps-test:
	@./tools/install-deps test

deps-bench:
	@./tools/install-deps bench

deps-web:
	@./tools/install-deps web

deps-fuzz:
	@./tools/install-deps fuzz

clean:
	rm -rf build

# The whole tree in the project's one style (.clang-format); CI fails on any difference.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
