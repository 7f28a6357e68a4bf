# 32-bit ARM (hard float) with Debian's cross compiler, g++-arm-linux-gnueabihf.
# Libraries the build links (TinyXML, GoogleTest) come from Debian's armhf
# packages (multiarch: /usr/lib/arm-linux-gnueabihf, headers in /usr/include);
# scripts/setup --arm installs all of it. Programs built here run on the
# development machine through the user-mode emulator.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(SENSOR_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${SENSOR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SENSOR_CROSS_TRIPLE}-g++)
# Multiarch subfolder for find_library/find_package: <prefix>/lib/arm-linux-gnueabihf.
set(CMAKE_LIBRARY_ARCHITECTURE ${SENSOR_CROSS_TRIPLE})

# "-L /" makes the emulator take the armhf loader and libraries from their
# multiarch places (/lib/ld-linux-armhf.so.3, /lib/arm-linux-gnueabihf), which
# is where the armhf packages of TinyXML and the C++ runtime put them. With
# "-L /usr/arm-linux-gnueabihf" the cross toolchain's loader would be mixed
# with the multiarch libraries and the programs crash.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/)

# Look for libraries, headers and packages below the cross toolchain's own
# tree and the multiarch folders of "/", and never for programs there. With
# CMAKE_LIBRARY_ARCHITECTURE set, the prefixes of "/" are searched only in
# their arm-linux-gnueabihf subfolders (and the plain lib/include folders,
# which Debian keeps free of architecture-specific libraries); the x86-64
# folders are excluded outright so that nothing of the host can be picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${SENSOR_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# /usr/local holds only the development machine's own builds.
set(CMAKE_IGNORE_PREFIX_PATH /usr/local /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH
    /usr/local/lib /usr/local/include
    /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake
    /usr/lib/x86_64-linux-gnu/cmake/GTest /usr/include/x86_64-linux-gnu)

# pkg-config (if anything uses it) must see the armhf .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${SENSOR_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
