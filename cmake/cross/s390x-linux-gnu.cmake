# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/s390x-linux-gnu.cmake: s390x
# (big-endian), with g++-s390x-linux-gnu.
set(TRAJECTORY_TARGET s390x-linux-gnu)
set(TRAJECTORY_PROCESSOR s390x)
set(TRAJECTORY_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
