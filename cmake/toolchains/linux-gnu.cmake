# What the toolchain files beside this one share: Debian's cross compilers, named by the target
# triple, with the target's C library under /usr/TRIPLE. Each file sets cfgfilter_triple and
# cfgfilter_processor, and cfgfilter_qemu where the target's programs run under qemu-user,
# before it includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cfgfilter_processor})
set(CMAKE_C_COMPILER ${cfgfilter_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cfgfilter_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cfgfilter_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# GoogleTest, built with the same compiler, is named by GTest_DIR wherever it was installed.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if(cfgfilter_qemu)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${cfgfilter_qemu}-static -L /usr/${cfgfilter_triple})
endif()
