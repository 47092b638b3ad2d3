# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/powerpc64le-linux-gnu.cmake:
# ppc64el, with g++-powerpc64le-linux-gnu.
set(TRAJECTORY_TARGET powerpc64le-linux-gnu)
set(TRAJECTORY_PROCESSOR ppc64le)
set(TRAJECTORY_DEBIAN_ARCHITECTURE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
