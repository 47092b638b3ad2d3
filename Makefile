# Thin wrapper over the CMake presets.
.PHONY: prerequisites build run test install clean

# Installs what is missing (as root), or says what to install.
prerequisites:
	tools/install-prerequisites

build: prerequisites
	cmake --preset default
	cmake --build --preset default

# Runs the program in the directory make was started from.
run: build
	./build/default/trajectory

test: build
	ctest --preset default

install: build
	cmake --install build/default

clean:
	rm -rf build
