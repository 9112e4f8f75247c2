# The whole set-up: `make run` builds and starts Quillmere, `make test` builds and runs every test.
#   make run [FILE=path]       open that PDF, folder or project (else the bundled sample)
#   make test                  every test, headless
#   make test BUILD=build-asan CMAKE_ARGS=-DQM_SANITIZE=ON
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?=
CMAKE_ARGS ?=

.PHONY: setup configure build run test clean

setup:
	@scripts/setup

configure: setup
	@test -f $(BUILD)/build.ninja || \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@exe=$(BUILD)/bin/quillmere; \
	if [ ! -x "$$exe" ]; then echo "make run: $$exe was not built (see README.md)" >&2; exit 1; fi; \
	if [ -n '$(FILE)' ]; then exec "$$exe" "$$(realpath -- '$(FILE)')"; else exec "$$exe"; fi

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD)
