# The model of the stages (tests/model.h), which the unit tests and the fuzz targets both hold
# the program to: included from tests/ and from fuzz/, and made once when both are built.
if(NOT TARGET cfgfilter_model)
  add_library(cfgfilter_model STATIC ${CMAKE_CURRENT_LIST_DIR}/model.cpp)
  target_link_libraries(cfgfilter_model PUBLIC cfgfilter_core)
  if(CFGFILTER_FUZZ)
    # A model's own branches would only lead the fuzzer astray, as the checks' would.
    target_compile_options(cfgfilter_model PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endif()
