# The benchmark corpus generator, the plain copy that the benchmarks take for the floor, and the
# microbenchmarks of the transforms; bench/run.sh builds them with the program.
option(CFGFILTER_BENCHMARKS "Build the benchmark corpus generator and microbenchmarks" OFF)

if(CFGFILTER_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(make_corpus bench/make_corpus.cpp)
  add_executable(floor bench/floor.cpp)
  add_executable(transforms_bench bench/transforms_bench.cpp)
  target_link_libraries(transforms_bench PRIVATE cfgfilter_core benchmark::benchmark_main)
endif()
