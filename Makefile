# Thin wrapper over the CMake presets. `make` builds everything, `make run`
# builds only the program and runs it in the directory make was started
# from, `make test` (or `make check`) builds everything and runs the tests.
.PHONY: all prerequisites configure build program run test check install clean

ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
# The preset to build and test (CMakePresets.json): default, sanitize,
# portable (the models without their x87 kernels), soft (the exact extended
# arithmetic), scratch (two more rows in the integrator table), debug (no
# optimisation), bench.
PRESET ?= default
BUILD := $(ROOT)/build/$(PRESET)
# The one place the build's and the tests' parallelism is set: every core.
JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
# The build's own chatter goes to a log, shown only when a step fails.
LOG := $(ROOT)/build/make.log
quietly = mkdir -p $(ROOT)/build && ( $(1) ) > $(LOG) 2>&1 || { cat $(LOG); exit 1; }

all: build

# Installs what is missing (as root), or says what to install; silent when
# all is there.
prerequisites:
	@$(ROOT)/tools/install-prerequisites

configure: prerequisites
	@$(call quietly,cd $(ROOT) && cmake --preset $(PRESET))

build: configure
	@echo "building everything (log: build/make.log)"
	@$(call quietly,cd $(ROOT) && cmake --build --preset $(PRESET))

program:
	@$(ROOT)/tools/install-prerequisites --program
	@$(call quietly,cd $(ROOT) && cmake --preset $(PRESET))
	@$(call quietly,cd $(ROOT) && cmake --build --preset $(PRESET) --target trajectory)

run: program
	@$(BUILD)/trajectory

test check: build
	@cd $(ROOT) && ctest --preset $(PRESET) --output-on-failure

# Installs what `make` built (so that `sudo make install` builds nothing
# as root).
install:
	@test -x $(BUILD)/trajectory || { echo "nothing built yet: run make first" >&2; exit 1; }
	cmake --install $(BUILD)

clean:
	rm -rf $(ROOT)/build
