# The two commands of the project, each the whole set-up on a fresh machine:
#   make run   installs what the simulator needs, builds it (and only it),
#              starts the simulated instrument in its window (without a
#              display: the demo scenario, headless)
#   make test  installs everything the tests need, builds everything, runs
#              every test
PRESET := host
BUILD := build/$(PRESET)
JOBS := $(shell nproc)

.PHONY: run test build deps

run:
	@scripts/deps.sh run
	@test -f build/sim/build.ninja || cmake --preset sim
	cmake --build --preset sim
	@scripts/run-simulator.sh build/sim

test: build
	CTEST_PARALLEL_LEVEL=$(JOBS) ctest --preset $(PRESET)

build: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

deps:
	@scripts/deps.sh
