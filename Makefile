# Thin front end over CMake: `make`, `make view [FILE=path]`, `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?= src/lib/event_loop.cpp

.PHONY: all deps configure build view test clean

all: build

deps:
	@scripts/deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

view: build
	PATH="$(CURDIR)/$(BUILD)/bin:$$PATH" $(BUILD)/bin/tinct-scrivel "$(FILE)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD)
