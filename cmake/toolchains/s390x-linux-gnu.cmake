# 64-bit IBM Z, big-endian, built with g++-s390x-linux-gnu and run under qemu-user.
set(cfgfilter_triple s390x-linux-gnu)
set(cfgfilter_processor s390x)
set(cfgfilter_qemu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
