# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/aarch64-linux-gnu.cmake: arm64,
# with g++-aarch64-linux-gnu.
set(TRAJECTORY_TARGET aarch64-linux-gnu)
set(TRAJECTORY_PROCESSOR aarch64)
set(TRAJECTORY_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
