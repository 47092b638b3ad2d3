# What every cross build shares: Debian's cross compiler for
# ${TRAJECTORY_TARGET} (set by the file that includes this one), its
# libraries under /usr/${TRAJECTORY_TARGET}, and qemu-user to run what it
# builds (CMAKE_CROSSCOMPILING_EMULATOR, which CTest and the checks use).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TRAJECTORY_PROCESSOR})
set(CMAKE_CXX_COMPILER ${TRAJECTORY_TARGET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TRAJECTORY_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${TRAJECTORY_PROCESSOR} -L /usr/${TRAJECTORY_TARGET})

# Boost's headers are the same for every processor: a cross build takes
# them (for trajectory-study's Boost.Odeint) from this machine's
# /usr/include/boost alone, through a folder that holds nothing else, so
# that none of this machine's other headers reach the target's build.
if(EXISTS /usr/include/boost/version.hpp AND NOT Boost_INCLUDE_DIR)
  set(TRAJECTORY_CROSS_HEADERS ${CMAKE_BINARY_DIR}/cross-headers)
  file(MAKE_DIRECTORY ${TRAJECTORY_CROSS_HEADERS})
  if(NOT EXISTS ${TRAJECTORY_CROSS_HEADERS}/boost)
    file(CREATE_LINK /usr/include/boost ${TRAJECTORY_CROSS_HEADERS}/boost SYMBOLIC)
  endif()
  set(Boost_INCLUDE_DIR ${TRAJECTORY_CROSS_HEADERS} CACHE PATH "Boost's headers, this machine's")
endif()

# GCC's notes that a pair of doubles is passed otherwise than GCC 9 did
# (arm64, ppc64el) concern libraries built apart; these programs are built
# in one piece.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
