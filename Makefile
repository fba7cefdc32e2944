# The two commands of the project, each the whole set-up on a fresh machine:
#   make run   installs what is missing, builds, starts the simulated instrument
#              in its window (without a display: the demo scenario, headless)
#   make test  installs what is missing, builds, runs every test
PRESET := host
BUILD := build/$(PRESET)
JOBS := $(shell nproc)

.PHONY: run test build deps

run: build
	@scripts/run-simulator.sh $(BUILD)

test: build
	CTEST_PARALLEL_LEVEL=$(JOBS) ctest --preset $(PRESET)

build: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

deps:
	@scripts/deps.sh
