# Thin wrapper over the CMake presets.
.PHONY: build run test install clean

build:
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
