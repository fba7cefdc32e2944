# Cross build for the instrument's board (ARM926EJ-S: 32-bit ARMv5TE, soft
# float) with Debian's arm-linux-gnueabi cross compiler. What the build
# runs for the target (the generators of the supplied files, the tests)
# runs under qemu-arm emulating that processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-mcpu=arm926ej-s -Wno-psabi -Wcast-align")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=arm926ej-s -Wno-psabi -Wcast-align")

# The target's libraries beyond the C and C++ runtimes (libpng, zlib) come
# from Debian's armel packages, unpacked by scripts/arm-sysroot.sh.
set(FCT_ARM_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/arm-sysroot")
cmake_path(NORMAL_PATH FCT_ARM_SYSROOT)
if(NOT EXISTS "${FCT_ARM_SYSROOT}/.packages")
    message(FATAL_ERROR "No ARM libraries in ${FCT_ARM_SYSROOT}: run scripts/arm-sysroot.sh")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi "${FCT_ARM_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu arm926 -L /usr/arm-linux-gnueabi
    -E LD_LIBRARY_PATH=${FCT_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi)

# No GoogleTest is installed for the target: it is built from Debian's sources.
set(FCT_GTEST_SOURCE_DIR /usr/src/googletest)

# ARMv5 has no 64-bit atomic instructions: the compiler calls libatomic.
set(CMAKE_C_STANDARD_LIBRARIES_INIT "-latomic")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-latomic")
