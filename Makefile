# Front door for the two README commands.
JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
IWAD   ?=

.PHONY: all deps build run test clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Plays the user's IWAD when IWAD=... names one, else the project's own.
run: build
	./$(BUILD)/qel-vorn -iwad $(if $(IWAD),$(IWAD),$(BUILD)/qel.wad) $(ARGS)

# The benchmarks run alone after the tests, their figures printed.
test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure -LE bench
	cd $(BUILD) && ctest -L bench --output-on-failure -V
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 ctest -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD) $(ASAN)
