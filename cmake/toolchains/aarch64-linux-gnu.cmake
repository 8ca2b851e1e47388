# 64-bit ARM, little-endian, built with g++-aarch64-linux-gnu and run under qemu-user.
set(cfgfilter_triple aarch64-linux-gnu)
set(cfgfilter_processor aarch64)
set(cfgfilter_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
