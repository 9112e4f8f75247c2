# The whole set-up: `make run` builds and starts Quillmere, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: setup configure build run test clean

setup:
	@scripts/setup

configure: setup
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/quillmere ]; then $(BUILD)/bin/quillmere $(if $(FILE),"$(abspath $(FILE))"); \
	else echo "The application is not built yet; see README.md"; fi

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD)
