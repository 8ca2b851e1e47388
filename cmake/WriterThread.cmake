# The writer thread of the output module (pipeline/writer.cpp), which writes standard output into
# a pipe or a regular file while the passes make the next buffer. CFGFILTER_WRITER_THREAD=OFF
# builds the program without it, every write made in the one thread, as on a system without
# threads, where it is off by itself; the benchmark times both builds of one commit.
option(CFGFILTER_WRITER_THREAD "Write standard output from a thread of its own" ON)

set(cfgfilter_writer_thread OFF)
if(CFGFILTER_WRITER_THREAD)
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads)
  if(CMAKE_USE_PTHREADS_INIT)
    set(cfgfilter_writer_thread ON)
    target_link_libraries(cfgfilter_core PUBLIC Threads::Threads)
  else()
    message(STATUS "cfgfilter: no POSIX threads: the program is built without its writer thread")
  endif()
endif()
if(cfgfilter_writer_thread)
  target_compile_definitions(cfgfilter_core PUBLIC CFGFILTER_WRITER_THREAD=1)
else()
  target_compile_definitions(cfgfilter_core PUBLIC CFGFILTER_WRITER_THREAD=0)
endif()
message(STATUS "cfgfilter: writer thread: ${cfgfilter_writer_thread}")
