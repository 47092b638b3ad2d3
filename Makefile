# Thin wrapper over the CMake presets. `make` builds everything, `make run`
# builds only the program and runs it in the directory make was started
# from, `make test` (or `make check`) builds everything and runs the tests.
.PHONY: all prerequisites configure build program run test check install clean

ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
BUILD := $(ROOT)/build/default
# The build's own chatter goes to a log, shown only when a step fails.
LOG := $(ROOT)/build/make.log
quietly = mkdir -p $(ROOT)/build && ( $(1) ) > $(LOG) 2>&1 || { cat $(LOG); exit 1; }

all: build

# Installs what is missing (as root), or says what to install; silent when
# all is there.
prerequisites:
	@$(ROOT)/tools/install-prerequisites

configure: prerequisites
	@$(call quietly,cd $(ROOT) && cmake --preset default)

build: configure
	@echo "building everything (log: build/make.log)"
	@$(call quietly,cd $(ROOT) && cmake --build --preset default --parallel $$(nproc))

program: configure
	@$(call quietly,cd $(ROOT) && cmake --build --preset default --parallel $$(nproc) --target trajectory)

run: program
	@$(BUILD)/trajectory

test check: build
	@cd $(ROOT) && ctest --preset default --output-on-failure --parallel $$(nproc)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(ROOT)/build
