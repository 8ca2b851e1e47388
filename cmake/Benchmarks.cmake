# The benchmark corpus generator, the plain copy that the benchmarks take for the floor, and the
# microbenchmarks of the transforms; bench/run.sh builds the first two with the program. Only the
# microbenchmarks need Google Benchmark.
option(CFGFILTER_BENCHMARKS "Build the benchmark corpus generator and microbenchmarks" OFF)

if(CFGFILTER_BENCHMARKS)
  add_executable(make_corpus bench/make_corpus.cpp)
  add_executable(floor bench/floor.cpp)
  # For the sizes of the reads and writes, which it takes from the program's headers.
  target_link_libraries(floor PRIVATE cfgfilter_core)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(transforms_bench bench/transforms_bench.cpp)
    target_link_libraries(transforms_bench PRIVATE cfgfilter_core benchmark::benchmark_main)
  else()
    cfgfilter_missing("Google Benchmark" libbenchmark-dev "the microbenchmarks are not built")
  endif()
endif()
