# 32-bit x86, built with g++-i686-linux-gnu. An x86-64 kernel runs its programs itself, with the
# 32-bit C and C++ runtime libraries of libc6-i386 and lib32stdc++6.
set(cfgfilter_triple i686-linux-gnu)
set(cfgfilter_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
