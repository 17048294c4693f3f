# SPDX-License-Identifier: Apache-2.0
# A 32-bit x86 build on a 64-bit Debian host, with the host's gcc in -m32 mode
# (g++-multilib) and Debian's multiarch i386 libraries:
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-toolchain.cmake
# tools/build-i386.sh installs the packages and runs the whole suite.
#
# CMAKE_SYSTEM_NAME is left unset on purpose: i386 programs run natively on
# an x86-64 kernel, so this is not a cross build, and test discovery and the
# build tools run the produced executables directly.

set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries, headers and package files of the i386 multiarch directories
# only, so that no amd64 library of the same name is picked up. Programs
# (python3, openssl, icupkg) stay the host's: they only run at build time.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
  /usr/lib/x86_64-linux-gnu/cmake /usr/include/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
