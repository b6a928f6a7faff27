# Front door for the two README commands.
JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
IWAD   ?=

.PHONY: all deps build game run test clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Only what playing needs: the game program, the setup program and the project's IWAD.
game: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target qel-vorn qel-setup qel-iwad

# Plays the user's IWAD when IWAD=... names one, else the project's own.
run: game
	./$(BUILD)/qel-vorn -iwad $(if $(IWAD),$(IWAD),$(BUILD)/qel.wad) $(ARGS)

# Both runs, then one closing line: "N passed, N failed"; non-zero on any failure.
test: build
	./scripts/run-tests.sh $(BUILD) $(ASAN) $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN)

# Fuzzes every reader of outside data for FUZZ_SECONDS each (clang's libFuzzer,
# address and undefined-behaviour sanitizers); not part of `make test`.
FUZZ         ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS  = wad level picture demo savegame config response genmidi deh packet server \
                midi mus oplmusic gusconf endtext screens merge render

.PHONY: fuzz
fuzz:
	./scripts/install-deps.sh clang libclang-rt-14-dev
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target qel-iwad
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQEL_SANITIZE=ON -DQEL_FUZZ=ON -DQEL_TESTS=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target qel-fuzzseeds $(FUZZ_TARGETS:%=%_fuzz)
	./$(FUZZ)/fuzz/qel-fuzzseeds $(BUILD)/qel.wad $(FUZZ)/seeds
	./scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)
