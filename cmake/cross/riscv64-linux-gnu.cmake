# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/riscv64-linux-gnu.cmake:
# riscv64, with g++-riscv64-linux-gnu.
set(TRAJECTORY_TARGET riscv64-linux-gnu)
set(TRAJECTORY_PROCESSOR riscv64)
set(TRAJECTORY_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
